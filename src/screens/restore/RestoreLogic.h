#pragma once
// The restore offer's logic: registers its key; handles no button message.
#include "ui/BaseLogic.h"

class RestoreLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::RestorePanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
