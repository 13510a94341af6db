#pragma once
// The revive offer, opened when a run loses its last life (the field has rewound 2 s): watch a
// rewarded advert to go on with full lives, pay gold to go on as the run is (no lives back), or
// give up for the results. A banner shows while it is open. Revives are not limited.
// Main thread only.
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/BasePanel.h"

class DiePanel : public BasePanel {
public:
    engine::Handle<engine::Button> adBtn;      // "ADBtn": revive after a rewarded advert
    engine::Handle<engine::Button> goldBtn;    // "GoldBtn": revive for gold
    engine::Handle<engine::Button> closeBtn;   // "CloseBtn": give up
    int32_t goldValue = 100;

    static constexpr const char* LackGoldTip = "金币不足";
    // The gold button's colour while the player has less gold than the revive costs.
    static constexpr engine::Color UnaffordableTint{0.55f, 0.55f, 0.55f, 0.7f};

    void OnAwaken() override;
    void Init() override;
    void OnOpenPanel() override;
    void ClosePanel() override;

    void OnHandleContinueBtn();
    void OnHandleGoldBtn();
    void OnHandleNoBtn();

private:
    void RefreshGold();
    engine::Handle<engine::Text> goldText_;    // "GoldNum": the player's gold, if the layout has it
    engine::Handle<engine::Text> priceText_;   // "GoldPrice"
};
