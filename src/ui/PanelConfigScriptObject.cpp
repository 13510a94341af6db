/*
 * Reads the screen configuration asset into records and finds them by screen type. The first
 * Instance() call loads the text, Read checks it record by record into panelArr, and OnEnable then
 * indexes those records in panelDic, where lookups search. Read alone therefore changes no lookup
 * result; OnEnable has to follow it.
 */
#include "ui/PanelConfigScriptObject.h"

#include <nlohmann/json.hpp>

#include "core/Singleton.h"
#include "engine/JsonDepth.h"
#include "engine/Log.h"
#include "engine/Resources.h"

using json = nlohmann::json;

namespace {
// An absent or null field passes when it is optional and leaves out untouched, so the record's
// default stands. Numbers go through the same parser as names: 5 becomes "5", which gives
// TipPanel, while 2.5 or true leaves the text empty and fails.
template <class E>
bool ReadEnum(const json& rec, const char* key, E& out, bool required, std::string& why) {
    auto it = rec.find(key);
    if (it == rec.end() || it->is_null()) {
        if (required) why = std::string("\"") + key + "\" is missing";
        return !required;
    }
    std::string text;
    if (it->is_string()) text = it->get<std::string>();
    else if (it->is_number_integer()) text = std::to_string(it->get<long long>());
    if (text.empty() || !TryParseEnum(text, out)) {
        why = std::string("\"") + key + "\" is no member: " + it->dump();
        return false;
    }
    return true;
}

bool ReadText(const json& rec, const char* key, std::string& out, std::string& why) {
    auto it = rec.find(key);
    if (it == rec.end() || !it->is_string() || it->get<std::string>().empty()) {
        why = std::string("\"") + key + "\" must be a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}
}  // namespace

PanelConfigScriptObject& PanelConfigScriptObject::Instance() {
    if (!instance) {
        // Set before loading, so a missing or damaged file still leaves an empty instance, and
        // later calls don't try the file again until the registered callback has reset it.
        instance = std::make_unique<PanelConfigScriptObject>();
        SingletonRegistry::Add([] { instance.reset(); });
        auto text = engine::Resources::LoadText(kPath);
        std::string error;
        if (!text)
            engine::Log::Error(std::string("the panel config is missing: ") + kPath);
        else if (!instance->Read(*text, &error))
            engine::Log::Error(std::string("the panel config is damaged: ") + kPath + ": " + error);
        instance->OnEnable();
    }
    return *instance;
}

bool PanelConfigScriptObject::Read(const std::string& text, std::string* error) {
    // Cleared first, so a text that fails leaves no records of an earlier one.
    panelArr.clear();
    if (!engine::JsonDepthWithin(text, error)) return false;
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("panelArr") || !doc["panelArr"].is_array()) {
        if (error) *error = "expected {\"panelArr\": [...]}";
        return false;
    }
    const json& arr = doc["panelArr"];
    for (size_t i = 0; i < arr.size(); ++i) {
        const json& rec = arr[i];
        PanelConfig c;
        std::string why;
        // The chain stops at the first bad field, so why names that one; it stays empty only when
        // the record is no object.
        bool ok = rec.is_object() && ReadEnum(rec, "panelType", c.panelType, true, why) &&
                  ReadEnum(rec, "panelLayer", c.panelLayer, false, why) &&
                  ReadEnum(rec, "panelCloseType", c.panelCloseType, false, why) &&
                  ReadText(rec, "LogicType", c.LogicType, why) && ReadText(rec, "panelPath", c.panelPath, why);
        if (!ok) {
            if (why.empty()) why = "must be an object";
            engine::Log::Error(std::string("the panel config record is damaged: ") + kPath + " panelArr[" +
                               std::to_string(i) + "]: " + why);
            continue;
        }
        panelArr.push_back(std::move(c));
    }
    return true;
}

void PanelConfigScriptObject::OnEnable() {
    panelDic.clear();
    for (auto& c : panelArr) panelDic[c.panelType] = c;
}

// The pointer goes into panelDic and is good until OnEnable rebuilds it or the instance is reset.
const PanelConfig* PanelConfigScriptObject::GetPanelConfigByType(PanelType type) const {
    auto it = panelDic.find(type);
    if (it == panelDic.end()) {
        engine::Log::Error("the config is not in dic: " + EnumName(type));
        return nullptr;
    }
    return &it->second;
}
