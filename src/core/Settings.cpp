#include "core/Settings.h"

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/FileUtil.h"

namespace {
SettingsValues g_values;

using json = nlohmann::json;

bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}
bool IsAlnum(const std::string& s) {
    for (unsigned char c : s)
        if (!std::isalnum(c)) return false;
    return true;
}

struct Field {
    const char* key;
    std::string SettingsValues::*member;
    // Returns "" when fine, else what is wrong.
    std::string (*check)(const std::string&);
};

std::string Any(const std::string&) { return ""; }
std::string Eight(const std::string& v) {
    return v.size() == 8 && IsAscii(v) ? "" : "must be 8 ASCII characters";
}
std::string HttpsOrigin(const std::string& v) {
    if (v.rfind("https://", 0) != 0 || v.size() <= 8) return "must be an https origin (https://host[:port])";
    std::string rest = v.substr(8);
    if (rest.find('/') != std::string::npos || rest.find('?') != std::string::npos ||
        rest.find('@') != std::string::npos)
        return "must be an https origin without a path";
    return "";
}
std::string MediaKey(const std::string& v) {
    return v.size() == 64 && IsAlnum(v) ? "" : "must be 64 letters and digits";
}
std::string ClientId(const std::string& v) { return v.size() == 18 && IsAscii(v) ? "" : "must be 18 characters"; }
std::string ClientToken(const std::string& v) { return v.size() == 40 && IsAscii(v) ? "" : "must be 40 characters"; }
std::string NotEmpty(const std::string& v) { return v.empty() ? "must not be empty" : ""; }

const Field kFields[] = {
    {"cipherKey", &SettingsValues::cipherKey, Eight},
    {"cipherIV", &SettingsValues::cipherIV, Eight},
    {"songServer", &SettingsValues::songServer, HttpsOrigin},
    {"songServerCA", &SettingsValues::songServerCA, Any},
    {"adAppId", &SettingsValues::adAppId, NotEmpty},
    {"adSplashId", &SettingsValues::adSplashId, NotEmpty},
    {"adBannerId", &SettingsValues::adBannerId, NotEmpty},
    {"adVideoId", &SettingsValues::adVideoId, NotEmpty},
    {"adInterstitialId", &SettingsValues::adInterstitialId, NotEmpty},
    {"adMediaKey", &SettingsValues::adMediaKey, MediaKey},
    {"loginClientId", &SettingsValues::loginClientId, ClientId},
    {"loginClientToken", &SettingsValues::loginClientToken, ClientToken},
    {"reviewUrl", &SettingsValues::reviewUrl, NotEmpty},
    {"packageId", &SettingsValues::packageId, NotEmpty},
    {"version", &SettingsValues::version, NotEmpty},
};

// Keys of the simulated platform SDKs: each has its own shape.
struct ExtraField {
    const char* key;
    std::string (*check)(const json&);
};
bool IsTextList(const json& v) {
    if (!v.is_array()) return false;
    for (auto& e : v)
        if (!e.is_string()) return false;
    return true;
}
std::string AdFill(const json& v) {
    if (v.is_string() && (v == "all" || v == "none")) return "";
    return IsTextList(v) ? "" : "must be \"all\", \"none\" or a list of placement ids";
}
std::string TextList(const json& v) { return IsTextList(v) ? "" : "must be a list of placement ids"; }
std::string Seconds(const json& v) {
    return v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 600 ? "" : "must be a number of seconds (0 to 600)";
}
std::string Flag(const json& v) { return v.is_boolean() ? "" : "must be true or false"; }
std::string LoginResult(const json& v) {
    return v.is_string() && (v == "ok" || v == "cancel" || v == "fail") ? "" : "must be \"ok\", \"cancel\" or \"fail\"";
}
std::string ComplianceCode(const json& v) {
    if (v.is_number_integer()) return "";
    bool list = v.is_array() && !v.empty();
    if (list)
        for (auto& e : v)
            if (!e.is_number_integer()) list = false;
    return list ? "" : "must be a result code or a list of them";
}
const ExtraField kExtraFields[] = {
    {"adFill", AdFill},           {"adShowFails", TextList},     {"adVideoSeconds", Seconds},
    {"adInitFails", Flag},        {"loginResult", LoginResult},  {"complianceCode", ComplianceCode},
};

