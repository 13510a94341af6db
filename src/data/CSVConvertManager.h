#pragma once
// Reads a comma-separated table from a file or a built-in text resource into id -> record,
// filling the record's fields by position (data/CsvCommon.h). The first line is a header. Text
// cells are kept as they are. A repeated id stops the reading there: only the lines before it
// are kept. Main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/CsvCommon.h"
#include "data/OrderedMap.h"

class CSVConvertManager {
public:
    // `isFilePath`: `csvPath` is a file (every line kept, empty ones too); otherwise a built-in
    // resource path (empty lines dropped).
    template <class T>
    static OrderedMap<int32_t, T> ReadCSVData(const std::string& csvPath, bool isFilePath) {
        std::string text;
        if (!LoadText(csvPath, isFilePath, &text)) return {};
        return Parse<T>(text, csvPath, isFilePath);
    }

    // The same from text in hand, split as a file's lines or as a resource's.
    template <class T>
    static OrderedMap<int32_t, T> Parse(std::string_view text, const std::string& csvPath, bool isFilePath) {
        OrderedMap<int32_t, T> result;
        auto lines = isFilePath ? csv_detail::SplitFileLines(text) : csv_detail::SplitResourceLines(text);
        if (lines.size() <= 1) return result;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto cells = csv_detail::SplitCells(lines[i]);
            int32_t id = 0;
            std::string why;
            if (!csv_detail::ParseInt(cells[0], &id, &why)) {
                LogBadId(csvPath, i, cells[0], why);
                return {};
            }
            if (result.Contains(id)) {
                LogRepeatedId();
                return result;
            }
            T record{};
            csv_detail::FillRecord(record, cells, false, [&](const char*, std::string_view cell, const std::string& why) {
                LogBadCell(T::TypeName, i, cell, csvPath, why);
            });
            result.InsertOrAssign(id, std::move(record));
        }
        return result;
    }

private:
    static bool LoadText(const std::string& path, bool isFilePath, std::string* text);
    static void LogBadId(const std::string& path, std::size_t line, std::string_view cell, const std::string& why);
    static void LogRepeatedId();
    static void LogBadCell(const char* type, std::size_t line, std::string_view cell, const std::string& path,
                           const std::string& why);
};
