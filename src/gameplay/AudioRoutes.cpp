#include "gameplay/AudioRoutes.h"

#include <cmath>

#include "engine/Prefs.h"
#include "engine/audio/Audio.h"

using engine::Prefs;

namespace {
const std::string kLast = "calibration.lastRoute";
std::string AudioKey(const std::string& route) { return "calibration.audio." + route; }
std::string VisualKey(const std::string& route) { return "calibration.visual." + route; }

double Stored(const std::string& key) {
    double v = Prefs::GetFloat(key, 0);
    // A damaged value counts as none; anything beyond half a second is not a delay we can use.
    return std::isfinite(v) && std::fabs(v) <= 500 ? v : 0;
}
}  // namespace

namespace AudioRoutes {

std::string Current() { return engine::Audio::deviceName(); }

Offsets For(const std::string& route) {
    std::string from = route;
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

}  // namespace AudioRoutes