bool ApplyFile(const std::string& file, bool required, SettingsValues& out, std::string* error) {
    auto text = engine::ReadFile(file);
    if (!text) {
        if (!required) return true;
        if (error) *error = file + ": cannot be read";
        return false;
    }
    json doc;
    try {
        doc = json::parse(*text);
    } catch (const json::parse_error& e) {
        if (error) *error = file + ": not valid JSON at byte " + std::to_string(e.byte) + ": " + e.what();
        return false;
    } catch (const json::exception& e) {
        if (error) *error = file + ": not valid JSON: " + e.what();
        return false;
    }
    if (!doc.is_object()) {
        if (error) *error = file + ": must hold one JSON object";
        return false;
    }
    std::string dir = std::filesystem::path(file).parent_path().string();
    for (auto& [key, value] : doc.items()) {
        const Field* field = nullptr;
        for (auto& f : kFields)
            if (key == f.key) field = &f;
        if (!field) {
            for (auto& f : kExtraFields)
                if (key == f.key)
                    if (std::string why = f.check(value); !why.empty()) {
                        if (error) *error = file + ": \"" + key + "\" " + why;
                        return false;
                    }
            out.extra[key] = value.dump();
            continue;
        }
        if (!value.is_string()) {
            if (error) *error = file + ": \"" + key + "\" must be a text";
            return false;
        }
        std::string v = value.get<std::string>();
        if (std::string why = field->check(v); !why.empty()) {
            // The value itself is not repeated: it may be a secret.
            if (error) *error = file + ": \"" + key + "\" " + why;
            return false;
        }
        if (key == std::string("songServerCA") && !v.empty() && std::filesystem::path(v).is_relative())
            v = (std::filesystem::path(dir) / v).string();
        out.*(field->member) = v;
    }
    return true;
}
}  // namespace

bool Settings::Load(const std::string& defaultsFile, const std::string& userFile,
                    const std::string& explicitFile, std::string* error) {
    SettingsValues next;
    if (!ApplyFile(defaultsFile, true, next, error)) return false;
    if (!userFile.empty() && !ApplyFile(userFile, false, next, error)) return false;
    if (!explicitFile.empty() && !ApplyFile(explicitFile, true, next, error)) return false;
    for (auto& f : kFields) {
        if (std::string(f.key) == "songServerCA") continue;
        if (std::string why = f.check(next.*(f.member)); !why.empty()) {
            if (error) *error = defaultsFile + ": \"" + f.key + "\" " + why;
            return false;
        }
    }
    g_values = std::move(next);
    return true;
}

const SettingsValues& Settings::Get() { return g_values; }
void Settings::Set(const SettingsValues& values) { g_values = values; }

std::string Settings::Extra(const std::string& key) {
    auto it = g_values.extra.find(key);
    return it == g_values.extra.end() ? "" : it->second;
}
double Settings::ExtraNumber(const std::string& key, double fallback) {
    auto j = json::parse(Extra(key), nullptr, false);
    return j.is_number() ? j.get<double>() : fallback;
}
std::string Settings::ExtraString(const std::string& key, const std::string& fallback) {
    auto j = json::parse(Extra(key), nullptr, false);
    return j.is_string() ? j.get<std::string>() : fallback;
}
bool Settings::ExtraBool(const std::string& key, bool fallback) {
    auto j = json::parse(Extra(key), nullptr, false);
    return j.is_boolean() ? j.get<bool>() : fallback;
}
std::vector<std::string> Settings::ExtraTextList(const std::string& key) {
    std::vector<std::string> out;
    auto j = json::parse(Extra(key), nullptr, false);
    if (j.is_string()) out.push_back(j.get<std::string>());
    if (j.is_array())
        for (auto& e : j)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}
std::vector<int> Settings::ExtraNumberList(const std::string& key) {
    std::vector<int> out;
    auto j = json::parse(Extra(key), nullptr, false);
    if (j.is_number_integer()) out.push_back(j.get<int>());
    if (j.is_array())
        for (auto& e : j)
            if (e.is_number_integer()) out.push_back(e.get<int>());
    return out;
}
