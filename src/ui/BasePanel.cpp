/*
 * Builds, shows, hides and disposes of a screen's scene object. InitPanel has to come first, since
 * opening, hiding and disposing all work on the object it creates and skip that work when the
 * handle is empty. Closing either parks the object for the next opening or hands the whole panel
 * to UIPanelManager.
 */
#include "ui/BasePanel.h"

#include "core/Common.h"
#include "core/GameTools.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "ui/EventCallBack.h"
#include "ui/UIPanelManager.h"

using namespace engine;

BasePanel::~BasePanel() { RemoveMessageListeners(); }

void BasePanel::RemoveMessageListeners() {
    // Moving the list out leaves it empty, so the destructor's call after Dispose removes nothing
    // twice.
    auto removals = std::move(listenerRemovals_);
    listenerRemovals_.clear();
    for (auto& remove : removals) remove();
}

void BasePanel::InitPanel(const PanelConfig& record) {
    panelType = record.panelType;
    panelLayer = record.panelLayer;
    panelCloseType = record.panelCloseType;
    SetPanelLayer(record.panelPath);
    SceneObject* obj = panelObj.Get();
    if (!obj) {
        Log::Error("the panel is null: " + EnumName(panelType));
        // Without a scene object the hooks below do not run, so OnAwaken and Init can count on
        // panelObj and panelTrans.
        return;
    }
    panelTrans = obj->transform();
    PanelContainer* container = obj->GetComponent<PanelContainer>();
    panelContainer = container;
    // Must precede OnAwaken, where concrete panels look up their widgets by name.
    if (container) container->PackDic();
    OnAwaken();
    Init();
}

void BasePanel::SetPanelLayer(const std::string& panelPath) {
    SceneObject* layer = nullptr;
    switch (panelLayer) {
        case PanelLayer::FirstLayer: layer = Common::FirstLayerObj(); break;
        case PanelLayer::SeondLayer: layer = Common::SecondLayerObj(); break;
        case PanelLayer::ThirdLayer: layer = Common::ThirdLayerObj(); break;
        // Any other layer leaves panelObj empty, which InitPanel then logs as a null panel.
        default: return;
    }
    panelObj = GameTools::ResourceLoadPanel(panelPath, layer);
}

void BasePanel::ForceRefresh() { RefreshLanguage(); }

void BasePanel::OnOpenPanel() {
    SceneObject* obj = panelObj.Get();
    if (!obj) return;
    obj->SetActive(true);
    obj->transform()->SetLocalPosition({0, 0, 0});
    obj->SetAsLastSibling();
    RefreshLanguage();
    RefreshPanel();
}

void BasePanel::ClosePanel() {
    if (panelCloseType == PanelCloseType::Destroy) {
        UIPanelManager::Instance().DestroyPanel(panelType);
        return;
    }
    if (SceneObject* obj = panelObj.Get()) {
        obj->SetActive(false);
        obj->transform()->SetLocalPosition(Common::HidePos);
    }
}

void BasePanel::Dispose() {
    RemoveMessageListeners();
    if (SceneObject* obj = panelObj.Get()) {
        // Hidden at once, because the object itself lives on for another 0.2 s.
        obj->SetActive(false);
        engine::Destroy(obj, 0.2f);
    }
    // Dropping the handles now makes a later open or hide do nothing, even while the object still
    // awaits destruction.
    panelObj.Reset();
    panelTrans.Reset();
}

void BasePanel::SendBtnClickMessage(PanelBtnType type) { EventCallBack::Instance().OnHandleBtnClick(type); }

void BasePanel::NoContainer(const std::string& name) const {
    Log::Error("the panel has no PanelContainer: " + EnumName(panelType) + " (looking for " + name + ")");
}
