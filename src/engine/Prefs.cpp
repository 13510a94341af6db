#include "engine/Prefs.h"

#include <nlohmann/json.hpp>

#include "engine/FileUtil.h"
#include "engine/Log.h"

namespace engine {
namespace {
struct PrefsState {
    std::string folder;
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
};
PrefsState& S() {
    static PrefsState s;
    return s;
}
}  // namespace

std::string Prefs::FilePath() { return S().folder.empty() ? "" : S().folder + "/prefs.json"; }

void Prefs::Open(const std::string& folder) {
    S().folder = folder;
    S().values = nlohmann::ordered_json::object();
    MakeDirectories(folder);
    auto text = ReadFile(FilePath());
    if (!text) return;
    auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        Log::Error("the preferences file is damaged, kept aside: " + FilePath());
        std::rename(FilePath().c_str(), (FilePath() + ".damaged").c_str());
        return;
    }
    S().values = std::move(parsed);
}

void Prefs::Close() {
    S().folder.clear();
    S().values = nlohmann::ordered_json::object();
}

bool Prefs::HasKey(const std::string& key) { return S().values.contains(key); }

std::string Prefs::GetString(const std::string& key, const std::string& fallback) {
    auto it = S().values.find(key);
    return it != S().values.end() && it->is_string() ? it->get<std::string>() : fallback;
}
int Prefs::GetInt(const std::string& key, int fallback) {
    auto it = S().values.find(key);
    return it != S().values.end() && it->is_number_integer() ? it->get<int>() : fallback;
}
float Prefs::GetFloat(const std::string& key, float fallback) {
    auto it = S().values.find(key);
    return it != S().values.end() && it->is_number() ? it->get<float>() : fallback;
}
void Prefs::SetString(const std::string& key, const std::string& value) {
    S().values[key] = value;
    Save();
}
void Prefs::SetInt(const std::string& key, int value) {
    S().values[key] = value;
    Save();
}
void Prefs::SetFloat(const std::string& key, float value) {
    S().values[key] = value;
    Save();
}
void Prefs::DeleteKey(const std::string& key) {
    S().values.erase(key);
    Save();
}
void Prefs::DeleteAll() {
    S().values = nlohmann::ordered_json::object();
    Save();
}
bool Prefs::Save() {
    if (S().folder.empty()) return false;
    std::string error;
    if (!AtomicWriteFile(FilePath(), S().values.dump(1), &error)) {
        Log::Error("the preferences could not be written: " + error);
        return false;
    }
    return true;
}

}  // namespace engine
