/*
 * Shows the frame rate in a corner label and keeps the log messages that arrive while the
 * component is enabled. OnEnable hooks into the log, Start builds the widgets under the
 * component's own object, and Update counts frames and rewrites the label once per interval.
 * Messages are stored even while the log panel is hidden, but its text is rebuilt only while it is
 * shown.
 */
#include "core/FPS.h"

#include <cstdio>

#include "engine/Application.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

using namespace engine;

// Just the settings are copied. The sink id, the stored messages and the widget handles start
// empty, so a copy registers its own sink and never removes the original's.
FPS::FPS(const FPS& o)
    : ComponentOf<FPS>(o), updateInterval(o.updateInterval), isShowLog(o.isShowLog), scale(o.scale) {}

void FPS::OnEnable() {
    // The sink holds a bare this, so it must be removed before the component goes away; OnDisable
    // does that.
    sink_ = Log::AddSink([this](LogType type, std::string_view text) {
        logList.emplace_back(std::string(text), "", type);
        if (isShowLog) RefreshLog();
    });
}

void FPS::OnDisable() {
    Log::RemoveSink(sink_);
    sink_ = 0;
}

void FPS::Start() {
    float w = float(Application::screenWidth());
    // At scale 1 on a screen 1080 wide this runs from x 820 to 1060, 20 short of the right edge.
    fpsRect = {w - 260 * scale, 20 * scale, 240 * scale, 50 * scale};
    toggleRect = {w - 260 * scale, 80 * scale, 120 * scale, 50 * scale};
    lastInterval = float(Time::realtimeSinceStartup);
    frames = 0;
    BuildWidgets();
}

void FPS::BuildWidgets() {
    SceneObject* self = gameObject();
    SceneObject* label = SceneObject::Create("FPSLabel", self);
    label->transform()->SetAnchors({1, 1}, {1, 1});
    label->transform()->SetPivot({1, 1});
    label->transform()->SetSizeDelta({260, 56});
    label->transform()->SetAnchoredPosition({-20, -20});
    auto* t = label->AddComponent<Text>();
    t->fontSize = 30;
    t->color = {0.4f, 1, 0.5f, 1};
    t->alignment = TextAnchor::MiddleRight;
    label_ = t;

    SceneObject* toggle = SceneObject::Create("LogToggle", self);
    toggle->transform()->SetAnchors({1, 1}, {1, 1});
    toggle->transform()->SetPivot({1, 1});
    toggle->transform()->SetSizeDelta({120, 56});
    // The label starts 20 below the top and is 56 high, so it ends at 76; 84 leaves a gap of 8.
    toggle->transform()->SetAnchoredPosition({-20, -84});
    auto* bg = toggle->AddComponent<Image>();
    bg->color = {0, 0, 0, 0.5f};
    auto* btn = toggle->AddComponent<Button>();
    btn->onClick.AddListener([h = Handle<FPS>(this)] {
        if (FPS* f = h.Get()) f->ToggleLog();
    });
    SceneObject* toggleLabel = SceneObject::Create("Label", toggle);
    toggleLabel->transform()->SetAnchors({0, 0}, {1, 1});
    toggleLabel->transform()->SetSizeDelta({0, 0});
    auto* tt = toggleLabel->AddComponent<Text>();
    tt->text = "Log";
    tt->fontSize = 28;

    SceneObject* panel = SceneObject::Create("LogPanel", self);
    panel->transform()->SetAnchors({0, 0}, {1, 0.6f});
    panel->transform()->SetSizeDelta({-40, 0});
    auto* pbg = panel->AddComponent<Image>();
    pbg->color = {0, 0, 0, 0.75f};
    SceneObject* lines = SceneObject::Create("Lines", panel);
    lines->transform()->SetAnchors({0, 0}, {1, 1});
    lines->transform()->SetSizeDelta({-30, -30});
    auto* lt = lines->AddComponent<Text>();
    lt->fontSize = 22;
    lt->alignment = TextAnchor::LowerLeft;
    logText_ = lt;
    logPanel_ = panel;
    panel->SetActive(isShowLog);
}

void FPS::ToggleLog() {
    isShowLog = !isShowLog;
    if (SceneObject* p = logPanel_.Get()) p->SetActive(isShowLog);
    // Messages that came in while the panel was hidden are not in its text yet.
    if (isShowLog) RefreshLog();
}

void FPS::RefreshLog() {
    Text* t = logText_.Get();
    if (!t) return;
    // The newest lines that fit, errors and warnings marked.
    std::string out;
    // With 45 messages this starts at 15 and shows 15 to 44. The size test also keeps the unsigned
    // subtraction from wrapping on a short list.
    size_t from = logList.size() > 30 ? logList.size() - 30 : 0;
    for (size_t i = from; i < logList.size(); ++i) {
        const auto& e = logList[i];
        const char* mark = e.logType == LogType::Error || e.logType == LogType::Exception ? "[E] "
                           : e.logType == LogType::Warning                                 ? "[W] "
                                                                                           : "";
        out += mark + e.log + "\n";
    }
    t->text = out;
}

void FPS::Update() {
    ++frames;
    float now = float(Time::realtimeSinceStartup);
    if (now > lastInterval + updateInterval) {
        // Divides by the time really elapsed, not by updateInterval: 46 frames in 0.51 s show as
        // 90.20.
        fps = float(frames) / (now - lastInterval);
        frames = 0;
        lastInterval = now;
        char buf[32];
        std::snprintf(buf, sizeof buf, "FPS:%.2f", fps);
        if (Text* t = label_.Get()) t->text = buf;
    }
}
