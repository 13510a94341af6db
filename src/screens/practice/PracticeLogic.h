#pragma once
// The practice screen's logic: registers its key; handles no button message.
#include "ui/BaseLogic.h"

class PracticeLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::PracticePanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
