/*
 * Maps a text name to a list of callbacks and calls them in the order they were added. Adding,
 * removing and broadcasting look the name up in one static table and compare the stored list's
 * type with the one they are about to cast to. Adding and removing build a new list and swap it
 * into the entry, which lets a running broadcast go on with the one it holds.
 */
#pragma once
// The named message bus. The payload types of a name are fixed by its first listener; every
// misuse is logged (never thrown) with the game's fixed texts. Main thread only.
// Broadcasts see the listener list as it was when they began (lists are copy-on-write).
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "core/Delegate.h"

namespace message_detail {
// A string literal payload is a text payload.
template <class T>
using Payload = std::conditional_t<std::is_convertible_v<T, const char*> && !std::is_same_v<std::decay_t<T>, std::nullptr_t>,
                                   std::string, std::decay_t<T>>;
}

class MessageManager {
public:
    template <class... A>
    using CallBack = Delegate<A...>;

    // OnAddListener has to come first: it creates the entry or refuses a clashing payload type. A
    // callback added twice is stored twice and called twice.
    template <class... A>
    static void AddListener(const std::string& name, CallBack<A...> callBack) {
        static_assert(sizeof...(A) <= 3, "messages carry at most three values");
        if (!OnAddListener(name, typeid(List<A...>))) return;
        Entry& e = messageDic()[name];
        auto next = std::make_shared<List<A...>>();
        // The type test is what permits the static_cast; if it fails, the new list starts empty.
        if (e.list && e.type == std::type_index(typeid(List<A...>)))
            next->items = static_cast<const List<A...>&>(*e.list).items;
        next->items.push_back(std::move(callBack));
        e.type = typeid(List<A...>);
        e.list = std::move(next);
    }
    // A comes from the method's exact parameter types, and these must equal the decayed types a
    // broadcast builds. A method taking int hears a broadcast of 5, but one taking const
    // std::string& does not match a broadcast text.
    template <class T, class... A>
    static void AddListener(const std::string& name, T* target, void (T::*method)(A...)) {
        AddListener<A...>(name, CallBack<A...>(target, method));
    }

    template <class... P>
    static void BroadMessage(const std::string& name, P&&... payload) {
        Broadcast<message_detail::Payload<P>...>(name, std::forward<P>(payload)...);
    }

    template <class... A>
    static void RemoveListener(const std::string& name, CallBack<A...> callBack) {
        auto& dic = messageDic();
        auto it = dic.find(name);
        if (it == dic.end()) {
            if constexpr (sizeof...(A) <= 1) LogError("the message name is not exist: " + name);
            else if constexpr (sizeof...(A) == 2) LogError("the message name is not exist " + name);
            return;
        }
        Entry& e = it->second;
        if (e.list && e.type == std::type_index(typeid(List<A...>))) {
            // Edits a copy, since a broadcast may be walking the old list. The search runs from
            // the back, so of equal callbacks the last added goes, and only that one.
            auto next = std::make_shared<List<A...>>(static_cast<const List<A...>&>(*e.list));
            auto& items = next->items;
            for (auto i = items.size(); i-- > 0;)
                if (items[i] == callBack) {
                    items.erase(items.begin() + std::ptrdiff_t(i));
                    break;
                }
            e.list = std::move(next);
        }
        // This may erase the entry that e refers to, so e must not be used after it.
        OnRemoveCallBack(name);
    }
    template <class T, class... A>
    static void RemoveListener(const std::string& name, T* target, void (T::*method)(A...)) {
        RemoveListener<A...>(name, CallBack<A...>(target, method));
    }

    static void ClearAllMessage() { messageDic().clear(); }
    // The name alone is enough to ask for: AddListener fills an entry right after creating it, and
    // removing the last callback erases it.
    static bool HasListeners(const std::string& name) { return IsExist(name); }

private:
    // Lets one table hold lists of different payload types and ask whether they are empty without
    // knowing those types.
    struct ListBase {
        virtual ~ListBase() = default;
        virtual bool empty() const = 0;
    };
    template <class... A>
    struct List : ListBase {
        std::vector<CallBack<A...>> items;
        bool empty() const override { return items.empty(); }
    };
    struct Entry {
        std::type_index type = typeid(void);
        std::shared_ptr<const ListBase> list;   // null: no callback stored
    };

    template <class... A, class... P>
    static void Broadcast(const std::string& name, P&&... payload) {
        auto& dic = messageDic();
        auto it = dic.find(name);
        if (it == dic.end()) {
            LogError("the message name is not exist: " + name);
            return;
        }
        const Entry& e = it->second;
        if (!e.list || e.list->empty() || e.type != std::type_index(typeid(List<A...>))) {
            LogError("the call Back is null, the callBack type is not same: " + name);
            return;
        }
        std::shared_ptr<const ListBase> hold = e.list;   // listeners added meanwhile wait
        // Each callback gets values newly built from payload, which is not moved from, so one
        // listener cannot use it up for the next.
        for (const auto& cb : static_cast<const List<A...>&>(*hold).items) cb(A(payload)...);
    }

    static bool IsExist(const std::string& name) { return messageDic().count(name) != 0; }
    static bool OnAddListener(const std::string& name, const std::type_info& type);
    static void OnRemoveCallBack(const std::string& name);
    static void LogError(const std::string& text);
    static std::map<std::string, Entry>& messageDic();
};
