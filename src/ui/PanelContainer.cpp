/*
 * Indexes a template's named items, hands them out by name and remaps their handles for a clone.
 * PackDic must run before lookups, which read only objDic.
 */
#include "ui/PanelContainer.h"

#include <cxxabi.h>
#include <cstdlib>

#include "core/StringFormat.h"
#include "engine/Log.h"

using namespace engine;

void PanelContainer::PackDic() {
    objDic.clear();
    for (auto& c : configArr) {
        if (objDic.count(c.itemName)) {
            Log::Error("the itemName is already Exist->" + c.itemName);
            continue;
        }
        objDic.emplace(c.itemName, c.itemObj);
    }
}

Object* PanelContainer::Lookup(const std::string& name) const {
    auto it = objDic.find(name);
    Object* obj = it == objDic.end() ? nullptr : it->second.Get();
    if (!obj) Log::Error("the obj is not in dic ->" + name);
    return obj;
}

// __cxa_demangle allocates its result, so it is freed here; when it fails, the raw type name is
// logged.
void PanelContainer::WrongType(const std::string& name, const std::type_info& wanted) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(wanted.name(), nullptr, nullptr, &status);
    std::string type = status == 0 && demangled ? demangled : wanted.name();
    std::free(demangled);
    // The engine's types read as the engine names them ("Text", "SceneObject").
    if (type.rfind("engine::", 0) == 0) type = type.substr(8);
    Log::Error(Format("the objName :{0} is not the type-> :{1}", name, type));
}

// configArr and objDic hold separate handles, so both are mapped; otherwise one would still refer
// to the old objects.
void PanelContainer::RemapReferences(const CloneMap& map) {
    for (auto& c : configArr) c.itemObj = Handle<Object>(map.Map(c.itemObj.Get()));
    for (auto& [name, h] : objDic) h = Handle<Object>(map.Map(h.Get()));
}
