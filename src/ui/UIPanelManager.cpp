/*
 * Keeps one logic object per panel type in panelDic and routes calls to it. Opening looks there
 * first, and otherwise goes from config record to logic class to an initialised object, which
 * enters the map only at the end. Destroying takes the object out of the map, disposes it and
 * parks it in retired_, which an end-of-frame hook empties. Without the config that Init fetches,
 * no new screen can be created.
 */
#include "ui/UIPanelManager.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "ui/ScreenClasses.h"

UIPanelManager::~UIPanelManager() {
    // The hook's lambda captures this, so it must not outlive the manager.
    if (hook_) engine::Engine::RemoveHook(hook_);
}

void UIPanelManager::Init() { panelConfigScript = &PanelConfigScriptObject::Instance(); }

void UIPanelManager::OpenPanel(PanelType type) {
    auto it = panelDic.find(type);
    if (it != panelDic.end()) {
        it->second->OpenPanel();
        return;
    }
    const PanelConfig* found = panelConfigScript ? panelConfigScript->GetPanelConfigByType(type) : nullptr;
    if (!found) {
        engine::Log::Error("the panel type is not exist" + EnumName(type));
        return;
    }
    PanelConfig record = *found;   // the screen's hooks may touch the asset
    const ScreenClass* cls = ScreenClasses::Find(record.LogicType);
    if (!cls || !cls->newLogic) {
        engine::Log::Error("the logicType is null or is not the subClass of baselogic");
        return;
    }
    std::unique_ptr<BaseLogic> logic = cls->newLogic();
    logic->Construct();
    logic->InitPanel(record);
    if (panelDic.count(type)) {
        // The screen's own opening hooks opened the same type again: the first one stays.
        logic->Dispose();
        Retire(std::move(logic));
        return;
    }
    panelDic.emplace(type, std::move(logic));
}

void UIPanelManager::ClosePanel(PanelType type) {
    // A run closes the top bar and the results whether or not they were ever opened: closing a
    // screen that is not there is nothing to report.
    auto it = panelDic.find(type);
    if (it == panelDic.end()) return;
    it->second->ClosePanel();
}

void UIPanelManager::DestroyPanel(PanelType type) {
    auto it = panelDic.find(type);
    if (it == panelDic.end()) {
        engine::Log::Info("the Panel type is not in dic" + EnumName(type));
        return;
    }
    // The entry leaves the map before Dispose runs, so code called from there finds the type gone
    // and cannot erase it a second time.
    std::unique_ptr<BaseLogic> logic = std::move(it->second);
    panelDic.erase(it);
    logic->Dispose();
    Retire(std::move(logic));
}

void UIPanelManager::RefreshLanguage() {
    for (auto& [type, logic] : panelDic) logic->ForeceRefresh();
}

void UIPanelManager::Dispose() {
    panelConfigScript = nullptr;
    // The loop runs over a local map, so a Dispose that opens or destroys panels cannot disturb
    // the iteration.
    auto all = std::move(panelDic);
    panelDic.clear();
    for (auto& [type, logic] : all) {
        logic->Dispose();
        Retire(std::move(logic));
    }
}

BaseLogic* UIPanelManager::GetLogic(PanelType type) const {
    auto it = panelDic.find(type);
    return it == panelDic.end() ? nullptr : it->second.get();
}

bool UIPanelManager::IsOpen(PanelType type) const {
    BaseLogic* logic = GetLogic(type);
    engine::SceneObject* obj = logic && logic->uiPanel ? logic->uiPanel->panelObj.Get() : nullptr;
    return obj && obj->activeSelf();
}

void UIPanelManager::Retire(std::unique_ptr<BaseLogic> logic) {
    if (!logic) return;
    retired_.push_back(std::move(logic));
    if (!hook_)
        hook_ = engine::Engine::AddHook(engine::Engine::Stage::EndOfFrame, [this](float) {
            // The list is moved out first: a screen retired by a destructor lands in retired_ for
            // a later run of the hook, not in the vector being destroyed. The screens are freed
            // when `dead` leaves scope.
            auto dead = std::move(retired_);
            retired_.clear();
        });
}
