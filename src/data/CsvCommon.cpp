/*
 * Cuts CSV text into lines and cells and converts cells to numbers. The splitters and Trim return
 * views into the caller's text, so that text must outlive them. The parsers trim first, and write
 * their output only on success, which is how a bad cell leaves a record's field at its default.
 */
#include "data/CsvCommon.h"

#include <charconv>
#include <cmath>

#include "engine/NumberText.h"

namespace csv_detail {

// Splits at line feeds only, so the "\r" of a CRLF stays at the end of the line and reaches the
// last cell; number cells lose it in Trim.
std::vector<std::string_view> SplitResourceLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string_view> SplitFileLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // A final line break does not add an empty line: "a\n" gives one line, while "a\n\nb" gives
    // three.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Steps over both characters of a CRLF, which would otherwise produce an empty line after
        // each real one.
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// Returns at least one cell, even for an empty line, so callers may read cells[0] unchecked.
// "1,,x," gives four cells, the second and last empty.
std::vector<std::string_view> SplitCells(std::string_view line) {
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    while (true) {
        std::size_t end = line.find(',', start);
        if (end == std::string_view::npos) {
            cells.push_back(line.substr(start));
            return cells;
        }
        cells.push_back(line.substr(start, end - start));
        start = end + 1;
    }
}

std::string_view Trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\v\f";
    std::size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool ParseInt(std::string_view cell, int32_t* out, std::string* why) {
    std::string_view s = Trim(cell);
    // from_chars does not accept a leading plus sign, so it is removed here.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    int32_t v = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
        *why = "the number is out of the range of a 32-bit integer";
        return false;
    }
    // The parse must consume the whole text: from_chars alone would take "12a" as 12 and stop at
    // the letter.
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) {
        *why = "the text is not a whole number";
        return false;
    }
    *out = v;
    return true;
}

bool ParseFloat(std::string_view cell, float* out, std::string* why) {
    std::string_view s = Trim(cell);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    float v = 0;
    auto [ptr, ec] = engine::FloatFromChars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc::result_out_of_range) {
        *why = "the number is out of the range of a float";
        return false;
    }
    // The isfinite test keeps infinity and NaN out of the tables, even when the conversion itself
    // succeeds.
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) {
        *why = "the text is not a decimal number";
        return false;
    }
    *out = v;
    return true;
}

}  // namespace csv_detail
