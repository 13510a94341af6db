/*
 * Settles a spin's result when it starts, then plays the same spin out frame by frame. StartSpin
 * runs StepSpin on copies until it rests, reads the prize from the sector and credits it;
 * OnUpdaten later repeats those steps on the real angle and speed. Both must keep using the same
 * step function, start angle and rate, or the wheel would stop on a different prize from the one
 * paid. lotterState guards the sequence, and a spin left turning when the screen closes goes on at
 * the next opening.
 */
#include "screens/luck/LuckPanel.h"

#include <algorithm>
#include <cmath>

#include "core/GameRandom.h"
#include "core/MessageManager.h"
#include "core/MonoUpdateManager.h"
#include "data/UserDataManager.h"
#include "engine/Time.h"
#include "gameplay/EffectManager.h"
#include "screens/ScreenTools.h"
#include "gameplay/Adverts.h"
#include "services/ADManager.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
// A frame's step count is bounded: a spin rests within a few hundred steps.
constexpr int kMaxSteps = 100000;

// Advert and flight callbacks can come late, so they look the panel up here instead of holding a
// pointer to it. Null means there is no wheel to act on.
LuckPanel* Live() {
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(PanelType::LuckPanel);
    return logic ? dynamic_cast<LuckPanel*>(logic->uiPanel.get()) : nullptr;
}

void Credit(int type, int amount) {
    // Covers the fallback prize of 0 in StartSpin; any type other than 2 is paid in gold.
    if (amount == 0) return;
    if (type == 2) UserDataManager::Instance().UpdateDiamond(amount);
    else UserDataManager::Instance().UpdateGold(amount);
}
}  // namespace

int LuckPanel::SectorAt(float angle) {
    // Both ends count: 40 is in sector 0, 45 lies on a divider and gives -1, and 50 is in sector
    // 1.
    for (int i = 0; i < 8; ++i)
        if (angle >= SectorTable[i].from && angle <= SectorTable[i].to) return i;
    return -1;
}

bool LuckPanel::StepSpin(float& angle, float& spinSpeed, int rate) {
    // Wrapping keeps the overshoot, so the wheel never jumps back.
    if (angle >= 360) angle -= 360;
    // At full speed a step is 1200 / 90, about 13.3 degrees. From 355 it reaches about 368.3,
    // which is in no sector, so the speed holds; the next step wraps to 8.3 and lands at 21.7 in
    // sector 0, where slowing resumes.
    angle += StepSeconds * spinSpeed;
    if (SectorAt(angle) < 0) return false;
    // The clamp makes the last speed exactly 0, which the comparison below relies on. At a rate of
    // 5 a spin from 1200 takes 240 steps inside sectors, plus those on dividers.
    spinSpeed = std::max(spinSpeed - float(rate), 0.f);
    return spinSpeed == 0;
}

// The update list must not keep calling a destroyed panel; after a normal close this does nothing.
LuckPanel::~LuckPanel() { Register(false); }

void LuckPanel::OnAwaken() {
    closeBtn = Item<Button>("CloseBtn");
    lotterBtn = Item<Button>("LotterBtn");
    adBtn = Item<Button>("ADBtn");
    circleTrans = Item<RectTransform>("CirleTrans");
    goldTrans = Item<RectTransform>("GoldTrans");
    freeObj = Item<SceneObject>("FreeText");
    adObj = Item<SceneObject>("ADImage");
    screens::Bind(lotterBtn, [this] { OnHandleLotterBtn(); });
    screens::Bind(adBtn, [this] { OnHandleADBtn(); });
    screens::Bind(closeBtn, [] {
        screens::Click();
        UIPanelManager::Instance().ClosePanel(PanelType::LuckPanel);
    });
}

int LuckPanel::PrizeStillTurning(int type) {
    LuckPanel* panel = Live();
    if (!panel || panel->lotterState != 1 || !UIPanelManager::Instance().IsOpen(PanelType::LuckPanel)) return 0;
    // Compares "is diamonds" on both sides: a gold prize of 500 gives 500 for type 1 and 0 for
    // type 2.
    return (panel->lotterType == 2) == (type == 2) ? panel->lotterValue : 0;
}

void LuckPanel::OnOpenPanel() {
    ++opening_;
    BasePanel::OnOpenPanel();
    Register(true);
    ADManager::Instance()->ShowBanner(true);
    if (lotterState == 1) MessageManager::BroadMessage("OnHandleGoldMessage");   // a spin resumes
}

void LuckPanel::RefreshPanel() { RefreshBtnState(); }

void LuckPanel::ClosePanel() {
    ADManager::Instance()->ShowBanner(false);
    Register(false);
    BasePanel::ClosePanel();
    // A prize paid for a spin left turning shows in the purse now.
    if (lotterState == 1) MessageManager::BroadMessage("OnHandleGoldMessage");
}

void LuckPanel::Register(bool on) {
    // Makes repeated calls harmless, so the update is never added twice and is removed only if it
    // was added.
    if (on == registered_) return;
    registered_ = on;
    if (on) MonoUpdateManager::RegisterUpdate(CallBack(this, &LuckPanel::OnUpdaten));
    else MonoUpdateManager::RemoveUpdate(CallBack(this, &LuckPanel::OnUpdaten));
}

