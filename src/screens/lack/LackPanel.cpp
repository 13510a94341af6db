/*
 * Runs three deals that all end the same way: Credit changes the purse, then Fly shows the reward
 * and closes the offer. The two advert deals reach Credit only from the advert's callback, while
 * the diamond deal checks the balance and pays on the spot. Credit has to come before Fly, because
 * the flight pays nothing itself.
 */
#include "screens/lack/LackPanel.h"

#include "data/UserDataManager.h"
#include "gameplay/EffectManager.h"
#include "screens/ScreenTools.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// The reward is kept even if the game is stopped before the next frame's write.
void Credit(int gold, int diamond) {
    // A negative amount is a price: the diamond deal passes 1000 gold and -10 diamonds. Both
    // changes are made before the one Save, and a zero amount is skipped.
    UserDataManager& save = UserDataManager::Instance();
    if (diamond) save.UpdateDiamond(diamond);
    if (gold) save.UpdateGold(gold);
    save.Save();
}
}  // namespace

void LackPanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    coinADBtn = Item<Button>("CoinADBtn");
    diamonADBtn = Item<Button>("DiamondADBtn");
    diamondBtn = Item<Button>("DiamondBtn");
    targetTrans = Item<RectTransform>("TargetTrans");
    screens::Bind(closeBtn, [this] { OnHandleCloseBtn(); });
    screens::Bind(coinADBtn, [this] { OnHandleCoinADBtn(); });
    screens::Bind(diamonADBtn, [this] { OnHandleDiamondADBtn(); });
    screens::Bind(diamondBtn, [this] { OnHandleDiamondBtn(); });
}

void LackPanel::OnOpenPanel() {
    ADManager::Instance()->ShowBanner(true);
    BasePanel::OnOpenPanel();
}

void LackPanel::ClosePanel() {
    // Pairs with the ShowBanner(true) in OnOpenPanel; a way of closing that bypassed this override
    // would leave the banner up.
    ADManager::Instance()->ShowBanner(false);
    BasePanel::ClosePanel();
}

void LackPanel::OnHandleCloseBtn() {
    screens::Click();
    ClosePanel();
}

void LackPanel::OnHandleCoinADBtn() {
    screens::Click();
    Adverts::ShowRewardVideo(CallBack([this] {
        Credit(AdGold, 0);
        Fly(PoolType::UIGold);
    }));
}

void LackPanel::OnHandleDiamondADBtn() {
    screens::Click();
    Adverts::ShowRewardVideo(CallBack([this] {
        Credit(0, AdDiamond);
        Fly(PoolType::UIDiamond);
    }));
}

void LackPanel::OnHandleDiamondBtn() {
    screens::Click();
    UserDataManager& save = UserDataManager::Instance();
    // With a price of 10, a balance of 9 gets the tip and 10 is enough, leaving 0.
    if (save.TotalDiamond() < costDiamond) {
        screens::ShowTip(LackDiamondTip);
        return;
    }
    Credit(DealGold, -costDiamond);
    Fly(PoolType::UIGold);
}

void LackPanel::Fly(PoolType icons) {
    RectTransform* target = targetTrans.Get();
    // Without a target the icons fly to the origin, and the closing callback is still passed on.
    Vector3 to = target ? target->position() : Vector3{};
    EffectManager::Instance().PlayDiamondEffect(panelTrans.Get(), to, FlyNum, CallBack([] {
        // The offer may have been closed by hand (and perhaps opened again) meanwhile.
        UIPanelManager& ui = UIPanelManager::Instance();
        if (ui.IsOpen(PanelType::LackPanel)) ui.ClosePanel(PanelType::LackPanel);
    }), icons);
}
