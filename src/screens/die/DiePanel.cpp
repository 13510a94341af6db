/*
 * Offers three ways on from a lost run; each that goes through closes the panel and then hands
 * GameCtrl a new state, GameRevive or GameEnd. The gold path checks and charges on the spot, while
 * the advert path finishes in a callback that has to check the death is still current. The gold
 * figures and the button's tint are redrawn on each opening and after a refused payment.
 */
#include "screens/die/DiePanel.h"

#include "core/MessageManager.h"
#include "data/UserDataManager.h"
#include "gameplay/AudioManager.h"
#include "gameplay/GameCtrl.h"
#include "platform/tween/Tween.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
constexpr const char* kClick = "Click_002";

void Bind(const Handle<Button>& button, std::function<void()> onClick) {
    if (Button* b = button.Get()) b->onClick.AddListener(std::move(onClick));
}

// Still the death this offer was opened for (a reward can arrive late).
bool StillDead() {
    // Both must hold. Once the player has given up, for instance, the panel is closed, so a late
    // reward neither refills the lives nor revives the run.
    return UIPanelManager::Instance().IsOpen(PanelType::DiePanel) &&
           GameCtrl::Instance().GameState == GameState::GameDie;
}
}  // namespace

void DiePanel::OnAwaken() {
    adBtn = Item<Button>("ADBtn");
    goldBtn = Item<Button>("GoldBtn");
    closeBtn = Item<Button>("CloseBtn");
    if (PanelContainer* c = panelContainer.Get()) {
        goldText_ = c->Get<Text>("GoldNum");
        priceText_ = c->Get<Text>("GoldPrice");
    }
    Bind(adBtn, [this] { OnHandleContinueBtn(); });
    Bind(goldBtn, [this] { OnHandleGoldBtn(); });
    Bind(closeBtn, [this] { OnHandleNoBtn(); });
}

void DiePanel::Init() {
    // The advert button swells to 1.2 and back, one second each way, without end.
    if (Button* b = adBtn.Get()) tween::Scale(b->transform(), 1.2f, 1).Loops(-1, tween::Loop::Yoyo);
}

void DiePanel::OnOpenPanel() {
    ADManager::Instance()->ShowBanner(true);
    BasePanel::OnOpenPanel();
    RefreshGold();
}

void DiePanel::ClosePanel() {
    ADManager::Instance()->ShowBanner(false);
    BasePanel::ClosePanel();
}

void DiePanel::RefreshGold() {
    int32_t gold = UserDataManager::Instance().TotalGold();
    if (Text* t = goldText_.Get()) t->text = std::to_string(gold);
    // Written from goldValue, the same field that is charged, so the label and the cost can't
    // differ.
    if (Text* t = priceText_.Get()) t->text = std::to_string(goldValue);
    // Too little gold: the button looks out of reach, yet a press still says why.
    if (Button* b = goldBtn.Get()) b->normalColor = gold < goldValue ? UnaffordableTint : engine::Color::White();
}

void DiePanel::OnHandleContinueBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    Adverts::ShowRewardVideo(CallBack([] {
        if (!StillDead()) return;
        UIPanelManager::Instance().ClosePanel(PanelType::DiePanel);
        // Lives are filled before the state changes, so the revived run starts from the full
        // count.
        GameCtrl::Instance().FullBlood();
        GameCtrl::Instance().OnHandleGameState(GameState::GameRevive);
    }));
}

void DiePanel::OnHandleGoldBtn() {
    UserDataManager& save = UserDataManager::Instance();
    // Having exactly the price is enough: with goldValue at 100, 100 gold pays and 99 brings the
    // tip. A refusal charges nothing and leaves the offer open.
    if (save.TotalGold() < goldValue) {
        UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
        MessageManager::BroadMessage("OnHandleTipMessage", std::string(LackGoldTip));
        RefreshGold();
        return;
    }
    save.UpdateGold(-goldValue);
    // The run goes on with the lives it died with: the next miss ends them again.
    UIPanelManager::Instance().ClosePanel(PanelType::DiePanel);
    GameCtrl::Instance().OnHandleGameState(GameState::GameRevive);
}

void DiePanel::OnHandleNoBtn() {
    AudioManager::Instance().PlayAudio(kClick);
    UIPanelManager::Instance().ClosePanel(PanelType::DiePanel);
    GameCtrl::Instance().OnHandleGameState(GameState::GameEnd);
}
