#include "engine/Template.h"

#include "engine/SceneObject.h"

namespace engine {

std::unique_ptr<SceneObject> Template::Parse(const std::string&, const std::string& fileName, std::string* error) {
    if (error) *error = fileName + ": templates are not readable yet";
    return nullptr;
}

}  // namespace engine
