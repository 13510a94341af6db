#pragma once
// The HUD's logic: registers the HUD's key; the panel handles its own buttons.
#include "ui/BaseLogic.h"

class GameLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::GamePanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
