#pragma once
// The in-game settings sheet's logic: registers the sheet's key; handles no button message.
#include "ui/BaseLogic.h"

class GameSettingLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::GameSettingPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
