#pragma once
// The daily sign-in's logic: registers the sign-in key; handles no button message.
#include "ui/BaseLogic.h"

class SignLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::SignPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
