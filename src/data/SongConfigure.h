#pragma once
// One row of the song table (sheet "song").
#include <cstdint>
#include <string>
#include <tuple>

#include "data/BaseConfigure.h"
#include "data/FieldInfo.h"

struct SongConfigure : BaseConfigure {
    int32_t id = 0;             // song id: also the chart's id and the audio file's name
    std::string songName;
    std::string songInfo;       // second line under the name in song lists
    std::string songSign;       // "recommend", "new", "hot" or anything else (no list)
    std::string icon;           // sprite of the atlas "SongPanel"
    std::string level;          // "easy", "normal", anything else is hard; also the badge sprite
    int32_t lockType = 0;       // 0 free, 1 gold, 2 rewarded advert, 3 diamonds
    int32_t gold = 0;           // price for lock types 1 and 3
    int32_t inLocal = 0;        // 1: the audio ships with the game; else from the song server
    float speed = 0;            // speed factor of the song's tiles

    static constexpr const char* TypeName = "SongConfigure";
    static constexpr ExcelInfo excelInfo{"song", "Config.xlsx"};
    static constexpr auto Fields() {
        using S = SongConfigure;
        return std::make_tuple(PrimeKey("id", &S::id), Field("songName", &S::songName),
                               Field("songInfo", &S::songInfo), Field("songSign", &S::songSign),
                               Field("icon", &S::icon), Field("level", &S::level), Field("lockType", &S::lockType),
                               Field("gold", &S::gold), Field("inLocal", &S::inLocal), Field("speed", &S::speed));
    }
};
