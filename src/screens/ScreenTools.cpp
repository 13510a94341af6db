/*
 * Gathers the small actions the menu screens share, so that sounds, button wiring, tips and run
 * settings behave alike everywhere. Button helpers end in Bind, which owns the listener list, and
 * sounds go through PlaySound. OpenIfConfigured falls back on ShowTip.
 */
#include "screens/ScreenTools.h"

#include "core/MessageManager.h"
#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "gameplay/AudioManager.h"
#include "gameplay/RunSettings.h"
#include "ui/PanelConfigScriptObject.h"
#include "ui/UIPanelManager.h"

namespace screens {

void PlaySound(const std::string& name) {
    if (soundPlayed) soundPlayed(name);
    AudioManager::Instance().PlayAudio(name);
}

void Click() { PlaySound(kClickSound); }

// The three handlers each keep their own copy of redraw and change RunSettings before calling it,
// so the rows show the new value.
void BindRunSettings(const engine::Handle<engine::Button>& judge, const engine::Handle<engine::Button>& slower,
                     const engine::Handle<engine::Button>& faster, std::function<void()> redraw) {
    Bind(judge, [redraw] {
        RunSettings::ToggleMode();
        redraw();
    });
    Bind(slower, [redraw] {
        RunSettings::StepScroll(-1);
        redraw();
    });
    Bind(faster, [redraw] {
        RunSettings::StepScroll(1);
        redraw();
    });
}

// Integer maths avoids float rounding: 15 tenths gives 1 and 5, shown as "1.5x".
std::string ScrollSpeedText() {
    const int tenths = RunSettings::ScrollTenths();
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "x";
}

void Bind(engine::Button* button, std::function<void()> onClick) {
    if (!button) return;
    // Clearing first keeps a second Bind from making one press fire twice.
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener(std::move(onClick));
}

void ShowTip(const std::string& text) {
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    // Sent after the panel opens, so that the panel can be listening.
    MessageManager::BroadMessage("OnHandleTipMessage", text);
}

void OpenIfConfigured(PanelType type) {
    if (!PanelConfigScriptObject::Instance().panelDic.count(type)) {
        ShowTip(kComingSoonTip);
        return;
    }
    UIPanelManager::Instance().OpenPanel(type);
}

void SetActive(engine::Object* widget, bool active) {
    if (!widget) return;
    // A handle may point at a scene object or at a component on one; both end at the object's
    // active flag.
    if (auto* obj = dynamic_cast<engine::SceneObject*>(widget)) {
        obj->SetActive(active);
        return;
    }
    if (auto* c = dynamic_cast<engine::Component*>(widget))
        if (engine::SceneObject* o = c->gameObject()) o->SetActive(active);
}

}  // namespace screens
