/*
 * Registers the component and screen classes that templates name, once per process, and hands
 * Common the functions that start and pause the services, so core code can call them without
 * including app headers.
 */
#include "app/GameComponents.h"

#include "app/StartUp.h"
#include "core/Common.h"
#include "core/CoreComponents.h"
#include "engine/Template.h"
#include "screens/ScreenRegistry.h"
#include "services/ADManager.h"
#include "ui/UiComponents.h"

void RegisterGameComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterCoreComponents();
    RegisterUiComponents();
    RegisterScreenClasses();
    engine::Template::RegisterComponent("ADManager", [](engine::SceneObject& o, const engine::TemplateNode&) -> engine::Component* {
        return o.AddComponent<ADManager>();
    });
    Common::startUpServices = &StartUpServices;
    Common::pauseServices = &PauseServices;
}
