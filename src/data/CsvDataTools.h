#pragma once
// Reads a comma-separated table from a built-in text resource into id -> record, filling the
// record's fields by position (data/CsvCommon.h). The first line is a header; empty lines are
// skipped; text cells are trimmed. A repeated id keeps the first line and goes on. Main thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "data/CsvCommon.h"
#include "data/OrderedMap.h"

class CsvDataTools {
public:
    template <class T>
    static OrderedMap<int32_t, T> ReadCsvData(const std::string& path) {
        OrderedMap<int32_t, T> result;
        std::string text;
        if (!LoadText(path, &text)) return result;
        return Parse<T>(text, path);
    }

    // The same from text in hand; `path` names it in the log.
    template <class T>
    static OrderedMap<int32_t, T> Parse(std::string_view text, const std::string& path) {
        OrderedMap<int32_t, T> result;
        auto lines = csv_detail::SplitResourceLines(text);
        OrderedMap<int32_t, std::vector<std::string_view>> kept;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            auto cells = csv_detail::SplitCells(lines[i]);
            int32_t id = 0;
            std::string why;
            if (!csv_detail::ParseInt(csv_detail::Trim(cells[0]), &id, &why)) {
                LogBadId(path, i, cells[0], why);
                return {};
            }
            if (!kept.TryAdd(id, std::move(cells))) LogRepeatedId(path);
        }
        result.reserve(kept.size());
        for (const auto& [id, cells] : kept) {
            T record{};
            csv_detail::FillRecord(record, cells, true, [&](const char* field, std::string_view cell, const std::string& why) {
                LogBadCell(why, T::TypeName, field, cell, path);
            });
            result.InsertOrAssign(id, std::move(record));
        }
        return result;
    }

private:
    static bool LoadText(const std::string& path, std::string* text);
    static void LogBadId(const std::string& path, std::size_t line, std::string_view cell, const std::string& why);
    static void LogRepeatedId(const std::string& path);
    static void LogBadCell(const std::string& why, const char* type, const char* field, std::string_view cell,
                           const std::string& path);
};
