/*
 * Builds the game's settings from up to three JSON files, each laid over the one before, and
 * publishes them only when everything passes. Load hands each file to ApplyFile, which reads it
 * and passes the text to ApplyText; there the known text keys go through the check in kFields into
 * a SettingsValues member, and other keys are kept as JSON text. The Extra readers parse that text
 * again on each call and turn it into the type asked for. Error messages name the file and, where
 * possible, the key, but not the value.
 */
#include "core/Settings.h"

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/FileUtil.h"
#include "engine/JsonDepth.h"

namespace {
// The published settings. Load replaces them as a whole after its last check, and Set replaces
// them without checks.
SettingsValues g_values;

using json = nlohmann::json;

// Accepts printable characters from space to tilde. An empty text passes, so callers test the
// length as well.
bool IsAscii(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}
bool IsAlnum(const std::string& s) {
    // The unsigned type matters: std::isalnum is undefined for a negative char.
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
// Exactly https://host[:port]: a host name or IPv4 address of letters, digits, dots and
// hyphens (or an IPv6 address in brackets), and a port of 1 to 65535.
// Plain http only to this machine itself (localhost, *.localhost, 127.x.x.x, [::1]), as
// browsers allow: the page's own development server is one.
bool LoopbackHost(const std::string& host) {
    // The length is compared first because the unsigned subtraction would wrap for a host shorter
    // than the tail.
    auto endsWith = [&](const std::string& tail) {
        return host.size() >= tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0;
    };
    return host == "localhost" || endsWith(".localhost") || host == "[::1]" || host.rfind("127.", 0) == 0;
}

std::string HttpsOrigin(const std::string& v) {
    const std::string wrong = "must be an https origin (https://host[:port]; http only to localhost)";
    const bool plain = v.rfind("http://", 0) == 0;
    if (v.rfind("https://", 0) != 0 && !plain) return wrong;
    std::string rest = v.substr(plain ? 7 : 8);
    std::string host = rest, port;
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        // A closing bracket at index 1 means the brackets are empty.
        if (close == std::string::npos || close == 1) return wrong;
        for (size_t i = 1; i < close; ++i)
            if (!std::isxdigit((unsigned char)rest[i]) && rest[i] != ':' && rest[i] != '.') return wrong;
        host = rest.substr(0, close + 1);
        std::string after = rest.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return wrong;
            port = after.substr(1);
            if (port.empty()) return wrong;
        }
    } else {
        // The first colon ends the host, so an IPv6 address without brackets fails: what follows
        // that colon is not all digits or is empty or too long, or the host part is refused.
        size_t colon = rest.find(':');
        if (colon != std::string::npos) {
            host = rest.substr(0, colon);
            port = rest.substr(colon + 1);
            if (port.empty()) return wrong;
        }
        if (host.empty() || host.size() > 253 || host.front() == '.' || host.front() == '-') return wrong;
        for (unsigned char c : host)
            if (!std::isalnum(c) && c != '.' && c != '-') return wrong;
    }
    if (!port.empty()) {
        // Limiting the port to five digits keeps std::stol from overflowing; 65536 still gets this
        // far and is refused by the range test below.
        if (port.size() > 5) return wrong;
        for (unsigned char c : port)
            if (!std::isdigit(c)) return wrong;
        long n = std::stol(port);
        if (n < 1 || n > 65535) return wrong;
    }
    if (plain && !LoopbackHost(host)) return wrong;
    return "";
}
std::string MediaKey(const std::string& v) {
    return v.size() == 64 && IsAlnum(v) ? "" : "must be 64 letters and digits";
}
std::string ClientId(const std::string& v) { return v.size() == 18 && IsAscii(v) ? "" : "must be 18 characters"; }
std::string ClientToken(const std::string& v) { return v.size() == 40 && IsAscii(v) ? "" : "must be 40 characters"; }
std::string NotEmpty(const std::string& v) { return v.empty() ? "must not be empty" : ""; }

// The one list of text settings. ApplyText uses it to find a key's check and target member, Load
// to check the finished set, and Printable to decide which keys a message may show. A new text
// setting needs its row here, or its value lands unchecked in extra.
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

