#pragma once
// The calibrated delays of each sound route (keyed by the output device's name) and screen:
// how late the player hears the music and sees the field against the game's clock. Kept in the
// preferences, so they survive the save record being reset; a route never calibrated uses the
// offsets of the last route that was. Milliseconds, positive = late. Main thread only.
#include <string>
#include <string_view>

namespace AudioRoutes {

struct Offsets {
    double audioMs = 0;
    double visualMs = 0;
};

// The route sound goes out on now.
std::string Current();
// The offsets for a route: its own, else the last calibrated route's, else none.
Offsets For(const std::string& route);
inline Offsets ForCurrent() { return For(Current()); }
// Stores one measured offset for a route (which becomes the last calibrated one).
void SetAudio(const std::string& route, double ms);
void SetVisual(const std::string& route, double ms);

// Every route's offsets as a carried record holds them:
// {"routes": {"<device>": {"audioMs": a, "visualMs": v}}, "lastRoute": "<device>"}.
std::string ToJson();
bool CheckJson(std::string_view json, std::string* error);
// Takes the carried offsets (after CheckJson): each route's values and the last route.
bool TakeJson(std::string_view json, std::string* error);
// Registers the offsets and the player's own songs as parts of an exported record.
void RegisterSavedParts();

}  // namespace AudioRoutes
