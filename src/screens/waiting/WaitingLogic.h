#pragma once
// The waiting screen's logic: registers the waiting key; handles no button message.
#include "ui/BaseLogic.h"

class WaitingLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::WaitingPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
