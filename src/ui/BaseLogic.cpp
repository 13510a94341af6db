#include "ui/BaseLogic.h"

#include "engine/Log.h"
#include "ui/EventCallBack.h"
#include "ui/ScreenClasses.h"

BaseLogic::~BaseLogic() = default;

void BaseLogic::Construct() {
    RegisterLogicModle();
    OnAwaken();
}

void BaseLogic::RegisterLogicModle() {
    SetLogicBtnType();
    EventCallBack::Instance().RegisterEventCallBack(btnType, EventCallBack::OnHandleClick(this, &BaseLogic::OnHandleCallBack));
}

void BaseLogic::InitPanel(const PanelConfig& record) {
    panelLayer = record.panelLayer;
    std::string name = EnumName(record.panelType);
    const ScreenClass* cls = ScreenClasses::Find(name);
    if (!cls || !cls->newPanel) {
        engine::Log::Error("the panelType is null or the panelType is subClass of BasePanel: " + name);
        return;
    }
    uiPanel = cls->newPanel();
    uiPanel->InitPanel(record);
    RegisterPanel();
    OpenPanel();
}

void BaseLogic::ForeceRefresh() {
    if (uiPanel) uiPanel->ForceRefresh();
}
void BaseLogic::OpenPanel() {
    if (uiPanel) uiPanel->OnOpenPanel();
}
void BaseLogic::ClosePanel() {
    if (uiPanel) uiPanel->ClosePanel();
}

void BaseLogic::Dispose() {
    EventCallBack::Instance().RemoveEventCallBack(btnType);
    // The panel itself goes with this logic, which the screen manager frees at the end of the
    // frame: a Destroy close runs inside the panel's own code, which must be allowed to return.
    if (uiPanel) uiPanel->Dispose();
}
