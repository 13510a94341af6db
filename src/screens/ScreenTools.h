#pragma once
// Small helpers the menu screens share: the click sound, wiring a button, the tip overlay and
// opening a screen that may not be part of this build yet. Main thread only.
#include <functional>
#include <string>

#include "engine/Object.h"
#include "engine/ui/Button.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

namespace screens {

constexpr const char* kClickSound = "Click_002";
constexpr const char* kComingSoonTip = "敬请期待";

// Plays a sound effect; tests may listen in through `soundPlayed`.
void PlaySound(const std::string& name);
inline std::function<void(const std::string&)> soundPlayed;
void Click();
// Replaces the button's listeners with this one (a missing button is skipped).
void Bind(engine::Button* button, std::function<void()> onClick);
inline void Bind(const engine::Handle<engine::Button>& button, std::function<void()> onClick) {
    Bind(button.Get(), std::move(onClick));
}
// Both settings screens' run rows: the precise-judging switch and the scroll speed's steps. Each
// press is saved, then `redraw` shows it.
void BindRunSettings(const engine::Handle<engine::Button>& judge, const engine::Handle<engine::Button>& slower,
                     const engine::Handle<engine::Button>& faster, std::function<void()> redraw);
// The scroll speed as the rows show it: "1.0x".
std::string ScrollSpeedText();
void ShowTip(const std::string& text);
// Opens the screen when the screen configuration has it; otherwise the player is told it is
// coming (a menu entry for a screen not yet in the game does nothing else).
void OpenIfConfigured(PanelType type);
void SetActive(engine::Object* widget, bool active);
// The panel of screen `type` as a P, or null when that screen was never opened.
template <class P>
P* PanelOf(PanelType type) {
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(type);
    return logic ? dynamic_cast<P*>(logic->uiPanel.get()) : nullptr;
}

}  // namespace screens
