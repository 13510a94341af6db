#pragma once
// Templates: JSON documents that describe an object tree.
//   {"name": "TipPanel", "active": true, "layer": 5,
//    "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "pivot": [0.5, 0.5], "pos": [0, 0],
//             "size": [0, 0], "scale": [1, 1, 1], "rotation": 0, "z": 0},
//    "components": [{"type": "Image", "color": "#203040", ...}, ...],
//    "children": [ ...same shape... ]}
// "stretch": true in "rect" is short for anchors (0,0)-(1,1) with size 0.
// Component settings are read by the reader registered for the type. References to other
// objects of the same template are paths relative to the template root ("Box/Title"; "" is the
// root itself), resolved once the whole tree exists.
// Parsing builds a detached tree; nothing is put into the scene, so a template that fails
// leaves nothing half-built behind.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace engine {

class SceneObject;
class Component;
struct Sprite;

// One JSON object of a template (a component's settings, or an item of a list).
class TemplateNode {
public:
    bool Has(const char* key) const;
    std::string String(const char* key, const std::string& fallback = "") const;
    float Float(const char* key, float fallback = 0) const;
    int Int(const char* key, int fallback = 0) const;
    bool Bool(const char* key, bool fallback = false) const;
    Vector2 Vec2(const char* key, Vector2 fallback = {}) const;
    Vector3 Vec3(const char* key, Vector3 fallback = {}) const;
    Color ColorValue(const char* key, Color fallback = Color::White()) const;
    std::vector<TemplateNode> Objects(const char* key) const;   // an array of objects
    std::vector<std::string> Strings(const char* key) const;
    std::vector<Color> Colors(const char* key) const;
    // "Atlas/Common#btn" (a sprite of an atlas) or "Textures/bg" (a whole texture); null when
    // missing (logged, the template still loads).
    std::shared_ptr<Sprite> SpriteValue(const char* key) const;
    // Runs `then` with the object at the path of `key`, after the whole tree is built; a path
    // that leads nowhere is an error of the template.
    void Link(const char* key, std::function<void(SceneObject*)> then) const;
    [[noreturn]] void Fail(const std::string& what) const;   // an error at this place
    const std::string& place() const { return place_; }

    const void* json_ = nullptr;   // the parsed value (nlohmann::ordered_json)
    std::string place_;
    void* build_ = nullptr;
};

class Template {
public:
    using ComponentReader = std::function<Component*(SceneObject& owner, const TemplateNode& settings)>;
    // Makes a component type available to templates (engine types are built in).
    static void RegisterComponent(const std::string& type, ComponentReader reader);
    static bool HasComponent(const std::string& type);

    // The tree described by `text`, or null with `error` naming the file and the place.
    static std::unique_ptr<SceneObject> Parse(const std::string& text, const std::string& fileName,
                                              std::string* error);
};

}  // namespace engine
