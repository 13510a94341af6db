#pragma once
// The download progress screen's logic: registers the download key; handles no button message.
#include "ui/BaseLogic.h"

class DownLoadLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::DownLoadPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
