#pragma once
// Templates: JSON documents that describe an object tree (names, rect transforms, components
// with their settings). Parsing builds a detached tree; Instantiate copies it into the scene.
#include <functional>
#include <memory>
#include <string>

namespace engine {

class SceneObject;

class Template {
public:
    // The tree described by `text`, or null with `error` naming the file and the place.
    static std::unique_ptr<SceneObject> Parse(const std::string& text, const std::string& fileName,
                                              std::string* error);
};

}  // namespace engine
