#pragma once
// Routes button messages from panels to logics by screen key: a message of 201 reaches the logic
// registered under 200 and tells it which button was meant. Main thread only.
#include <map>

#include "core/Delegate.h"
#include "core/Singleton.h"
#include "ui/PanelType.h"

class EventCallBack : public Singleton<EventCallBack> {
public:
    using OnHandleClick = Delegate<PanelBtnType>;

    std::map<PanelBtnType, OnHandleClick> btnCallBackDic;
    const int STEP = 100;

    // None: "the panelBtnType is none"; a key already taken: "the panel type is already exist"
    // + the member name, and the first registration stays.
    void RegisterEventCallBack(PanelBtnType type, OnHandleClick callBack);
    void RemoveEventCallBack(PanelBtnType type);
    // Calls the callback registered for `type`'s hundred with `type`; none: "the panelBtnType is
    // none" + the member name.
    void OnHandleBtnClick(PanelBtnType type);
    void Dispose() override { btnCallBackDic.clear(); }

private:
    // The first registered key of the same hundred, or None.
    PanelBtnType GetPanelBtnType(PanelBtnType type) const;
    bool IsSameType(PanelBtnType a, PanelBtnType b) const;
};
