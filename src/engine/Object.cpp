/*
 * Gives each object an id and keeps the id-to-object map that Find, and through it Handle, looks
 * in.
 */
#include "engine/Object.h"

#include <unordered_map>

namespace engine {
namespace {
std::unordered_map<uint64_t, Object*>& Registry() {
    static std::unordered_map<uint64_t, Object*> registry(4096);
    return registry;
}
// Starts at 1 because 0 marks an empty Handle.
uint64_t g_nextId = 1;
}  // namespace

Object::Object() : id_(g_nextId++) { Registry().emplace(id_, this); }
Object::~Object() { Unregister(); }

void Object::Unregister() {
    // Lets the destructor run after an explicit Unregister.
    if (!registered_) return;
    registered_ = false;
    Registry().erase(id_);
}

Object* Object::Find(uint64_t id) {
    auto& r = Registry();
    auto it = r.find(id);
    return it == r.end() ? nullptr : it->second;
}

size_t Object::LiveCount() { return Registry().size(); }

}  // namespace engine
