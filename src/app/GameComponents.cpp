#include "app/GameComponents.h"

#include "app/StartUp.h"
#include "core/Common.h"
#include "core/CoreComponents.h"
#include "screens/ScreenRegistry.h"
#include "ui/UiComponents.h"

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterCoreComponents();
    RegisterUiComponents();
    RegisterScreenClasses();
    Common::startUpServices = &StartUpServices;
}
