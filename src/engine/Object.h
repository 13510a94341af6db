#pragma once
// Base of every scene object and component: an instance id and a registry that weak handles
// resolve through. Main thread only.
#include <cstdint>
#include <string>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    // A copy is a new object: it gets an id of its own.
    Object(const Object&) : Object() {}
    Object& operator=(const Object&) = delete;

    uint64_t GetInstanceID() const { return id_; }
    // The live object with this id, or null once it is destroyed.
    static Object* Find(uint64_t id);
    static size_t LiveCount();

    // Takes the object out of the registry (handles resolve to null from now on).
    void Unregister();
    bool Registered() const { return registered_; }

private:
    uint64_t id_;
    bool registered_ = true;
};

// A weak reference: resolves to the object while it lives, to null after it is destroyed.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(T* p) : id_(p ? static_cast<const Object*>(p)->GetInstanceID() : 0), ptr_(p) {}
    T* Get() const {
        if (!id_) return nullptr;
        return Object::Find(id_) ? ptr_ : nullptr;
    }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Handle& o) const { return id_ == o.id_; }
    uint64_t id() const { return id_; }
    void Reset() { id_ = 0; ptr_ = nullptr; }

private:
    uint64_t id_ = 0;
    T* ptr_ = nullptr;
};

}  // namespace engine
