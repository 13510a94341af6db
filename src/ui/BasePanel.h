#pragma once
// A screen's view: owns the screen's scene object (made from its template under a layer canvas)
// and its widgets, found by name through the template's PanelContainer. Concrete panels fetch
// their widgets in OnAwaken and call the base first in OnOpenPanel and last in ClosePanel.
// Widgets are kept as handles: a screen object destroyed elsewhere leaves them null, never
// dangling. Message listeners added through AddMessageListener go with the panel (on Dispose, or
// when it is deleted), so no message reaches a screen that is gone. Main thread only.
#include <functional>
#include <string>
#include <vector>

#include "core/MessageManager.h"
#include "engine/Object.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "ui/PanelConfig.h"
#include "ui/PanelContainer.h"

class BasePanel {
public:
    BasePanel() = default;
    virtual ~BasePanel();
    BasePanel(const BasePanel&) = delete;
    BasePanel& operator=(const BasePanel&) = delete;

    PanelType panelType = PanelType::None;
    PanelLayer panelLayer = PanelLayer::FirstLayer;
    PanelCloseType panelCloseType = PanelCloseType::Hide;
    engine::Handle<engine::SceneObject> panelObj;
    engine::Handle<engine::RectTransform> panelTrans;
    engine::Handle<PanelContainer> panelContainer;   // may be absent

    virtual void OnAwaken() {}
    virtual void Init() {}
    virtual void ForceRefresh();
    virtual void RefreshLanguage() {}
    // Shows the screen: active, centred, above the other screens of its layer; then
    // RefreshLanguage and RefreshPanel. Does nothing when the screen object is missing.
    virtual void OnOpenPanel();
    virtual void RefreshPanel() {}
    // Destroy: UIPanelManager.DestroyPanel (the panel is gone when this returns; touch nothing
    // after it). Hide: inactive and parked at Common::HidePos.
    virtual void ClosePanel();
    // Removes the panel's message listeners, deactivates the screen object, destroys it 0.2 s
    // later and forgets it.
    virtual void Dispose();

    // Copies the record, makes the screen object from its template, packs its container, then
    // OnAwaken and Init. A missing template logs "the panel is null: " + the member name.
    void InitPanel(const PanelConfig& record);
    void SendBtnClickMessage(PanelBtnType type);

protected:
    // MessageManager::AddListener, remembered so that the panel removes it when it goes.
    template <class T, class... A>
    void AddMessageListener(const std::string& name, T* self, void (T::*method)(A...)) {
        MessageManager::AddListener(name, self, method);
        listenerRemovals_.push_back([name, callBack = MessageManager::CallBack<A...>(self, method)] {
            if (MessageManager::HasListeners(name)) MessageManager::RemoveListener(name, callBack);
        });
    }
    void RemoveMessageListeners();

    // panelContainer->Get<T>(name), or null (logged) when the screen has no container.
    template <class T>
    T* Item(const std::string& name) const {
        PanelContainer* c = panelContainer.Get();
        if (!c) {
            NoContainer(name);
            return nullptr;
        }
        return c->Get<T>(name);
    }

private:
    void SetPanelLayer(const std::string& panelPath);
    void NoContainer(const std::string& name) const;
    std::vector<std::function<void()>> listenerRemovals_;
};
