// What the page's own scripts may ask of the game (the browser build only).
#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Common.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"
#include "gameplay/BlockManager.h"
#include "data/UserDataManager.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/SceneManager.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// Screen pixels (lower-left origin) of a point of the field's fixed frame.
Vector2 SceneToScreen(Vector2 p) {
    RectTransform* scene = Common::SceneTrans();
    Camera* cam = Common::UICamera();
    if (!scene || !cam) return p;
    return cam->WorldToScreenPoint(scene->TransformPoint(p));
}
}  // namespace

extern "C" {

// The running field's coming tiles as a finger would meet them, for a player driven from
// outside the page (the browser tests' touches): JSON {"taps":[{"x","y","down","up"}]}, positions
// in CSS pixels of the canvas, times in the page's clock (performance.now(), ms). Tiles already
// judged are left out; only the next `seconds` of the run.
EMSCRIPTEN_KEEPALIVE const char* velmora_tap_plan(double seconds) {
    static std::string out;
    out = "{\"taps\":[";
    GameCtrl& ctrl = GameCtrl::Instance();
    BlockManager& blocks = BlockManager::Instance();
    if (ctrl.GameState == GameState::GameRunning && Common::Speed > 0) {
        // The run clock stands at totalTime at this frame's instant on the engine's clock.
        const double pageNow = emscripten_get_now();
        const double frameAt = pageNow - (Engine::realTime() - Time::realtimeSinceStartup) * 1000.0;
        const double dpr = emscripten_get_device_pixel_ratio();
        const double screenH = Application::screenHeight();
        bool first = true;
        for (int32_t index : blocks.TilesByBottom()) {
            const BlockBase& tile = *blocks.blockList[size_t(index)];
            if (tile.CheckState() != 0) continue;
            const double meet = (double(tile.YValue()) - ctrl.DeadLineY) / Common::Speed;
            if (meet - ctrl.totalTime > seconds) break;
            const double top = (double(tile.TopValue()) - ctrl.DeadLineY) / Common::Speed;
            Vector2 at = SceneToScreen({tile.XValue(), ctrl.DeadLineY + 1});
            const double down = frameAt + (meet - ctrl.totalTime) * 1000.0;
            const double up = tile.IsLongHold() ? frameAt + (top - ctrl.totalTime) * 1000.0 + 60 : down + 40;
            char item[160];
            std::snprintf(item, sizeof item, "%s{\"i\":%d,\"x\":%.1f,\"y\":%.1f,\"down\":%.1f,\"up\":%.1f}",
                          first ? "" : ",", int(index), at.x / dpr, (screenH - at.y) / dpr, down, up);
            out += item;
            first = false;
        }
    }
    out += "]}";
    return out.c_str();
}

// The running field's judgements from the `from`-th on: JSON {"judged":[{"i","judge","error"}]},
// error in ms (positive late), judge as BlockJudge numbers them (1 Perfect .. 4 Miss).
EMSCRIPTEN_KEEPALIVE const char* velmora_judgements(int from) {
    static std::string out;
    out = "{\"judged\":[";
    const auto& all = GameCtrl::Instance().Run().judgements;
    for (size_t k = size_t(std::max(from, 0)); k < all.size(); ++k) {
        char item[96];
        std::snprintf(item, sizeof item, "%s{\"i\":%d,\"judge\":%d,\"error\":%.2f}", out.back() == '[' ? "" : ",",
                      int(all[k].index), int(all[k].judge), all[k].error * 1000.0);
        out += item;
    }
    out += "]}";
    return out.c_str();
}

// Whether the screen of that type name (PanelType, e.g. "LoadingPanel") is open: 1, 0, or -1
// for a name that is no screen.
EMSCRIPTEN_KEEPALIVE int velmora_screen_open(const char* name) {
    PanelType type;
    if (!name || !TryParseEnum(std::string(name), type) || type == PanelType::None) return -1;
    return UIPanelManager::Exists() && UIPanelManager::Instance().IsOpen(type) ? 1 : 0;
}

// The player's gold as the save holds it (-1 before the save is read).
EMSCRIPTEN_KEEPALIVE int velmora_gold() {
    if (!UserDataManager::Exists()) return -1;
    return UserDataManager::Instance().TotalGold();
}

// Shows scene `id` behind the field, as the scene shop's choice does (its pictures may have to
// come from the page first). 0 when there is no field yet.
EMSCRIPTEN_KEEPALIVE int velmora_show_scene(int id) {
    if (!SceneManager::Exists()) return 0;
    SceneManager::Instance().LoadSceneByID(id);
    return 1;
}

}  // extern "C"
#endif
