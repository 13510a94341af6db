#pragma once
// A scroll rectangle: drag the content inside a viewport, with inertia and elastic edges.
// Positions in the viewport's canvas units; value-changed listeners get the normalised position.
#include <functional>
#include <vector>

#include "engine/RectTransform.h"
#include "engine/ui/EventSystem.h"

namespace engine {

class ScrollRect : public ComponentOf<ScrollRect>, public PointerHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };
    const char* TypeName() const override { return "ScrollRect"; }

    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;   // null: this object's rectangle
    bool horizontal = false;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;             // seconds to spring back
    bool inertia = true;
    float decelerationRate = 0.135f;     // velocity kept after one second
    Vector2 velocity;
    std::vector<std::function<void(Vector2)>> onValueChanged;

    unsigned PointerEvents() const override { return BeginDrag | Drag | EndDrag | Down; }
    void OnPointerDown(PointerEventData&) override;
    void OnBeginDrag(PointerEventData&) override;
    void OnDrag(PointerEventData&) override;
    void OnEndDrag(PointerEventData&) override;
    void LateUpdate() override;
    void RemapReferences(const CloneMap& map) override;

    bool dragging() const { return dragging_; }
    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float v);
    void StopMovement() { velocity = {}; }
    // Moves the content by hand (and tells the listeners), as a drag would.
    void SetContentAnchoredPosition(Vector2 p);

private:
    RectTransform* View() const { return viewport ? viewport : transform(); }
    void ContentBounds(Vector2& mn, Vector2& mx) const;   // in the viewport's local space, padded to the view
    Vector2 CalculateOffset(Vector2 delta) const;
    Vector2 LocalCursor(const PointerEventData& d) const;
    void Notify();

    bool dragging_ = false;
    Vector2 pointerStart_, contentStart_, prevPosition_;
    bool hasPrev_ = false;
};

}  // namespace engine
