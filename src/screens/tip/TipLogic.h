#pragma once
// The tip screen's logic: registers the tip key; handles no button message.
#include "ui/BaseLogic.h"

class TipLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::TipPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
