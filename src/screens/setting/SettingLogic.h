#pragma once
// The settings screen's logic: registers the settings key; handles no button message.
#include "ui/BaseLogic.h"

class SettingLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::SettingPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
