#pragma once
// The top bar's logic: registers the bar's key; handles no button message.
#include "ui/BaseLogic.h"

class CommonLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::CommonPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
