#pragma once
// The revive offer's logic: registers the revive key; handles no button message.
#include "ui/BaseLogic.h"

class DieLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::DiePanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
