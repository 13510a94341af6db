#pragma once
// The chart records: one note (SongConfig) and the chart of one song (SongConfigArr).
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "data/FieldInfo.h"

// Note kind codes of SongConfig::type.
namespace SongNoteType {
constexpr int32_t Tap = 11;
constexpr int32_t DoubleTap = 21;      // a tap in the lane and one in its partner lane
constexpr int32_t LongStart = 31;
constexpr int32_t LongEnd = 32;
constexpr int32_t DoubleLongStart = 33;
constexpr int32_t DoubleLongEnd = 34;  // two long tiles: the start's lane and its partner
}  // namespace SongNoteType

struct SongConfig {
    int32_t id = 0;      // running number within the chart, from 1; not read by the game
    float time = 0;      // seconds from the start of the song
    int32_t type = 0;    // SongNoteType; any other value makes no tile
    float posx = 0;      // lane code -2, -1, 1, 2 from left to right
    int32_t other = 0;   // spare, 0
    float bpm = 0;       // the beat period in seconds (60 / tempo); the first record's counts

    static constexpr const char* TypeName = "SongConfig";
    static constexpr auto Fields() {
        return std::make_tuple(PrimeKey("id", &SongConfig::id), Field("time", &SongConfig::time),
                               Field("type", &SongConfig::type), Field("posx", &SongConfig::posx),
                               Field("other", &SongConfig::other), Field("bpm", &SongConfig::bpm));
    }
};

// The partner of a lane for double notes: the lane two places away (1 <-> -2, 2 <-> -1); any
// other value is its own partner.
constexpr float PartnerLane(float posx) {
    if (posx == 1) return -2;
    if (posx == -2) return 1;
    if (posx == 2) return -1;
    if (posx == -1) return 2;
    return posx;
}

struct SongConfigArr {
    int32_t SongID = 0;
    std::vector<SongConfig> ConfigArr;   // in play order

    SongConfigArr() = default;
    SongConfigArr(int32_t songId, std::vector<SongConfig> configArr) : SongID(songId), ConfigArr(std::move(configArr)) {}
};
