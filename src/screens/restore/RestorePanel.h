#pragma once
// The offer made when the save was found damaged at start-up and good copies are kept in the
// save history: "恢复昨天的进度" loads the newest good copy, "重新开始" keeps the new record.
// Until the player chooses, the loading screen waits (AfterDecision) and no history copy is
// taken. Main thread only.
#include <functional>

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class RestorePanel : public BasePanel {
public:
    engine::Handle<engine::Button> restoreBtn;   // "RestoreBtn"
    engine::Handle<engine::Button> newBtn;       // "NewBtn"
    engine::Handle<engine::Text> hintText;       // "HintText"

    static constexpr const char* RestoredTip = "已恢复到最近一次完好的进度";

    void OnAwaken() override;
    void OnOpenPanel() override;
    void OnHandleRestoreBtn();
    void OnHandleNewBtn();

    // Opens the offer when the record is waiting for the player's choice; true when it opened.
    static bool ShowIfPending();
    // Runs `next` now, or once the player has chosen when the offer is waiting.
    static void AfterDecision(std::function<void()> next);

private:
    void Decided();
};
