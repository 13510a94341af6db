/*
 * Reads which template each tile, icon and effect pool is made from, and finds a pool's record by
 * its type. The first Instance() call loads the asset; Read fills configArr and effectArr through
 * one shared list reader, which checks each record with ReadRecord. Lookups search those two
 * vectors directly, so no index has to be rebuilt after Read.
 */
#include "ui/PoolConfigScriptObject.h"

#include <nlohmann/json.hpp>

#include "core/Singleton.h"
#include "engine/JsonDepth.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "ui/EnumNames.h"

using json = nlohmann::json;
using ui_detail::EnumEntry;

namespace {
constexpr EnumEntry<PoolType> kPoolTypes[] = {
    {PoolType::None, "None"}, {PoolType::Block, "Block"}, {PoolType::LongBlock, "LongBlock"},
    {PoolType::UIDiamond, "UIDiamond"}, {PoolType::UIGold, "UIGold"},
};
constexpr EnumEntry<EffectPoolType> kEffectTypes[] = {
    {EffectPoolType::None, "None"}, {EffectPoolType::BlockEffect, "BlockEffect"},
    {EffectPoolType::FingerEffect, "FingerEffect"},
};

// One record {typeKey: member, "templatePath": text}; false with `why` when damaged.
template <class E>
bool ReadRecord(const json& rec, const char* typeKey, E& type, std::string& path, std::string& why) {
    if (!rec.is_object()) {
        why = "must be an object";
        return false;
    }
    auto t = rec.find(typeKey);
    // Stays empty when the key is absent or its value is neither a text nor a whole number, which
    // the check below rejects. As a poolType, the number 3 becomes "3" and so gives UIDiamond.
    std::string text;
    if (t != rec.end() && t->is_string()) text = t->get<std::string>();
    else if (t != rec.end() && t->is_number_integer()) text = std::to_string(t->get<long long>());
    if (text.empty() || !TryParseEnum(text, type)) {
        why = std::string("\"") + typeKey + "\" is no member";
        return false;
    }
    auto p = rec.find("templatePath");
    if (p == rec.end() || !p->is_string() || p->get<std::string>().empty()) {
        why = "\"templatePath\" must be a text";
        return false;
    }
    path = p->get<std::string>();
    return true;
}

// R is the record struct and typeField the member that receives the enum, so one function fills
// both lists: PoolClassConfig through poolType, PoolEffectConfig through effectType.
template <class R, class E>
void ReadList(const json& doc, const char* listKey, const char* typeKey, std::vector<R>& out,
              E R::*typeField) {
    auto it = doc.find(listKey);
    // An absent list is no error: a text with only configArr loads and leaves effectArr empty.
    if (it == doc.end()) return;
    if (!it->is_array()) {
        engine::Log::Error(std::string("the pool config is damaged: ") + PoolConfigScriptObject::kPath + ": \"" +
                           listKey + "\" must be a list");
        // Only this list stays empty; the other is still read and Read returns true.
        return;
    }
    for (size_t i = 0; i < it->size(); ++i) {
        R r;
        std::string why;
        // A bad record costs only itself: with the second of three damaged, [1] is logged and the
        // other two are kept.
        if (!ReadRecord((*it)[i], typeKey, r.*typeField, r.templatePath, why)) {
            engine::Log::Error(std::string("the pool config record is damaged: ") + PoolConfigScriptObject::kPath + " " +
                               listKey + "[" + std::to_string(i) + "]: " + why);
            continue;
        }
        out.push_back(std::move(r));
    }
}
}  // namespace

std::string EnumName(PoolType v) { return ui_detail::NameOf<PoolType>(kPoolTypes, v); }
std::string EnumName(EffectPoolType v) { return ui_detail::NameOf<EffectPoolType>(kEffectTypes, v); }
bool TryParseEnum(std::string_view t, PoolType& out) { return ui_detail::Parse<PoolType>(kPoolTypes, t, out); }
bool TryParseEnum(std::string_view t, EffectPoolType& out) { return ui_detail::Parse<EffectPoolType>(kEffectTypes, t, out); }

PoolConfigScriptObject& PoolConfigScriptObject::Instance() {
    if (!instance) {
        // The instance exists before the file is read, so callers get an empty configuration on
        // failure rather than another load attempt on each call.
        instance = std::make_unique<PoolConfigScriptObject>();
        SingletonRegistry::Add([] { instance.reset(); });
        auto text = engine::Resources::LoadText(kPath);
        std::string error;
        if (!text)
            engine::Log::Error(std::string("the pool config is missing: ") + kPath);
        else if (!instance->Read(*text, &error))
            engine::Log::Error(std::string("the pool config is damaged: ") + kPath + ": " + error);
    }
    return *instance;
}

bool PoolConfigScriptObject::Read(const std::string& text, std::string* error) {
    configArr.clear();
    effectArr.clear();
    if (!engine::JsonDepthWithin(text, error)) return false;
    // The false argument turns exceptions off, so broken JSON comes back as a discarded value for
    // the check below.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        if (error) *error = "expected {\"configArr\": [...], \"effectArr\": [...]}";
        return false;
    }
    ReadList(doc, "configArr", "poolType", configArr, &PoolClassConfig::poolType);
    ReadList(doc, "effectArr", "effectType", effectArr, &PoolEffectConfig::effectType);
    return true;
}

// The pointer goes into configArr and is good only until Read refills it.
const PoolClassConfig* PoolConfigScriptObject::GetConfigByType(PoolType type) const {
    for (auto& c : configArr)
        if (c.poolType == type) return &c;
    return nullptr;
}

const PoolEffectConfig* PoolConfigScriptObject::GetConfigByType(EffectPoolType type) const {
    for (auto& c : effectArr)
        if (c.effectType == type) return &c;
    return nullptr;
}
