/*
 * Keeps the preferences as one JSON object in memory and mirrors it to a file. Open must come
 * first: it sets the folder and loads the values, and decides whether the file may be written.
 * Getters read memory only. Each setter or delete changes memory and then calls Save, which
 * rewrites the whole file. All of it works on a single state object.
 */
#include "engine/Prefs.h"

#include "engine/GlobalResets.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/FileUtil.h"
#include "engine/JsonDepth.h"
#include "engine/Log.h"

namespace engine {
namespace {
struct PrefsState {
    std::string folder;
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    // A damaged file that could not be kept aside, or a file that could not be read, is never
    // written over.
    bool readOnly = false;
    // Set only together with readOnly; readOnly alone means a damaged file stayed in place.
    bool unreadable = false;
};
PrefsState& S() {
    static PrefsState s;
    return s;
}
}  // namespace

std::vector<std::string> Prefs::KeysWithPrefix(const std::string& prefix) {
    std::vector<std::string> keys;
    // rfind from position 0 can match only at the start, so it is a prefix test that does not scan
    // the key.
    for (auto it = S().values.begin(); it != S().values.end(); ++it)
        if (it.key().rfind(prefix, 0) == 0) keys.push_back(it.key());
    return keys;
}

std::string Prefs::FilePath() { return S().folder.empty() ? "" : S().folder + "/prefs.json"; }

void Prefs::Open(const std::string& folder) {
    S().folder = folder;
    S().values = nlohmann::ordered_json::object();
    S().readOnly = false;
    S().unreadable = false;
    MakeDirectories(folder);
    const std::string path = FilePath();
    RemoveStaleTempFiles(path);
    // symlink_status does not follow links, so a link to a missing target still counts as present
    // and goes on to the read.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path))) return;   // first start
    std::string why;
    ReadFault fault = ReadFault::None;
    auto text = ReadFile(path, FileLimit::Preferences, &why, &fault);
    if (!text && fault == ReadFault::Unreadable) {
        // Its values may be sound once the fault is mended: kept as it is, the store starts empty.
        S().readOnly = true;
        S().unreadable = true;
        Log::Error("the preferences file could not be read, so it is not written this session: " + path + ": " + why);
        return;
    }
    // Text nested too deeply is dropped before the parser sees it and then handled as damaged,
    // with the reason in `why`.
    if (text && !JsonDepthWithin(*text, &why)) text.reset();
    if (text) {
        // With exceptions off, bad syntax comes back as a discarded value. Valid JSON that is not
        // an object, such as [1], is refused as well.
        auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
        if (!parsed.is_discarded() && parsed.is_object()) {
            S().values = std::move(parsed);
            return;
        }
        why = "not a JSON object";
    }
    std::string aside, error;
    // Once the file is moved aside, readOnly stays false, so the next change writes a fresh file.
    if (KeepAside(path, &aside, &error)) {
        Log::Error("the preferences file is damaged, kept aside as " + aside + ": " + why);
    } else {
        S().readOnly = true;
        Log::Error("the preferences file is damaged and could not be kept aside, so it is not written: " + path +
                   ": " + why + " (" + error + ")");
    }
}

void Prefs::Close() {
    // With no folder, Save returns false, so later changes stay in memory until the next Open.
    S().folder.clear();
    S().readOnly = false;
    S().unreadable = false;
    S().values = nlohmann::ordered_json::object();
}

bool Prefs::ReadOnly() { return S().readOnly; }
bool Prefs::Unreadable() { return S().unreadable; }

bool Prefs::HasKey(const std::string& key) { return S().values.contains(key); }

std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    auto it = S().values.find(key);
    // A value of another type gives the fallback, just like a missing key.
    return it != S().values.end() && it->is_string() ? it->get<std::string>() : fallback;
}
int Prefs::GetInt(const std::string& key, int fallback) {
    auto it = S().values.find(key);
    // A number stored as 3.0 is not an integer in JSON terms and gives the fallback; GetFloat
    // accepts both kinds.
    return it != S().values.end() && it->is_number_integer() ? it->get<int>() : fallback;
}
float Prefs::GetFloat(const std::string& key, float fallback) {
    auto it = S().values.find(key);
    return it != S().values.end() && it->is_number() ? it->get<float>() : fallback;
}
bool Prefs::SetString(const std::string& key, const std::string& value) {
    // Memory changes even if the write fails, so getters see the new value although false is
    // returned.
    S().values[key] = value;
    return Save();
}
bool Prefs::SetInt(const std::string& key, int value) {
    S().values[key] = value;
    return Save();
}
bool Prefs::SetFloat(const std::string& key, float value) {
    S().values[key] = value;
    return Save();
}
bool Prefs::DeleteKey(const std::string& key) {
    // Erasing an absent key does nothing, but the file is still rewritten.
    S().values.erase(key);
    return Save();
}
bool Prefs::DeleteAll() {
    S().values = nlohmann::ordered_json::object();
    return Save();
}
bool Prefs::Save() {
    if (S().folder.empty() || S().readOnly) return false;
    std::string error;
    if (!AtomicWriteFile(FilePath(), S().values.dump(1), &error)) {
        Log::Error("the preferences could not be written: " + error);
        return false;
    }
    return true;
}

}  // namespace engine

namespace {
// Registers Close with the storage stage of the global resets.
const engine::GlobalReset kGlobalReset{engine::ResetStage::Storage, [] { engine::Prefs::Close(); }};
}  // namespace
