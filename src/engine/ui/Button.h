#pragma once
// A clickable widget: click listeners (all removable at once) and a press tint on its graphic.
#include <functional>
#include <vector>

#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"

namespace engine {

class ButtonClickedEvent {
public:
    void AddListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t Count() const { return listeners_.size(); }
    void Invoke() const {
        auto copy = listeners_;   // a listener may change the list
        for (auto& l : copy) l();
    }

private:
    std::vector<std::function<void()>> listeners_;
};

class Button : public ComponentOf<Button>, public PointerHandler {
public:
    const char* TypeName() const override { return "Button"; }
    bool interactable = true;
    Graphic* targetGraphic = nullptr;   // null: the graphic on this object
    Color normalColor = Color::White();
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.6f, 0.6f, 0.6f, 0.6f};
    ButtonClickedEvent onClick;

    unsigned PointerEvents() const override { return Down | Up | Click | Exit; }
    void OnPointerDown(PointerEventData&) override;
    void OnPointerUp(PointerEventData&) override;
    void OnPointerExit(PointerEventData&) override;
    void OnPointerClick(PointerEventData&) override;
    // What a click does, without the pointer (scripts and tests).
    void Press();
    void Update() override;
    void RemapReferences(const CloneMap& map) override;

private:
    Graphic* Target() const;
    bool pressed_ = false;
};

}  // namespace engine
