#pragma once
// The tap test's logic: registers the screen's key; handles no button message.
#include "ui/BaseLogic.h"

class CalibrateLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::CalibratePanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
