#include "app/GameComponents.h"

#include "core/CoreComponents.h"

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterCoreComponents();
}
