/*
 * Keeps two delays per sound route in Prefs, under keys built from a prefix and the route's name,
 * plus the name of the route set last. Reading goes through Stored, which turns unusable values
 * into 0. For export, ToJson gathers the keys by prefix; for import, TakeJson writes nothing until
 * CheckJson has accepted the whole text. RegisterSavedParts hands these functions to SaveTransfer.
 */
#include "gameplay/AudioRoutes.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "data/SaveTransfer.h"
#include "engine/Prefs.h"
#include "gameplay/MySongsManager.h"
#include "engine/audio/Audio.h"

using engine::Prefs;

namespace {
const std::string kLast = "calibration.lastRoute";
std::string AudioKey(const std::string& route) { return "calibration.audio." + route; }
std::string VisualKey(const std::string& route) { return "calibration.visual." + route; }

double Stored(const std::string& key) {
    // 500 and -500 still count, while 501 gives 0 rather than being cut to 500.
    double v = Prefs::GetFloat(key, 0);
    // A damaged value counts as none; anything beyond half a second is not a delay we can use.
    return std::isfinite(v) && std::fabs(v) <= 500 ? v : 0;
}
}  // namespace

namespace AudioRoutes {

std::string Current() { return engine::Audio::deviceName(); }

Offsets For(const std::string& route) {
    std::string from = route;
    // One stored key is enough for a route to use its own values: with audio 80 and no visual it
    // gives {80, 0}, not the last route's visual delay.
    if (!Prefs::HasKey(AudioKey(route)) && !Prefs::HasKey(VisualKey(route))) from = Prefs::GetString(kLast, "");
    if (from.empty()) return {};
    return {Stored(AudioKey(from)), Stored(VisualKey(from))};
}

void SetAudio(const std::string& route, double ms) {
    Prefs::SetFloat(AudioKey(route), float(ms));
    Prefs::SetString(kLast, route);
}

void SetVisual(const std::string& route, double ms) {
    Prefs::SetFloat(VisualKey(route), float(ms));
    Prefs::SetString(kLast, route);
}

std::string ToJson() {
    nlohmann::json routes = nlohmann::json::object();
    const std::string audio = "calibration.audio.", visual = "calibration.visual.";
    // operator[] creates the route's entry when it is absent, so both loops fill one object per
    // route, and a route with one key exports just that one.
    for (const std::string& k : Prefs::KeysWithPrefix(audio)) routes[k.substr(audio.size())]["audioMs"] = Stored(k);
    for (const std::string& k : Prefs::KeysWithPrefix(visual)) routes[k.substr(visual.size())]["visualMs"] = Stored(k);
    nlohmann::json out = {{"routes", routes}};
    if (Prefs::HasKey(kLast)) out["lastRoute"] = Prefs::GetString(kLast);
    return out.dump();
}

bool CheckJson(std::string_view text, std::string* error) {
    // With exceptions off, unreadable text gives a discarded value, which is not an object and
    // fails the first check.
    auto j = nlohmann::json::parse(text, nullptr, false);
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (!j.is_object()) return fail("the offsets are not an object");
    if (j.empty()) return true;   // a record from before any calibration
    if (!j.contains("routes") || !j["routes"].is_object()) return fail("the offsets have no routes");
    for (auto& [route, v] : j["routes"].items()) {
        if (route.empty() || !v.is_object()) return fail("a route has no offsets");
        for (const char* key : {"audioMs", "visualMs"})
            if (v.contains(key) && (!v[key].is_number() || std::fabs(v[key].get<double>()) > 500))
                return fail("an offset of route " + route + " is not a delay we can use");
    }
    if (j.contains("lastRoute") && !j["lastRoute"].is_string()) return fail("the last route is not a name");
    return true;
}

bool TakeJson(std::string_view text, std::string* error) {
    if (!CheckJson(text, error)) return false;
    auto j = nlohmann::json::parse(text);
    // An empty object changes nothing; otherwise routes and offsets that the text does not name
    // keep their stored values.
    if (j.empty()) return true;
    for (auto& [route, v] : j["routes"].items()) {
        if (v.contains("audioMs")) Prefs::SetFloat(AudioKey(route), v["audioMs"].get<float>());
        if (v.contains("visualMs")) Prefs::SetFloat(VisualKey(route), v["visualMs"].get<float>());
    }
    if (j.contains("lastRoute")) Prefs::SetString(kLast, j["lastRoute"].get<std::string>());
    return true;
}

void RegisterSavedParts() {
    SaveTransfer::RegisterPart({SaveTransfer::OffsetsKey, [] { return ToJson(); }, &CheckJson, &TakeJson});
    MySongsManager::Instance();   // registers the player's songs
}

}  // namespace AudioRoutes
