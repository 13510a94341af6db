#pragma once
// The lucky wheel's logic: registers the wheel's key; handles no button message.
#include "ui/BaseLogic.h"

class LuckLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::LuckPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
