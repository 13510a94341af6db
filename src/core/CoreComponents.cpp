/*
 * Registers one factory for each core component under the name that templates use. A factory
 * builds the component, fills its settings from the template node or from defaults, and gives it
 * to the object.
 */
#include "core/CoreComponents.h"

#include "core/EventTriggerListener.h"
#include "core/FPS.h"
#include "core/Game.h"
#include "engine/Template.h"

void RegisterCoreComponents() {
    using engine::Template;
    using engine::TemplateNode;
    Template::RegisterComponent("Game", [](engine::SceneObject& o, const TemplateNode& n) -> engine::Component* {
        // ShowDebug is read before Awake runs, as a scene setting is.
        auto game = std::make_unique<Game>();
        game->ShowDebug = n.Bool("ShowDebug", true);
        return o.Attach(std::move(game));
    });
    Template::RegisterComponent("FPS", [](engine::SceneObject& o, const TemplateNode& n) -> engine::Component* {
        auto fps = std::make_unique<FPS>();
        // Both settings go in before Attach, because FPS::Start already works out its rectangles
        // from scale.
        fps->updateInterval = n.Float("updateInterval", 0.5f);
        fps->scale = n.Float("scale", 1.0f);
        return o.Attach(std::move(fps));
    });
    Template::RegisterComponent("EventTriggerListener", [](engine::SceneObject& o, const TemplateNode&) -> engine::Component* {
        return o.AddComponent<EventTriggerListener>();
    });
}
