#pragma once
// The daily sign-in: one reward per calendar day over a week of seven (gold, then diamonds, both
// on the seventh), taken plainly or doubled by a rewarded advert. The reward is credited and
// saved together with the claim; the icons that fly to the purse only show it, and the screen
// closes when they land. After the seventh reward the week starts again at the first day.
// A banner shows while the screen is open. Main thread only.
#include <memory>
#include <vector>

#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "screens/sign/SignItem.h"
#include "ui/BasePanel.h"
#include "ui/PoolType.h"

class SignPanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn;    // "CloseBtn"
    engine::Handle<engine::Button> adBtn;       // "ADBtn": claim doubled after a rewarded advert
    engine::Handle<engine::Button> claimBtn;    // "ClaimBtn"
    engine::Handle<engine::RectTransform> goldTrans;   // "GoldTrans": where the icons fly
    engine::Handle<engine::RectTransform> signTrans;   // "Day": the day objects
    std::vector<std::unique_ptr<SignItem>> itemArr;

    struct Reward {
        int gold;
        int diamond;
    };
    static constexpr int WeekDays = 7;
    static constexpr Reward RewardTable[WeekDays] = {{100, 0}, {500, 0}, {1000, 0}, {0, 50},
                                                     {0, 100}, {0, 200}, {2000, 300}};
    static constexpr int IconsPerFlight = 5;   // times the multiplier

    // The day of the week that the next claim takes (`SignDay` mod 7).
    static int DayIndex();

    void OnAwaken() override;
    void Init() override;
    void OnOpenPanel() override;
    void RefreshPanel() override;
    void ClosePanel() override;

    // Takes today's reward times `multiplier`; nothing when no claim is due.
    void Claim(int multiplier);
    void OnHandleItemClick(int id);

private:
    void RefreshBtnState();
    void Fly(int day, int count, PoolType poolType);
    engine::Handle<engine::Text> doneText_;   // "DoneText": come back tomorrow
    int flights_ = 0;   // flights of the last claim still under way
    int opening_ = 0;   // counts openings, so a late landing never closes a later opening
    static constexpr float kUnplaced = -1e9f;
    float adBtnX_ = kUnplaced;   // the advert button's place beside the claim button
};
