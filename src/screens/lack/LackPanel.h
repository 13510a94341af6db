#pragma once
// The shortage offer: 1000 gold for a rewarded advert, 200 diamonds for a rewarded advert, or
// 1000 gold for 10 diamonds. A deal credits and saves its reward at once (when the price is
// taken or the advert's reward is granted); the flight of ten icons to "TargetTrans" only shows
// it, and closes the offer when it lands. A banner shows while the offer is open. It never
// unlocks what the player was buying: they press the price again. Main thread only.
#include "engine/RectTransform.h"
#include "engine/ui/Button.h"
#include "ui/BasePanel.h"
#include "ui/PoolType.h"

class LackPanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn, diamonADBtn, coinADBtn, diamondBtn;
    engine::Handle<engine::RectTransform> targetTrans;
    int costDiamond = 10;

    static constexpr int AdGold = 1000, AdDiamond = 200, DealGold = 1000, FlyNum = 10;
    static constexpr const char* LackDiamondTip = "钻石不足";

    void OnAwaken() override;
    void OnOpenPanel() override;
    void ClosePanel() override;

    void OnHandleCloseBtn();
    void OnHandleCoinADBtn();
    void OnHandleDiamondADBtn();
    void OnHandleDiamondBtn();

private:
    // Shows a credited reward flying home; the offer closes when it lands.
    void Fly(PoolType icons);
};
