/*
 * Registers a template builder that adds a PanelContainer to an object and fills its list from the
 * node's "items". Names are stored at once; the object references are set by link callbacks, which
 * resolve their path's target through ItemOf.
 */
#include "ui/UiComponents.h"

#include <string>

#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "ui/PanelContainer.h"

using namespace engine;

namespace {
// The item an entry stores: the named component of the object, or the object itself.
Object* ItemOf(SceneObject* obj, const std::string& component) {
    if (component.empty() || component == "SceneObject" || component == "GameObject") return obj;
    if (component == "RectTransform" || component == "Transform") return obj->transform();
    // The first component with a matching type name wins; null tells the caller there is none.
    for (auto& c : obj->components())
        if (c->TypeName() == component) return c.get();
    return nullptr;
}
}  // namespace

void RegisterUiComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    Template::RegisterComponent("PanelContainer", [](SceneObject& o, const TemplateNode& n) -> Component* {
        auto* pc = o.AddComponent<PanelContainer>();
        // The link callback below holds this handle and not the raw pointer, so a container
        // destroyed before it runs is skipped.
        Handle<PanelContainer> h(pc);
        auto items = n.Objects("items");
        // Sized before any link is made, as the callbacks address their entry by index.
        pc->configArr.resize(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            const TemplateNode& item = items[i];
            pc->configArr[i].itemName = item.String("name");
            if (pc->configArr[i].itemName.empty()) item.Fail("an item needs a \"name\"");
            if (!item.Has("path")) item.Fail("an item needs a \"path\" (\"\" for the container's own object)");
            std::string component = item.String("component");
            item.Link("path", [h, i, component, item](SceneObject* target) {
                PanelContainer* c = h.Get();
                if (!c) return;
                Object* obj = ItemOf(target, component);
                if (!obj) item.Fail("no " + component + " on \"" + target->name() + "\"");
                c->configArr[i].itemObj = Handle<Object>(obj);
            });
        }
        return pc;
    });
}