void LuckPanel::RefreshBtnState() {
    bool free = UserDataManager::Instance().IsRotateTimestamp();
    screens::SetActive(freeObj.Get(), free);
    screens::SetActive(adObj.Get(), !free);
    screens::SetActive(adBtn.Get(), lotterState == 1 && !bonusTaken_);
}

void LuckPanel::OnHandleLotterBtn() {
    screens::Click();
    if (lotterState == 1) {
        UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
        MessageManager::BroadMessage("OnHandleTipMessage", std::string(BusyTip));
        return;
    }
    UserDataManager& save = UserDataManager::Instance();
    if (save.IsRotateTimestamp()) {
        // The free spin is used up before StartSpin, whose button refresh reads this state.
        save.UpdateRoateTimestamp();
        StartSpin();
        return;
    }
    // Paid by advert: the free spin's day is left as it is.
    Adverts::ShowRewardVideo(CallBack([] {
        if (LuckPanel* panel = Live()) panel->StartSpin();
    }));
}

void LuckPanel::OnHandleADBtn() {
    screens::Click();
    Adverts::ShowRewardVideo(CallBack([] {
        LuckPanel* panel = Live();
        // Checked when the advert pays out, not at the press, because the state may have changed
        // meanwhile. A second reward for the same spin finds bonusTaken_ set and pays nothing.
        if (!panel || panel->bonusTaken_ || panel->lotterState == 0) return;
        panel->bonusTaken_ = true;
        // A prize of 500 was paid at the start of the spin; this adds 1000, for 1500 in all.
        Credit(panel->lotterType, 2 * panel->lotterValue);
        panel->RefreshBtnState();
        panel->Fly(2, true);
    }));
}

void LuckPanel::StartSpin() {
    lotterState = 1;
    bonusTaken_ = false;
    pending_ = 0;
    // Go on from where the wheel rests (it is drawn at minus the angle).
    float at = 0;
    if (RectTransform* wheel = circleTrans.Get()) at = std::fmod(-wheel->localRotation(), 360.f);
    // Brings the angle into 0 to 360: a rotation of 160 gives -160 and so 200, the same angle that
    // a rotation of -200 gives.
    startValue = at < 0 ? at + 360 : at;
    speed = SpinSpeed;
    speedRate = GameRandom::Range(5, 15);

    // Where this spin rests, so that its prize is paid with it.
    float angle = startValue, s = speed;
    for (int i = 0; i < kMaxSteps && !StepSpin(angle, s, speedRate); ++i) {
    }
    int sector = SectorAt(angle);
    lotterValue = sector >= 0 ? SectorTable[sector].value : 0;
    lotterType = sector >= 0 ? SectorTable[sector].type : 1;
    // The state, amount and type are set before the credit, so PrizeStillTurning can already
    // report the prize when the purse changes.
    Credit(lotterType, lotterValue);
    RefreshBtnState();
}

void LuckPanel::OnUpdaten() {
    if (lotterState != 1) return;
    // Unused time carries over between frames: a frame of 1/30 second makes three steps, while at
    // 180 frames a second every other frame makes one.
    pending_ += Time::deltaTime;
    bool stopped = false;
    // A hair under a whole step still counts, so 90 frames a second make one step a frame.
    for (int i = 0; i < kMaxSteps && pending_ >= StepSeconds * 0.999f && !stopped; ++i) {
        pending_ -= StepSeconds;
        stopped = StepSpin(startValue, speed, speedRate);
    }
    if (RectTransform* wheel = circleTrans.Get()) wheel->SetLocalRotation(-startValue);
    if (stopped) {
        // Set before the message, so PrizeStillTurning gives 0 by the time the purse is told to
        // refresh.
        lotterState = 2;
        pending_ = 0;
        MessageManager::BroadMessage("OnHandleGoldMessage");   // the purse shows the prize now
        Fly(1, false);
    }
}

void LuckPanel::Fly(int multiplier, bool closeAfter) {
    RectTransform* start = circleTrans.Get();
    // Without the wheel the icons start from the panel itself.
    if (!start) start = panelTrans.Get();
    RectTransform* target = goldTrans.Get();
    Vector3 to = target ? target->position() : Vector3{};
    PoolType pool = PoolType::UIGold;
    if (lotterType == 2) {
        pool = PoolType::UIDiamond;
        to.x += 2;
    }
    CallBack done;
    if (closeAfter) {
        // The number of this opening is kept, so icons landing after the screen was closed and
        // opened again do not close the new one.
        int opening = opening_;
        done = CallBack([opening] {
            LuckPanel* panel = Live();
            if (panel && panel->opening_ == opening && UIPanelManager::Instance().IsOpen(PanelType::LuckPanel))
                UIPanelManager::Instance().ClosePanel(PanelType::LuckPanel);
        });
    }
    // A normal stop sends 5 icons and the advert bonus 10; without closeAfter the callback is
    // empty and the wheel stays open.
    EffectManager::Instance().PlayDiamondEffect(start, to, IconsPerFlight * multiplier, done, pool);
}
