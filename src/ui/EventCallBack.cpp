/*
 * Keeps one handler per registered key and sends each button message to the handler whose key
 * shares its hundred. The handler receives the original button type, not the key.
 */
#include "ui/EventCallBack.h"

#include "engine/Log.h"

void EventCallBack::RegisterEventCallBack(PanelBtnType type, OnHandleClick callBack) {
    if (type == PanelBtnType::None) {
        engine::Log::Error("the panelBtnType is none");
        return;
    }
    if (btnCallBackDic.count(type)) {
        engine::Log::Error("the panel type is already exist: " + EnumName(type));
        return;
    }
    btnCallBackDic.emplace(type, std::move(callBack));
}

void EventCallBack::RemoveEventCallBack(PanelBtnType type) { btnCallBackDic.erase(type); }

void EventCallBack::OnHandleBtnClick(PanelBtnType type) {
    PanelBtnType key = GetPanelBtnType(type);
    if (key == PanelBtnType::None) {
        engine::Log::Error("the panelBtnType is none: " + EnumName(type));
        return;
    }
    OnHandleClick callBack = btnCallBackDic[key];   // a copy: the handler may unregister itself
    callBack(type);
}

PanelBtnType EventCallBack::GetPanelBtnType(PanelBtnType type) const {
    // The map runs in ascending order, so if both 200 and 201 were registered, 200 would get the
    // whole hundred; registration refuses only an identical key.
    for (auto& [key, cb] : btnCallBackDic)
        if (IsSameType(key, type)) return key;
    return PanelBtnType::None;
}

// Integer division drops the last two digits: 200 and 201 both give 2, while 300 gives 3.
bool EventCallBack::IsSameType(PanelBtnType a, PanelBtnType b) const { return int(a) / STEP == int(b) / STEP; }
