/*
 * The part of the CSV reader that does not depend on a record type: it loads the text and words
 * the log lines the header's templates ask for.
 */
#include "data/CsvDataTools.h"

#include "engine/Log.h"
#include "engine/Resources.h"

bool CsvDataTools::LoadText(const std::string& path, std::string* text) {
    auto loaded = engine::Resources::LoadText(path);
    if (!loaded) {
        engine::Log::Error("the csv file is not exist: " + path);
        // ReadCsvData then returns an empty map, the same result as a table without rows.
        return false;
    }
    *text = std::move(*loaded);
    return true;
}

void CsvDataTools::LogBadId(const std::string& path, std::size_t line, std::string_view cell, const std::string& why) {
    engine::Log::Error("the csv id is not a number, the table is not read: " + path + " line " + std::to_string(line) +
                       " \"" + std::string(cell) + "\": " + why);
}

void CsvDataTools::LogRepeatedId(const std::string& path) {
    engine::Log::Error("表 " + path + "第一列数据（ID）重复");
}

void CsvDataTools::LogBadCell(const std::string& why, const char* type, const char* field, std::string_view cell,
                              const std::string& path) {
    engine::Log::Error("报错信息: " + why + "  --》 \r\n  " + type + "  里的字段 ：" + field + "类型  对应不上值 " +
                       std::string(cell) + "路径" + path);
}
