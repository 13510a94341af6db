#pragma once
// The orthographic UI camera: maps world units to screen pixels. One world unit is 100 canvas
// units on the 9:16 reference screen (orthographic size 9.6 = half the height in world units).
#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class Camera : public ComponentOf<Camera> {
public:
    const char* TypeName() const override { return "Camera"; }
    float orthographicSize = 9.6f;
    Color backgroundColor{0.02f, 0.02f, 0.05f, 1};

    // Screen pixels with origin lower-left, y up.
    Vector2 WorldToScreenPoint(Vector2 world) const;
    Vector2 ScreenToWorldPoint(Vector2 screen) const;
    // Pixels per world unit.
    float PixelsPerUnit() const;
    Vector2 Center() const;

    static Camera* main;   // the camera the game draws with (the UI camera)
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace engine
