#pragma once
// A sprite (or a plain colour) drawn into the rectangle: simple, nine-sliced or filled.
#include <memory>

#include "engine/Texture.h"
#include "engine/ui/Graphic.h"

namespace engine {

class Image : public ComponentOf<Image, Graphic> {
public:
    enum class Type { Simple, Sliced, Filled };
    enum class FillMethod { Horizontal, Vertical, Radial360 };
    const char* TypeName() const override { return "Image"; }

    std::shared_ptr<Sprite> sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;        // Horizontal: 0 left, 1 right; Vertical: 0 bottom, 1 top; Radial: 0 bottom, 1 right, 2 top, 3 left
    float fillAmount = 1;      // 0..1
    bool fillClockwise = true;
    bool preserveAspect = false;
    float pixelsPerUnit = 1;   // sliced borders: sprite pixels per canvas unit

    void SetNativeSize();
    void Draw(DrawContext& ctx) override;
};

class RawImage : public ComponentOf<RawImage, Graphic> {
public:
    const char* TypeName() const override { return "RawImage"; }
    std::shared_ptr<Texture> texture;
    Rect uvRect{0, 0, 1, 1};
    void Draw(DrawContext& ctx) override;
};

// Multiplies the alpha of everything below it; can stop pointer hits below it.
class CanvasGroup : public ComponentOf<CanvasGroup> {
public:
    const char* TypeName() const override { return "CanvasGroup"; }
    float alpha = 1;
    bool blocksRaycasts = true;
    bool interactable = true;
};

// Clips the children to this object's rectangle (axis-aligned on screen).
class Mask : public ComponentOf<Mask> {
public:
    const char* TypeName() const override { return "Mask"; }
    bool showMaskGraphic = true;
};

}  // namespace engine
