#pragma once
// The scene shop's logic: registers the shop's key; handles no button message.
#include "ui/BaseLogic.h"

class ShopLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::ShopPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
