#pragma once
// The loading screen's logic: registers the loading key; handles no button message.
#include "ui/BaseLogic.h"

class LoadingLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::LoadingPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
