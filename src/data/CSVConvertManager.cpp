/*
 * Supplies the non-template half of the CSV reader: it fetches a table's text and words the errors
 * raised while Parse goes through it. Parse decides what each error costs: a bad id discards the
 * whole table, a repeated id ends the reading, and a bad cell leaves one field at its default.
 */
#include "data/CSVConvertManager.h"

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Resources.h"

bool CSVConvertManager::LoadText(const std::string& path, bool isFilePath, std::string* text) {
    auto loaded = isFilePath ? engine::ReadFile(path, engine::FileLimit::Config) : engine::Resources::LoadText(path);
    if (!loaded) {
        engine::Log::Error("the csv file is not exist: " + path);
        return false;
    }
    *text = std::move(*loaded);
    return true;
}

void CSVConvertManager::LogBadId(const std::string& path, std::size_t line, std::string_view cell,
                                 const std::string& why) {
    engine::Log::Error("the csv id is not a number, the table is not read: " + path + " line " + std::to_string(line) +
                       " \"" + std::string(cell) + "\": " + why);
}

void CSVConvertManager::LogRepeatedId() { engine::Log::Error("the id is already exist!!"); }

void CSVConvertManager::LogBadCell(const char* type, std::size_t line, std::string_view cell, const std::string& path,
                                   const std::string& why) {
    engine::Log::Error(std::string(type) + "里的字段,行数" + std::to_string(line) + "对应不上值" + std::string(cell) +
                       "路径为" + path + "异常信息:" + why);
}
