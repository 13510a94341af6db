#pragma once
// The rating prompt's logic: registers the rating key; handles no button message.
#include "ui/BaseLogic.h"

class RateLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::RatePanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