// Keys of the simulated platform SDKs and of play: each has its own shape.
struct ExtraField {
    // These checks take the JSON value itself because the settings are not all texts. The value
    // stays in extra, so there is no target member.
    const char* key;
    std::string (*check)(const json&);
};
// An empty list passes, so "adFill": [] is accepted.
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
// The type test must come first, since get<double>() throws on a value that is not a number. Both
// 0 and 600 are accepted.
std::string Seconds(const json& v) {
    return v.is_number() && v.get<double>() >= 0 && v.get<double>() <= 600 ? "" : "must be a number of seconds (0 to 600)";
}
std::string Flag(const json& v) { return v.is_boolean() ? "" : "must be true or false"; }
std::string LoginResult(const json& v) {
    return v.is_string() && (v == "ok" || v == "cancel" || v == "fail") ? "" : "must be \"ok\", \"cancel\" or \"fail\"";
}
// Whole numbers only: 3 and [3, 4] pass, while 1.5, [] and [3, "4"] fail.
std::string ComplianceCode(const json& v) {
    if (v.is_number_integer()) return "";
    bool list = v.is_array() && !v.empty();
    if (list)
        for (auto& e : v)
            if (!e.is_number_integer()) list = false;
    return list ? "" : "must be a result code or a list of them";
}
std::string JudgeModeText(const json& v) {
    return v.is_string() && (v == "casual" || v == "precise") ? "" : "must be \"casual\" or \"precise\"";
}
const ExtraField kExtraFields[] = {
    {"adFill", AdFill},           {"adShowFails", TextList},     {"adVideoSeconds", Seconds},
    {"adInitFails", Flag},        {"loginResult", LoginResult},  {"complianceCode", ComplianceCode},
    {"judgeMode", JudgeModeText},
};

// Follows the parse to say where it stopped: the top-level key whose value was being read.
// Nothing of the text itself is kept for the message (a value may be a secret).
struct PlaceTracker : nlohmann::json_sax<json> {
    // Depth 1 is the inside of the outermost object. In {"adFill": ["a", x the key is read at
    // depth 1 and the list raises the depth to 2, so finishing "a" leaves currentKey set and the
    // error is placed in the value of adFill.
    int depth = 0;
    // currentKey is cleared once its value is complete, while lastKey stays, so an error between
    // two entries can still be placed after the earlier one.
    std::string currentKey, lastKey;
    size_t errorAt = 0;

    void ValueDone() {
        if (depth == 1) currentKey.clear();
    }
    bool null() override { return ValueDone(), true; }
    bool boolean(bool) override { return ValueDone(), true; }
    bool number_integer(number_integer_t) override { return ValueDone(), true; }
    bool number_unsigned(number_unsigned_t) override { return ValueDone(), true; }
    bool number_float(number_float_t, const string_t&) override { return ValueDone(), true; }
    bool string(string_t&) override { return ValueDone(), true; }
    bool binary(binary_t&) override { return ValueDone(), true; }
    bool start_object(std::size_t) override { return ++depth, true; }
    bool start_array(std::size_t) override { return ++depth, true; }
    // The depth drops before ValueDone, so closing a nested object counts as the end of the
    // top-level value that held it.
    bool end_object() override { return --depth, ValueDone(), true; }
    bool end_array() override { return --depth, ValueDone(), true; }
    bool key(string_t& k) override {
        if (depth == 1) currentKey = lastKey = k;
        return true;
    }
    // Returning false ends the parse, and sax_parse then returns false to ApplyText.
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
        errorAt = position;
        return false;
    }
};

// A key as it may appear in a message: only the game's own key names. Any other text of the
// file, an unknown key included, is never repeated.
std::string Printable(const std::string& key) {
    for (auto& f : kFields)
        if (key == f.key) return key;
    for (auto& f : kExtraFields)
        if (key == f.key) return key;
    // An empty key stays empty, which lets ApplyText tell "no key yet" from "a key not to be
    // shown".
    return key.empty() ? "" : "an unknown key";
}

std::string Place(std::string_view text, size_t byte) {
    size_t line = 1, column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool ApplyFile(const std::string& file, bool required, SettingsValues& out, std::string* error) {
    std::error_code ec;
    // An optional file may be absent. symlink_status looks at the link itself, so a link whose
    // target is gone counts as present and goes on to be read.
    if (!required && !std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return true;
    std::string why;
    auto text = engine::ReadFile(file, engine::FileLimit::Settings, &why);
    if (!text) {
        if (error) *error = file + ": cannot be read: " + why;
        return false;
    }
    return Settings::ApplyText(*text, file, out, error);
}
}  // namespace

// Lays one file's keys over out and leaves members the file does not mention as they were. On
// failure, keys handled before the bad one may already be written, so the caller should pass a
// copy it can discard, as Load does.
bool Settings::ApplyText(std::string_view text, const std::string& file, SettingsValues& out, std::string* error) {
    std::string why;
    // Comes before both parses, so text refused here reaches neither.
    if (!engine::JsonDepthWithin(text, &why)) {
        if (error) *error = file + ": not valid JSON: " + why;
        return false;
    }
    PlaceTracker place;
    // This first pass builds nothing and only finds where an error is; the parse after it builds
    // the document.
    if (!json::sax_parse(text, &place)) {
        if (error) {
            *error = file + ": not valid JSON at " + Place(text, place.errorAt);
            auto quoted = [](const std::string& k) { return k == "an unknown key" ? k : "\"" + k + "\""; };
            if (std::string k = Printable(place.currentKey); !k.empty())
                *error += ", in the value of " + quoted(k);
            else if (std::string k = Printable(place.lastKey); !k.empty())
                *error += ", after " + quoted(k);
        }
        return false;
    }
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        if (error) *error = file + ": not valid JSON";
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
            // A key found in neither table is not an error: it is stored unchecked.
            for (auto& f : kExtraFields)
                if (key == f.key)
                    if (std::string why = f.check(value); !why.empty()) {
                        if (error) *error = file + ": \"" + key + "\" " + why;
                        return false;
                    }
            // Stored as JSON text, so the text all is kept with its quotes and a list with its
            // brackets. The Extra readers rely on this when they parse it again.
            out.extra[key] = value.dump();
            continue;
        }
        if (!value.is_string()) {
            if (error) *error = file + ": \"" + key + "\" must be a text";
            return false;
        }
        std::string v = value.get<std::string>();
        if (std::string bad = field->check(v); !bad.empty()) {
            // The value itself is not repeated: it may be a secret.
            if (error) *error = file + ": \"" + key + "\" " + bad;
            return false;
        }
        // A relative path is taken from the settings file's folder, not from the working
        // directory: "ca.pem" in conf/user.json becomes conf/ca.pem. An empty value is left alone,
        // as joining it would turn it into the folder's path.
        if (key == std::string("songServerCA") && !v.empty() && std::filesystem::path(v).is_relative())
            v = (std::filesystem::path(dir) / v).string();
        out.*(field->member) = v;
    }
    return true;
}

