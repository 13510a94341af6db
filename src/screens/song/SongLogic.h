#pragma once
// The song list's logic: registers the song list's key; handles no button message.
#include "ui/BaseLogic.h"

class SongLogic : public BaseLogic {
public:
    void SetLogicBtnType() override { btnType = PanelBtnType::SongPanel; }
    void OnHandleCallBack(PanelBtnType) override {}
};
