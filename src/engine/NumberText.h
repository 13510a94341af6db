#pragma once
// Numbers to and from text the same way in every build of the game, whatever the standard
// library at hand offers: the browser build's library has no floating-point from_chars/to_chars
// and no bit_cast. The rules are those of std::from_chars / std::to_chars in the "C" locale:
// no leading '+' or space, "inf"/"infinity"/"nan" in any case, shortest exact text on output.
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

template <class To, class From>
To BitCast(const From& from) noexcept {
    static_assert(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
                  std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// As std::from_chars with chars_format::general: the longest valid number at `first`;
// errc::invalid_argument when none starts there, errc::result_out_of_range when it overflows or
// is too small for the type (then `value` is left alone).
std::from_chars_result FloatFromChars(const char* first, const char* last, float& value);

// As std::to_chars(first, last, value): the shortest text that reads back to the same value,
// fixed or scientific, whichever is shorter (fixed on a tie).
std::to_chars_result FloatToChars(char* first, char* last, float value);
// As std::to_chars(first, last, value, chars_format::fixed, decimals).
std::to_chars_result FixedToChars(char* first, char* last, double value, int decimals);

std::string FloatText(float value);                   // FloatToChars as a string
std::string FixedText(double value, int decimals);   // FixedToChars as a string

}  // namespace engine
