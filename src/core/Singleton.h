#pragma once
// Lazily created services. The instance is stored before Init runs, so code inside Init that
// reaches Instance again gets the same (partly initialised) object. Main thread only.
#include <memory>
#include <vector>

#include "engine/GlobalResets.h"

// Every singleton that was created, so a test host can start the next case from nothing.
class SingletonRegistry {
public:
    static void Add(void (*reset)()) { Resets().push_back(reset); }
    // Forgets every instance, newest first.
    static void ResetAll() {
        auto list = std::move(Resets());
        Resets().clear();
        for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
    }

private:
    static std::vector<void (*)()>& Resets() {
        static std::vector<void (*)()> resets;
        // Shutting the game down forgets them all.
        static const engine::GlobalReset registered{engine::ResetStage::Singletons, &ResetAll};
        return resets;
    }
};

template <class T>
class Singleton {
public:
    virtual ~Singleton() = default;

    static T& Instance() {
        if (!instance_) {
            instance_.reset(new T());
            SingletonRegistry::Add([] { instance_.reset(); });
            instance_->Init();
        }
        return *instance_;
    }
    static bool Exists() { return instance_ != nullptr; }

    void StartUp() {}
    // Forgets the instance; the next Instance creates a new one. Tests use it between cases.
    virtual void Release() { instance_.reset(); }
    static void ReleaseInstance() { instance_.reset(); }
    virtual void Init() {}
    virtual void Dispose() = 0;

protected:
    Singleton() = default;

private:
    static inline std::unique_ptr<T> instance_;
};
