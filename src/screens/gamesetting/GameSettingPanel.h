#pragma once
// The in-game settings sheet: music, sound effects and vibration as sliding switches, closed by
// its close button, its OK button or a click on the dimmed area around it. A switch's first
// child is its knob: right (+46) when the value is 1, left (-46) otherwise. Every switch is
// stored the moment it is flipped; closing changes nothing. The click plays before the change,
// so turning sound off still clicks and turning it on is silent. Main thread only.
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class GameSettingPanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn;       // "CloseBtn"
    engine::Handle<engine::Button> okBtn;          // "OKBtn"
    engine::Handle<engine::Button> musicBtn;       // "MusicBtn"
    engine::Handle<engine::Button> soundBtn;       // "SoundBtn"
    engine::Handle<engine::Button> judgeBtn;        // "JudgeBtn": precise judging for the next run
    engine::Handle<engine::Button> scrollDownBtn;   // "ScrollDownBtn" / "ScrollUpBtn": tile spacing in tenths
    engine::Handle<engine::Button> scrollUpBtn;
    engine::Handle<engine::Text> scrollText;        // "ScrollText": "1.0x"
    engine::Handle<engine::Button> vibrationBtn;   // "VibrationBtn"
    engine::Handle<engine::SceneObject> maskObj;   // "MaskObj": a click here closes
    float moveValue = 46;                          // knob offset, canvas units

    void OnAwaken() override;
    void OnOpenPanel() override;

    void OnHandleMusicBtn();
    void OnHandleSoundBtn();
    void OnHandleVibrateBtn();
    void OnHandleCloseBtn();
    void OnHandleOKBtn();
    void OnHandlePointClick();
    void RefreshBtnState();

private:
    void Close();
};
