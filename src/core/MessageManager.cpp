/*
 * Owns the single table of message names and the two bookkeeping steps the header's templates
 * call: whether a listener may join a name, and when an emptied name is dropped.
 */
#include "core/MessageManager.h"

#include "engine/GlobalResets.h"

#include "engine/Log.h"

// Built on the first call, so start-up code in another source file can use it whatever the
// initialisation order.
std::map<std::string, MessageManager::Entry>& MessageManager::messageDic() {
    static std::map<std::string, Entry> dic;
    return dic;
}

bool MessageManager::OnAddListener(const std::string& name, const std::type_info& type) {
    auto& dic = messageDic();
    auto it = dic.find(name);
    if (it == dic.end()) {
        dic.emplace(name, Entry{});
        return true;
    }
    const Entry& e = it->second;
    // The type binds only while callbacks are stored; an entry without them accepts a new payload
    // type.
    if (e.list && !e.list->empty() && e.type != std::type_index(type)) {
        LogError("the messageName is exist: " + name);
        return false;
    }
    return true;
}

void MessageManager::OnRemoveCallBack(const std::string& name) {
    auto& dic = messageDic();
    auto it = dic.find(name);
    if (it != dic.end() && (!it->second.list || it->second.list->empty())) dic.erase(it);
}

void MessageManager::LogError(const std::string& text) { engine::Log::Error(text); }

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::Handlers, [] { MessageManager::ClearAllMessage(); }};
}  // namespace
