#pragma once
// A layer canvas with screen-size scaling: it sizes its own rectangle to the screen in canvas
// units and places itself in front of the camera, so children lay out against it.
// Canvases draw in sortingOrder; inside a canvas, children draw in sibling order.
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Camera;

class Canvas : public ComponentOf<Canvas> {
public:
    const char* TypeName() const override { return "Canvas"; }
    int sortingOrder = 0;
    // Screen-size scaler.
    Vector2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0;   // 0 match width, 1 match height
    // Pixels per canvas unit, from the last layout.
    float scaleFactor() const { return scaleFactor_; }
    Camera* worldCamera = nullptr;   // null: Camera::main

    // Fits the canvas to the screen; run every frame before update and draw.
    void Layout();
    void Awake() override { Layout(); }
    void OnEnable() override;
    void OnDisable() override;
    void RemapReferences(const class CloneMap& map) override;

    // Enabled canvases in draw order (sortingOrder, then the order they were enabled in).
    static const std::vector<Canvas*>& Active();

private:
    float scaleFactor_ = 1;
};

}  // namespace engine
