// Feeds arbitrary bytes to the template reader: it must answer with a tree or an error, never
// crash, and leave no object behind when it fails.
#include <cstdint>
#include <string>

#include "app/GameComponents.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        engine::Log::SetConsoleEnabled(false);
        RegisterGameComponents();
        return true;
    }();
    (void)once;
    size_t before = engine::Object::LiveCount();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    {
        auto tree = engine::Template::Parse(text, "fuzz.json", &error);
        if (!tree && error.empty()) __builtin_trap();   // a failure must say why
    }
    if (engine::Object::LiveCount() != before) __builtin_trap();
    return 0;
}
