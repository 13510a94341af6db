#pragma once
// The shortage offer's logic: registers the offer's key; handles no button message.
#include "ui/BaseLogic.h"

class LackLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::LackPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
