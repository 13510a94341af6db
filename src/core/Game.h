#pragma once
// The start-up component on the root "Game": the only component the engine starts itself.
// A second copy of the root (a second load of the start-up scene) destroys itself at once.
#include "engine/SceneObject.h"

class Game : public engine::ComponentOf<Game> {
public:
    const char* TypeName() const override { return "Game"; }
    static bool InitState;
    bool ShowDebug = true;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    bool owner_ = false;   // this copy ran start-up
};