// Later files win: a version in explicitFile replaces the one from defaultsFile. The user file may
// be missing, but an explicit file that is named must be readable. Each file is checked as it is
// applied, so a bad value fails the load even if a later file would have replaced it.
bool Settings::Load(const std::string& defaultsFile, const std::string& userFile,
                    const std::string& explicitFile, std::string* error) {
    SettingsValues next;
    if (!ApplyFile(defaultsFile, true, next, error)) return false;
    if (!userFile.empty() && !ApplyFile(userFile, false, next, error)) return false;
    if (!explicitFile.empty() && !ApplyFile(explicitFile, true, next, error)) return false;
    // So far only values present in a file were checked. This pass also covers keys that no file
    // set, testing whatever next holds for them. songServerCA may be left out.
    for (auto& f : kFields) {
        if (std::string(f.key) == "songServerCA") continue;
        if (std::string why = f.check(next.*(f.member)); !why.empty()) {
            if (error) *error = defaultsFile + ": \"" + f.key + "\" " + why;
            return false;
        }
    }
    // Reached only when all checks passed; a failed load leaves the earlier settings in force.
    g_values = std::move(next);
    return true;
}

// The reference is to the live object, so a later Load or Set changes what its holder sees.
const SettingsValues& Settings::Get() { return g_values; }
void Settings::Set(const SettingsValues& values) { g_values = values; }

// Returns the raw JSON text, so a text value still has its quotes; ExtraString gives it without
// them.
std::string Settings::Extra(const std::string& key) {
    auto it = g_values.extra.find(key);
    return it == g_values.extra.end() ? "" : it->second;
}
double Settings::ExtraNumber(const std::string& key, double fallback) {
    // With exceptions turned off, text that does not parse gives a discarded value. That is not a
    // number, so the fallback is returned, as for a value of another type.
    auto j = json::parse(Extra(key), nullptr, false);
    return j.is_number() ? j.get<double>() : fallback;
}
std::string Settings::ExtraString(const std::string& key, const std::string& fallback) {
    auto j = json::parse(Extra(key), nullptr, false);
    return j.is_string() ? j.get<std::string>() : fallback;
}
bool Settings::ExtraBool(const std::string& key, bool fallback) {
    auto j = json::parse(Extra(key), nullptr, false);
    // Only a JSON true or false counts; the quoted text "true" gives the fallback.
    return j.is_boolean() ? j.get<bool>() : fallback;
}
// Accepts a single text or a list, so "all" gives one entry and ["a", "b"] gives two. List entries
// of other types are skipped, and a missing key gives the same empty result as an empty list.
std::vector<std::string> Settings::ExtraTextList(const std::string& key) {
    std::vector<std::string> out;
    auto j = json::parse(Extra(key), nullptr, false);
    if (j.is_string()) out.push_back(j.get<std::string>());
    if (j.is_array())
        for (auto& e : j)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}
// The whole-number counterpart of ExtraTextList, suited to values such as complianceCode: 3 gives
// {3} and [3, 4] gives {3, 4}.
std::vector<int> Settings::ExtraNumberList(const std::string& key) {
    std::vector<int> out;
    auto j = json::parse(Extra(key), nullptr, false);
    if (j.is_number_integer()) out.push_back(j.get<int>());
    if (j.is_array())
        for (auto& e : j)
            if (e.is_number_integer()) out.push_back(e.get<int>());
    return out;
}
