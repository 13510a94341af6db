#pragma once
// Base of everything the UI draws: a colour, and whether the pointer can hit it.
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Graphic : public Component {
public:
    Color color = Color::White();
    // Multiplies the colour when drawn; buttons tint their target graphic through it.
    Color tint = Color::White();
    bool raycastTarget = true;
    Color DrawColor() const { return color * tint; }
    // Whether a screen point (pixels, origin lower-left) falls on this graphic's rectangle.
    virtual bool Raycast(Vector2 screenPoint) const;

protected:
    Graphic() = default;
    Graphic(const Graphic&) = default;
};

}  // namespace engine
