#pragma once
// The named children of a screen (or item) template, so screens find their widgets by name and
// never by scene path. In a template:
//   {"type": "PanelContainer", "items": [{"name": "Tip", "path": "TipMask/Tip", "component": "Text"},
//                                        {"name": "TipMask", "path": "TipMask", "component": "RectTransform"},
//                                        {"name": "Close", "path": "Box/Close"}]}
// "path" is relative to the template root ("" is the root); "component" names
// the component stored as the item (none: the scene object itself). Get<T> hands an item out
// only as the type it was stored as. Main thread only.
#include <map>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/SceneObject.h"

struct ContainerConfig {
    std::string itemName;
    engine::Handle<engine::Object> itemObj;   // a scene object or a component
};

class PanelContainer : public engine::ComponentOf<PanelContainer> {
public:
    const char* TypeName() const override { return "PanelContainer"; }

    std::vector<ContainerConfig> configArr;
    std::map<std::string, engine::Handle<engine::Object>> objDic;

    // Builds objDic from configArr; a repeated name logs "the itemName is already Exist->" + name
    // and the first stays.
    void PackDic();

    // The item as a T, or null (logged: not in the dic / destroyed, or not a T).
    template <class T>
    T* Get(const std::string& name) const {
        engine::Object* obj = Lookup(name);
        if (!obj) return nullptr;
        if (T* t = dynamic_cast<T*>(obj)) return t;
        WrongType(name, typeid(T));
        return nullptr;
    }

    void RemapReferences(const engine::CloneMap& map) override;

private:
    engine::Object* Lookup(const std::string& name) const;
    static void WrongType(const std::string& name, const std::type_info& wanted);
};
