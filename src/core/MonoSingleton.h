#pragma once
// Services that must be scene components: found in the scene when placed there, otherwise
// created on a scene object named after the class.
#include <cxxabi.h>
#include <cstdlib>
#include <mutex>
#include <string>
#include <typeinfo>

#include "engine/Object.h"
#include "engine/Scene.h"

namespace mono_detail {
template <class T>
std::string ClassName() {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(T).name();
    std::free(name);
    return out;
}
}  // namespace mono_detail

template <class T>
class MonoSingleton : public engine::ComponentOf<T> {
public:
    static T* Instance() {
        std::lock_guard<std::mutex> lock(lockObj());
        T* current = instance_.Get();
        if (!current) {
            current = engine::Scene::Get().FindObjectOfType<T>();
            if (current) instance_ = current;
        }
        if (!current) {
            engine::SceneObject* obj = engine::SceneObject::Create(mono_detail::ClassName<T>());
            // Awake of the new component stores it (see below); Create already woke the object.
            current = obj->AddComponent<T>();
            instance_ = current;
        }
        return current;
    }
    static bool Exists() { return instance_.Get() != nullptr; }
    void Startup() {}
    virtual void Init() {}

    void Awake() override {
        if (!instance_.Get()) instance_ = static_cast<T*>(this);
        Init();
    }

private:
    static std::mutex& lockObj() {
        static std::mutex m;
        return m;
    }
    static inline engine::Handle<T> instance_;
};
