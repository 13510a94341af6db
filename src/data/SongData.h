#pragma once
// One owned song of the save record with its best result.
#include <algorithm>
#include <cstdint>
#include <tuple>

#include "data/FieldInfo.h"

struct SongData {
    int32_t songId = 0;
    int32_t starCount = 0;   // best stars, 0..3
    int32_t score = 0;       // best score

    SongData() = default;
    // Stars and score are raised to at least 0.
    SongData(int32_t id, int32_t star, int32_t score_) : songId(id), starCount(std::max(star, 0)), score(std::max(score_, 0)) {}

    // Keeps the larger of old and new for each.
    void UpdateSongData(int32_t star, int32_t newScore) {
        starCount = std::max(starCount, star);
        score = std::max(score, newScore);
    }

    static constexpr const char* TypeName = "SongData";
    static constexpr auto Fields() {
        return std::make_tuple(Field("songId", &SongData::songId), Field("starCount", &SongData::starCount),
                               Field("score", &SongData::score));
    }
};

// The best accuracy of one song (a key added later: older records have none).
struct SongAccuracy {
    int32_t songId = 0;
    int32_t accuracy = 0;   // hundredths of a per cent, 0..10000

    static constexpr const char* TypeName = "SongAccuracy";
    static constexpr auto Fields() {
        return std::make_tuple(Field("songId", &SongAccuracy::songId), Field("accuracy", &SongAccuracy::accuracy));
    }
};
