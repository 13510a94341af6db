#pragma once
// One row of the scene table (sheet "scene"): a background theme of the play field.
#include <cstdint>
#include <string>
#include <tuple>

#include "data/BaseConfigure.h"
#include "data/FieldInfo.h"

struct SceneConfigure : BaseConfigure {
    int32_t id = 0;             // 1 is a new player's scene
    int32_t lockType = 0;       // 0 free, 1 gold, 2 rewarded advert, 3 diamonds
    int32_t lockValue = 0;      // price for lock types 1 and 3
    std::string sceneIcon;      // sprite of the shop item (atlas "Scene")
    std::string sceneShow;      // sprite of the shop's large preview (atlas "SceneShow")
    std::string sceneName;
    std::string scenePath;
    int32_t blockId = 0;
    std::string effectColor;    // tile tint, HTML colour notation ("#RRGGBB")

    static constexpr const char* TypeName = "SceneConfigure";
    static constexpr ExcelInfo excelInfo{"scene", "Config.xlsx"};
    static constexpr auto Fields() {
        using S = SceneConfigure;
        return std::make_tuple(PrimeKey("id", &S::id), Field("lockType", &S::lockType),
                               Field("lockValue", &S::lockValue), Field("sceneIcon", &S::sceneIcon),
                               Field("sceneShow", &S::sceneShow), Field("sceneName", &S::sceneName),
                               Field("scenePath", &S::scenePath), Field("blockId", &S::blockId),
                               Field("effectColor", &S::effectColor));
    }
};
