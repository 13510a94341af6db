/*
 * Keeps dated, encrypted copies of the user record in a folder below the save folder and brings
 * back the newest one that still decodes. KeepToday writes a copy unless the local date has one,
 * then deletes the oldest by the list from Dates; LoadNewest walks the same list. The folder is
 * the only state: the date in a file name is both its key and its age.
 */
#include "data/SaveHistory.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "data/Cipher.h"
#include "data/DataConstants.h"
#include "data/JsonDataTool.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"

namespace {
constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kEnding = ".mavoki";

// "YYYY-MM-DD" and nothing else.
bool IsDate(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}
}  // namespace

std::string SaveHistory::Folder() { return DataConstants::JsonDataPath() + "history/"; }

std::string SaveHistory::FileName(const LocalDateTime& d) {
    char name[32];
    // Zero padding gives names of one width, such as "2026-03-09", so text order is date order,
    // which Dates relies on.
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", d.year, d.month, d.day);
    return std::string(name) + std::string(kEnding);
}

std::vector<std::string> SaveHistory::Dates() {
    std::vector<std::string> dates;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (std::filesystem::directory_iterator it(Folder(), ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() <= kEnding.size() || !name.ends_with(kEnding)) continue;
        std::string date = name.substr(0, name.size() - kEnding.size());
        // Other names are left out, so KeepToday does not delete them when it thins the folder.
        if (IsDate(date) && it->is_regular_file(ec)) dates.push_back(date);
    }
    std::sort(dates.rbegin(), dates.rend());
    return dates;
}

bool SaveHistory::HasToday() {
    return engine::FileExists(Folder() + FileName(LocalTime::LocalNow()));
}

bool SaveHistory::KeepToday(const UserData& record, std::string* error) {
    if (HasToday()) return true;
    std::string stored, why;
    if (!JsonDataTool::Encode(ToJsonText(record), &stored, &why)) {
        if (error) *error = "the save history copy could not be encrypted: " + why;
        return false;
    }
    if (!engine::MakeDirectories(Folder())) {
        if (error) *error = "the save history folder could not be created: " + Folder();
        return false;
    }
    // Laid out like the save file, but without the write counter that WriteText adds.
    std::string bytes(kBom);
    bytes += stored;
    // Not synced: a copy lost to a crash is taken again on the next good save.
    if (!engine::AtomicWriteFile(Folder() + FileName(LocalTime::LocalNow()), bytes, &why, false)) {
        if (error) *error = "the save history copy could not be written: " + why;
        return false;
    }
    std::vector<std::string> dates = Dates();
    // The list is newest first, so with 7 copies indexes 5 and 6 go. A failed removal is ignored;
    // the file is listed again after the next new copy.
    for (size_t i = Keep; i < dates.size(); ++i) {
        std::error_code ec;
        std::filesystem::remove(Folder() + dates[i] + std::string(kEnding), ec);
    }
    return true;
}

bool SaveHistory::LoadNewest(UserData& record, std::string* date) {
    for (const std::string& d : Dates()) {
        std::string path = Folder() + d + std::string(kEnding), why;
        auto bytes = engine::ReadFile(path, engine::FileLimit::Save, &why);
        std::string_view text = bytes ? std::string_view(*bytes) : std::string_view();
        if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
        std::optional<std::string> json = bytes ? Cipher::Decrypt(text, &why) : std::nullopt;
        // Decoded into a scratch record, so a copy that fails halfway leaves the caller's `record`
        // untouched.
        UserData copy;
        if (json && FromJsonText(*json, copy, &why)) {
            record = std::move(copy);
            if (date) *date = d;
            return true;
        }
        engine::Log::Error("the save history copy is damaged, an older one is tried: " + path + ": " + why);
    }
    return false;
}
