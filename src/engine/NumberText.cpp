/*
 * Converts floating-point numbers to and from text on top of the C library's number readers and
 * printf. Reading walks the accepted grammar by hand, then gives just that slice to the C reader.
 * Writing the shortest text tries rising precisions until one reads back to the same value, takes
 * the digits and exponent from it, builds a fixed and a scientific form and keeps the shorter.
 * Output with a set number of decimals comes straight from printf. The string helpers run the
 * buffer versions on local arrays.
 */
#include "engine/NumberText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace engine {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only the text is lowered, so `word` must be given in lower case.
bool StartsWithNoCase(const char* p, const char* last, std::string_view word) {
    if (last - p < std::ptrdiff_t(word.size())) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(p[i]) != word[i]) return false;
    return true;
}

template <class T>
T ReadNumber(const std::string& text) {
    // strtof rounds straight to float; strtod followed by narrowing could round twice.
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text.c_str(), nullptr);
    else
        return std::strtod(text.c_str(), nullptr);
}

template <class T>
std::from_chars_result FromChars(const char* first, const char* last, T& value) {
    const char* p = first;
    bool negative = p != last && *p == '-';
    if (negative) ++p;
    if (StartsWithNoCase(p, last, "inf")) {
        // A partial long form still counts as the short one: "infinit" stops after "inf".
        p += StartsWithNoCase(p, last, "infinity") ? 8 : 3;
        value = negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
        return {p, std::errc()};
    }
    if (StartsWithNoCase(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (IsDigit(*q) || (Lower(*q) >= 'a' && Lower(*q) <= 'z') || *q == '_')) ++q;
            // An unclosed bracket is not part of the number: "nan(1" ends after "nan".
            if (q != last && *q == ')') p = q + 1;
        }
        value = negative ? -std::numeric_limits<T>::quiet_NaN() : std::numeric_limits<T>::quiet_NaN();
        return {p, std::errc()};
    }
    const char* start = p;
    bool nonZero = false;
    int digits = 0;
    auto digitRun = [&] {
        for (; p != last && IsDigit(*p); ++p, ++digits) nonZero |= *p != '0';
    };
    digitRun();
    if (p != last && *p == '.') {
        ++p;
        digitRun();
    }
    // Rejects "", "-" and ".", with the pointer back at the start; ".5" and "5." have a digit and
    // pass.
    if (digits == 0) return {first, std::errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        // An exponent needs a digit of its own: "1e+" reads as 1 and stops at the 'e'.
        if (q != last && IsDigit(*q)) {
            while (q != last && IsDigit(*q)) ++q;
            p = q;
        }
    }
    // The number alone, so the C reader sees no more than was accepted here.
    std::string text(negative ? "-" : "");
    text.append(start, p);
    T v = ReadNumber<T>(text);
    // Zero from nonzero digits, such as 1e-60 as a float, means underflow; "0e5" is a true zero.
    if (std::isinf(v) || (v == 0 && nonZero)) return {p, std::errc::result_out_of_range};
    value = v;
    return {p, std::errc()};
}

std::to_chars_result Put(char* first, char* last, std::string_view text) {
    // All or nothing: a short buffer is left untouched. No terminating zero is written.
    if (last - first < std::ptrdiff_t(text.size())) return {last, std::errc::value_too_large};
    std::memcpy(first, text.data(), text.size());
    return {first + text.size(), std::errc()};
}

template <class T>
std::to_chars_result ToChars(char* first, char* last, T value) {
    if (std::isnan(value)) return Put(first, last, std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return Put(first, last, value < 0 ? "-inf" : "inf");
    if (value == 0) return Put(first, last, std::signbit(value) ? "-0" : "0");
    // The fewest significant digits that read back exactly; printf rounds correctly, so that
    // text is also the nearest of its length.
    constexpr int kMaxDigits = std::numeric_limits<T>::max_digits10;
    char sci[64];
    int precision = 1;
    for (; precision <= kMaxDigits; ++precision) {
        std::snprintf(sci, sizeof sci, "%.*e", precision - 1, double(value));
        // Compared as T, so 0.1f already stops at "1e-01", although its double value has more
        // digits.
        if (ReadNumber<T>(sci) == value) break;
    }
    // sci is "[-]d[.ddd]e±XX": split into the digits and the decimal exponent.
    std::string_view s(sci);
    bool negative = s[0] == '-';
    if (negative) s.remove_prefix(1);
    size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.') digits += c;
    int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
    int n = int(digits.size());

    std::string fixed(negative ? "-" : "");
    // The float 123456792 has shortest digits 12345679 and exponent 8; padding with a zero would
    // give 123456790, hence the exact print.
    if (exponent >= n - 1) {
        // A whole number is written exactly, as the standard library does (the same length).
        char whole[400];
        std::snprintf(whole, sizeof whole, "%.0f", double(value < 0 ? -value : value));
        fixed += whole;
    } else if (exponent >= 0) {
        // 12.5 has digits 125 and exponent 1, giving "12", a dot and "5".
        fixed += digits.substr(0, size_t(exponent + 1));
        fixed += '.';
        fixed += digits.substr(size_t(exponent + 1));
    } else {
        fixed += "0.";
        // 0.00123 has exponent -3, so two zeros go between the dot and 123.
        fixed.append(size_t(-exponent - 1), '0');
        fixed += digits;
    }
    std::string scientific(negative ? "-" : "");
    scientific += digits[0];
    if (n > 1) {
        scientific += '.';
        scientific += digits.substr(1);
    }
    char exp[16];
    std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    scientific += exp;
    // 10000 ties with 1e+04 at five characters and stays fixed; 100000 becomes 1e+05.
    return Put(first, last, scientific.size() < fixed.size() ? scientific : fixed);
}

}  // namespace

std::from_chars_result FloatFromChars(const char* first, const char* last, float& value) {
    return FromChars(first, last, value);
}
std::to_chars_result FloatToChars(char* first, char* last, float value) { return ToChars(first, last, value); }

std::to_chars_result FixedToChars(char* first, char* last, double value, int decimals) {
    char buf[400];
    if (std::isnan(value)) return Put(first, last, std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value)) return Put(first, last, value < 0 ? "-inf" : "inf");
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    // snprintf returns the length it wanted, so a result equal to the buffer size has already lost
    // its last character.
    if (n < 0 || n >= int(sizeof buf)) return {last, std::errc::value_too_large};
    return Put(first, last, std::string_view(buf, size_t(n)));
}

std::string FloatText(float value) {
    char buf[64];
    // The result needs no check: sign, nine digits, dot and a four-character exponent make 15 at
    // most.
    auto r = FloatToChars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string FixedText(double value, int decimals) {
    char buf[400];
    auto r = FixedToChars(buf, buf + sizeof buf, value, decimals);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace engine
