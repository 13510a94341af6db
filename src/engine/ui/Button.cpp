/*
 * Pointer events set or clear a pressed flag, which Update turns into the graphic's tint, while
 * clicks go through Press to the listeners.
 */
#include "engine/ui/Button.h"

#include "engine/SceneObject.h"

namespace engine {

Graphic* Button::Target() const {
    return targetGraphic ? targetGraphic : (gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr);
}

void Button::OnPointerDown(PointerEventData&) { pressed_ = interactable; }
void Button::OnPointerUp(PointerEventData&) { pressed_ = false; }
void Button::OnPointerExit(PointerEventData&) { pressed_ = false; }

void Button::OnPointerClick(PointerEventData&) { Press(); }

void Button::Press() {
    if (!interactable || !isActiveAndEnabled()) return;
    onClick.Invoke();
}

void Button::Update() {
    // Rewritten on every update, so a tint set elsewhere doesn't last; the disabled colour wins
    // over the pressed one.
    if (Graphic* g = Target()) g->tint = !interactable ? disabledColor : (pressed_ ? pressedColor : normalColor);
}

void Button::RemapReferences(const CloneMap& map) { targetGraphic = map.Map(targetGraphic); }

}  // namespace engine
