#pragma once
// Shared pieces of the two CSV table readers: line and cell splitting (commas, no quoting) and
// filling a record's fields from the cells by position. A 32-bit integer field takes a decimal
// integer, a float field a decimal number (a decimal point, whatever the locale); surrounding
// white space, a carriage return included, does not disturb either. A string field takes the
// cell text.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "data/FieldInfo.h"

namespace csv_detail {
// Lines split at line feeds; empty lines dropped (a "\r" left by CRLF is not empty).
std::vector<std::string_view> SplitResourceLines(std::string_view text);
// Lines as a text file holds them: ended by LF, CRLF or CR; empty lines kept; a byte-order mark
// at the start skipped.
std::vector<std::string_view> SplitFileLines(std::string_view text);
// Cells split at commas, empty cells kept.
std::vector<std::string_view> SplitCells(std::string_view line);
std::string_view Trim(std::string_view s);

// False with a description in `why` when the text is not such a number.
bool ParseInt(std::string_view cell, int32_t* out, std::string* why);
bool ParseFloat(std::string_view cell, float* out, std::string* why);

// Fills every field of `record` from `cells` by position. A cell that does not convert (or is
// missing: the line is short) leaves its field at the default and calls
// onError(fieldName, cellText, why); the other fields are still filled.
template <class T, class OnError>
void FillRecord(T& record, const std::vector<std::string_view>& cells, bool trimText, OnError&& onError) {
    ForEachFieldIndexed<T>([&](const auto& field, std::size_t i) {
        using M = typename std::decay_t<decltype(field)>::Type;
        static_assert(std::is_same_v<M, int32_t> || std::is_same_v<M, float> || std::is_same_v<M, std::string>,
                      "CSV tables hold 32-bit integers, floats and texts");
        if (i >= cells.size()) {
            onError(field.name, std::string_view(), "the line has no cell for this field");
            return;
        }
        std::string_view cell = cells[i];
        std::string why;
        if constexpr (std::is_same_v<M, std::string>) {
            record.*(field.member) = std::string(trimText ? Trim(cell) : cell);
        } else if constexpr (std::is_same_v<M, int32_t>) {
            if (!ParseInt(cell, &(record.*(field.member)), &why)) onError(field.name, cell, why);
        } else {
            if (!ParseFloat(cell, &(record.*(field.member)), &why)) onError(field.name, cell, why);
        }
    });
}
}  // namespace csv_detail
