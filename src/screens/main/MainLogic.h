#pragma once
// The main screen's logic: registers the main screen's key; handles no button message.
#include "ui/BaseLogic.h"

class MainLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::MainPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
