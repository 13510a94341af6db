/*
 * Converts between world and screen coordinates by scaling about the camera centre, which sits at
 * the middle of the screen. The first camera to awake becomes the main one until it is destroyed.
 */
#include "engine/ui/Camera.h"

#include "engine/Application.h"
#include "engine/SceneObject.h"

namespace engine {

Camera* Camera::main = nullptr;

void Camera::Awake() {
    if (!main) main = this;
}
void Camera::OnDestroy() {
    if (main == this) main = nullptr;
}

Vector2 Camera::Center() const {
    if (!transform()) return {};
    Vector3 p = transform()->position();
    return {p.x, p.y};
}

float Camera::PixelsPerUnit() const {
    // The screen height spans twice orthographicSize: 1920 pixels at 9.6 give 100 per unit. The
    // size must not be zero.
    return float(Application::screenHeight()) / (2 * orthographicSize);
}

Vector2 Camera::WorldToScreenPoint(Vector2 world) const {
    float ppu = PixelsPerUnit();
    Vector2 c = Center();
    return {(world.x - c.x) * ppu + Application::screenWidth() * 0.5f,
            (world.y - c.y) * ppu + Application::screenHeight() * 0.5f};
}

Vector2 Camera::ScreenToWorldPoint(Vector2 screen) const {
    float ppu = PixelsPerUnit();
    Vector2 c = Center();
    return {(screen.x - Application::screenWidth() * 0.5f) / ppu + c.x,
            (screen.y - Application::screenHeight() * 0.5f) / ppu + c.y};
}

}  // namespace engine
