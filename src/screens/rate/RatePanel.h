#pragma once
// The rating prompt: five stars to light, a button that records that the player rated and sends
// them to this game's page in the store ("market://details?id=" + package identifier), and a
// close button. The stars are only for the player's hand: rating goes to the store either way.
// The home screen shows the prompt through ShowIfDue. Main thread only.
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "ui/BasePanel.h"

class RatePanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn;           // "CloseBtn"
    engine::Handle<engine::Button> rateBtn;            // "RateBtn"
    engine::Handle<engine::RectTransform> starTrans;   // "StarTrans"
    std::vector<engine::Handle<engine::Button>> btnArr;   // buttons under "StarTrans"; the first five are stars 1-5

    static constexpr int StarNum = 5;
    static constexpr const char* StoreAddress = "market://details?id=";

    void OnAwaken() override;
    void OnOpenPanel() override;

    void OnHandleStarBtn(int count);   // lights the first `count` stars
    void OnHandleRateBtn();
    void OnHandleCloseBtn();
    int LitCount() const;              // stars showing lit (tests)

    // The store page of this game.
    static std::string StoreURL();
    // Opens the prompt when the save record says a reminder is due (at most once a day, after
    // every fifth finished run, never after the player rated) and dates the reminder.
    // True when it opened.
    static bool ShowIfDue();
};
