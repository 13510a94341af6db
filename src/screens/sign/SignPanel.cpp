#include "screens/sign/SignPanel.h"

#include "data/UserDataManager.h"
#include "engine/SceneObject.h"
#include "gameplay/EffectManager.h"
#include "screens/ScreenTools.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// The live sign-in screen, if any: adverts and flights answer late, maybe after it has gone.
SignPanel* Live() {
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::SignPanel);
    return logic ? dynamic_cast<SignPanel*>(logic->uiPanel.get()) : nullptr;
}
}  // namespace

int SignPanel::DayIndex() {
    int day = UserDataManager::Instance().SignDay() % WeekDays;
    return day < 0 ? day + WeekDays : day;
}

void SignPanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    adBtn = Item<Button>("ADBtn");
    claimBtn = Item<Button>("ClaimBtn");
    signTrans = Item<RectTransform>("Day");
    goldTrans = Item<RectTransform>("GoldTrans");
    doneText_ = Item<Text>("DoneText");

    screens::Bind(claimBtn, [this] {
        screens::Click();
        Claim(1);
    });
    screens::Bind(adBtn, [] {
        screens::Click();
        Adverts::ShowRewardVideo(CallBack([] {
            if (SignPanel* panel = Live()) panel->Claim(2);
        }));
    });
    screens::Bind(closeBtn, [] {
        screens::Click();
        UIPanelManager::Instance().ClosePanel(PanelType::SignPanel);
    });
}

void SignPanel::Init() {
    RectTransform* days = signTrans.Get();
    if (!days) return;
    SceneObject* container = days->gameObject();
    for (int i = 0; i < container->childCount(); ++i)
        itemArr.push_back(std::make_unique<SignItem>(container->GetChild(i), i, IntCallBack(this, &SignPanel::OnHandleItemClick)));
}

void SignPanel::OnOpenPanel() {
    ++opening_;
    ADManager::Instance()->ShowBanner(true);
    BasePanel::OnOpenPanel();
    RefreshBtnState();
}

void SignPanel::ClosePanel() {
    ADManager::Instance()->ShowBanner(false);
    BasePanel::ClosePanel();
}

void SignPanel::RefreshPanel() {
    UserDataManager& save = UserDataManager::Instance();
    bool due = save.SignDayState();
    // While a claim is due, today is highlighted; after it, the day just claimed. A week that is
    // complete and due again starts over with nothing ticked.
    int today = DayIndex();
    int selected = due ? today : (today + WeekDays - 1) % WeekDays;
    int claimed = due ? today : selected + 1;
    for (auto& item : itemArr) item->Refresh(item->ItemID == selected, item->ItemID < claimed);
}

void SignPanel::RefreshBtnState() {
    bool due = UserDataManager::Instance().SignDayState();
    screens::SetActive(closeBtn.Get(), !due);
    screens::SetActive(adBtn.Get(), due);
    screens::SetActive(doneText_.Get(), !due);
    // The seventh day is taken by advert or by touching the day itself.
    bool claim = due && DayIndex() != WeekDays - 1;
    screens::SetActive(claimBtn.Get(), claim);
    // Alone, the advert button takes the middle of the pair's row.
    if (Button* ad = adBtn.Get()) {
        RectTransform* rt = ad->transform();
        if (adBtnX_ == kUnplaced) adBtnX_ = rt->anchoredPosition().x;
        rt->SetAnchoredPosition({claim ? adBtnX_ : 0.f, rt->anchoredPosition().y});
    }
}

void SignPanel::OnHandleItemClick(int id) {
    screens::Click();
    if (id == DayIndex()) Claim(1);
}

void SignPanel::Claim(int multiplier) {
    UserDataManager& save = UserDataManager::Instance();
    if (!save.SignDayState()) return;
    int day = DayIndex();
    const Reward& reward = RewardTable[day];
    // Saved with the claim: the flights below only show what was paid.
    save.UpdateSignTimestamp();
    if (reward.gold) save.UpdateGold(reward.gold * multiplier);
    if (reward.diamond) save.UpdateDiamond(reward.diamond * multiplier);
    RefreshPanel();
    RefreshBtnState();

    flights_ = 0;
    int count = IconsPerFlight * multiplier;
    if (reward.diamond) Fly(day, count, PoolType::UIDiamond);
    if (reward.gold) Fly(day, count, PoolType::UIGold);
}

void SignPanel::Fly(int day, int count, PoolType poolType) {
    RectTransform* start = day < int(itemArr.size()) ? itemArr[size_t(day)]->itemTrans.Get() : nullptr;
    if (!start) start = panelTrans.Get();
    RectTransform* target = goldTrans.Get();
    Vector3 to = target ? target->position() : Vector3{};
    ++flights_;
    int opening = opening_;
    EffectManager::Instance().PlayDiamondEffect(start, to, count, CallBack([opening] {
        // The screen closes when the claim's last flight lands, unless the player has closed
        // it (or closed and opened it again) in the meantime.
        SignPanel* panel = Live();
        if (!panel || panel->opening_ != opening || --panel->flights_ > 0) return;
        if (UIPanelManager::Instance().IsOpen(PanelType::SignPanel))
            UIPanelManager::Instance().ClosePanel(PanelType::SignPanel);
    }), poolType);
}
