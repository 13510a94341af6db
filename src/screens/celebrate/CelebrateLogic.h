#pragma once
// The results screen's logic: registers the results key; handles no button message.
#include "ui/BaseLogic.h"

class CelebrateLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::CelebratePanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
