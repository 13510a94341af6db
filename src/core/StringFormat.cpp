/*
 * Fills the numbered places of a text from arguments that were already turned into strings, with a
 * parallel list of doubles for places that carry a number style. Apply walks the text once, left
 * to right, and copies whatever is not a place unchanged. AssignNumber is a separate, direct path
 * for a prefix and one integer.
 */
#include "core/StringFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace format_detail {

std::string Apply(const std::string& fmt, const std::vector<std::string>& plain, const std::vector<double>& numbers,
                  const std::vector<bool>& isNumber) {
    std::string out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        char c = fmt[i];
        // Doubled braces are tested before places, so "{{0}}" gives the literal text "{0}" and no
        // argument is used.
        if (c == '{' && i + 1 < fmt.size() && fmt[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        if (c == '}' && i + 1 < fmt.size() && fmt[i + 1] == '}') {
            out += '}';
            ++i;
            continue;
        }
        size_t close = c == '{' ? fmt.find('}', i) : std::string::npos;
        if (close == std::string::npos) {
            out += c;
            continue;
        }
        std::string field = fmt.substr(i + 1, close - i - 1);
        std::string style;
        if (auto colon = field.find(':'); colon != std::string::npos) {
            style = field.substr(colon + 1);
            field.resize(colon);
        }
        size_t index = 0;
        try {
            index = std::stoul(field);
        } catch (...) {
            // stoul throws when the field does not start with a number, as in "{name}"; such a
            // place is copied as written, braces included.
            out += fmt.substr(i, close - i + 1);
            i = close;
            continue;
        }
        // A place whose index has no argument adds nothing to the result.
        if (index < plain.size()) {
            if (!style.empty() && isNumber[index]) {
                char kind = char(std::toupper(static_cast<unsigned char>(style[0])));
                // A style without digits counts as two: "F" acts like "F2".
                int digits = style.size() > 1 ? std::atoi(style.c_str() + 1) : 2;
                char buf[64];
                // Halves round away from zero, as the game's number formats do (0.125 → "13%").
                auto rounded = [digits](double v) {
                    // For P0 and 0.125, v is 12.5 and becomes 13 here; snprintf alone would round
                    // that tie to 12.
                    double scale = std::pow(10.0, digits);
                    return std::round(v * scale) / scale;
                };
                if (kind == 'P')
                    std::snprintf(buf, sizeof buf, "%.*f%%", digits, rounded(numbers[index] * 100));
                else if (kind == 'F')
                    std::snprintf(buf, sizeof buf, "%.*f", digits, rounded(numbers[index]));
                else if (kind == 'D')
                    std::snprintf(buf, sizeof buf, "%0*lld", digits, (long long)std::llround(numbers[index]));
                else
                    std::snprintf(buf, sizeof buf, "%s", plain[index].c_str());
                out += buf;
            } else {
                out += plain[index];
            }
        }
        i = close;
    }
    return out;
}

}  // namespace format_detail

void AssignNumber(std::string& out, std::string_view prefix, long long value) {
    char digits[24];
    // The longest long long takes 20 characters with its sign, so the buffer always suffices.
    // to_chars writes no terminator, hence the append by length.
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.assign(prefix);
    out.append(digits, size_t(end - digits));
}
