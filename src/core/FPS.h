#pragma once
// The optional debug overlay: frames per second and, behind a "Log" toggle, the captured log
// messages coloured by kind. Present only when placed in the scene (or --debug-overlay).
#include <vector>

#include "core/LogDataInfo.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"

namespace engine {
class Text;
}

class FPS : public engine::ComponentOf<FPS> {
public:
    const char* TypeName() const override { return "FPS"; }
    float updateInterval = 0.5f;
    float lastInterval = 0;
    int frames = 0;
    float fps = 0;
    engine::Rect fpsRect, toggleRect;
    bool isShowLog = false;
    std::vector<LogDataInfo> logList;
    engine::Vector2 scrollPos;
    float scale = 1.0f;

    FPS() = default;
    FPS(const FPS& o);
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void ToggleLog();

private:
    void BuildWidgets();
    void RefreshLog();
    int sink_ = 0;
    engine::Handle<engine::Text> label_, logText_;
    engine::Handle<engine::SceneObject> logPanel_;
};
