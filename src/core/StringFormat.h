#pragma once
// Text formats with numbered places, as the game's texts are written: "Loading...{0}", "X{0}".
// {0:P0} formats a fraction as a whole percentage ("42%"), {0:f2} with two decimals.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace format_detail {
std::string Apply(const std::string& fmt, const std::vector<std::string>& plain, const std::vector<double>& numbers,
                  const std::vector<bool>& isNumber);

template <class T>
void Push(std::vector<std::string>& plain, std::vector<double>& numbers, std::vector<bool>& isNumber, const T& v) {
    if constexpr (std::is_arithmetic_v<T>) {
        std::ostringstream ss;
        ss << v;
        plain.push_back(ss.str());
        numbers.push_back(double(v));
        isNumber.push_back(true);
    } else {
        plain.push_back(std::string(v));
        numbers.push_back(0);
        isNumber.push_back(false);
    }
}
}  // namespace format_detail

template <class... A>
std::string Format(const std::string& fmt, const A&... args) {
    std::vector<std::string> plain;
    std::vector<double> numbers;
    std::vector<bool> isNumber;
    (format_detail::Push(plain, numbers, isNumber, args), ...);
    return format_detail::Apply(fmt, plain, numbers, isNumber);
}

// `prefix` then `value` in decimal ("X12"), written over `out` in place: a text that changes every
// tap (score, combo) then allocates nothing, as short texts fit the string's own room.
void AssignNumber(std::string& out, std::string_view prefix, long long value);
