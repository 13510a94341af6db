/*
 * Loads, shows and replaces banner, rewarded and interstitial adverts, and tells the asker how
 * each show ended. Init reads the ids, Start initialises the SDK, and its success callback starts
 * the staggered preload that Update drives. For the two full-screen kinds a Slot tracks the wait,
 * the loads in flight and the advert on screen, while rewardAd and interstitialAd hold the next
 * one. SDK events come back through Subscribe and are ignored unless they concern the advert on
 * screen. Result callbacks are cleared before they run, so each is answered at most once.
 */
#include "services/ADManager.h"

#include <string>

#include "core/Settings.h"
#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Time.h"

using namespace engine;
using ads::AdKind;

namespace {
int64_t IdFrom(const std::string& text, const char* key) {
    try {
        size_t used = 0;
        long long v = std::stoll(text, &used);
        // The whole text must be used: "12ab" parses as 12 with used = 2, which differs from the
        // length 4, so it is logged and becomes 0. Text without a number or out of range throws
        // and ends the same way.
        if (used == text.size()) return v;
    } catch (...) {
    }
    Log::Error(std::string("the advert id is not a number: ") + key);
    return 0;
}
}  // namespace

ADManager::~ADManager() = default;

// Has to run before Start, because InitSDK puts appId into the SDK configuration.
void ADManager::Init() {
    const SettingsValues& s = Settings::Get();
    appId = IdFrom(s.adAppId, "adAppId");
    splashId = IdFrom(s.adSplashId, "adSplashId");
    bannerId = IdFrom(s.adBannerId, "adBannerId");
    videoId = IdFrom(s.adVideoId, "adVideoId");
    interstitialId = IdFrom(s.adInterstitialId, "adInterstitialId");
}

void ADManager::Start() { InitSDK(); }

void ADManager::InitSDK() {
    ads::AdConfig config;
    config.appId = std::to_string(appId);
    config.debug = false;
    config.appName = "Velmora";
    config.mediaKey = Settings::Get().adMediaKey;
    config.shakeInteraction = false;
    config.advertisingIdAccess = false;
    // SDK callbacks hold a handle instead of a bare pointer and test it, since an answer can
    // arrive after the manager is gone.
    Handle<ADManager> self(this);
    ads::Sdk().Init(
        config,
        [self] {
            ADManager* m = self.Get();
            if (!m) return;
            m->initialised_ = true;
            m->EnsureLoader();
            m->preloading_ = true;
            m->preloadStep_ = 0;
            m->preloadWait_ = 0;
        },
        [](ads::AdError) { Log::Error("init fail"); });
}

void ADManager::EnsureLoader() {
    if (!adNative) adNative = ads::Sdk().CreateLoader();
}

void ADManager::Update() {
    if (preloading_) LoadAD(Time::deltaTime);
    // An advert that neither shows nor fails in time is given up, so no screen stays frozen.
    for (AdKind kind : {AdKind::RewardVideo, AdKind::Interstitial}) {
        Slot& slot = SlotOf(kind);
        if (!slot.waiting) continue;
        // Unscaled time keeps this limit running while the game's time scale is 0; the preload
        // above counts scaled time instead.
        slot.waited += Time::unscaledDeltaTime;
        if (slot.waited >= WaitLimit) {
            Log::Warning(std::string("no advert came in time: ") + ads::KindName(kind));
            // The slot is emptied before GiveUp runs the asker's callbacks, so a new request made
            // there isn't taken for one already on screen, and late events of the old advert no
            // longer match.
            if (slot.showing) {
                slot.showing->Destroy();
                slot.showing.reset();
            }
            GiveUp(kind);
        }
    }
}

// Runs one preload step per call once the wait has run down: the banner on the first call, the
// video after waitTime, the interstitial after another waitTime, which ends the preload. The small
// threshold treats a rounding remainder as zero.
void ADManager::LoadAD(float dt) {
    // Banner, wait, rewarded video, wait, interstitial.
    if (preloadWait_ > 1e-4f) {
        preloadWait_ -= dt;
        if (preloadWait_ > 1e-4f) return;
    }
    switch (preloadStep_++) {
        case 0: LoadBannerAd(false); preloadWait_ = waitTime; break;
        case 1: LoadReward(false); preloadWait_ = waitTime; break;
        default: LoadInterstitialAd(false); preloading_ = false; break;
    }
}

// Converts pixels to units of 1/160 inch and keeps a 5:1 shape. At 1080 pixels and 480 dpi the
// width is 1080 / 480 * 160 = 360 and the height 72. An unknown dpi counts as 160, which leaves
// the pixel width unchanged.
ads::AdSize ADManager::BannerSize() {
    float dpi = Application::screenDpi() > 0 ? Application::screenDpi() : 160;
    int width = int(float(Application::screenWidth()) / dpi * 160);
    int height = int(float(width) / 250 * 50);
    return {width, height};
}

// ---- loading ----

void ADManager::LoadBannerAd(bool showState) {
    // Recorded before the early return below, so a show request made during a load is still
    // honoured when that load ends.
    if (showState) bannerWanted_ = true;
    EnsureLoader();
    if (bannerAd) {
        bannerAd->Destroy();
        bannerAd.reset();
    }
    // One banner load at a time: two quick shows make one banner.
    if (bannerLoading_) return;
    bannerLoading_ = true;
    Handle<ADManager> self(this);
    adNative->LoadBanner(
        {std::to_string(bannerId), BannerSize()},
        [self](std::shared_ptr<ads::Advert> ad) {
            if (ADManager* m = self.Get()) m->OnLoaded(AdKind::Banner, ad);
            else ad->Destroy();
        },
        [self](ads::AdError) {
            if (ADManager* m = self.Get()) m->OnLoadFailed(AdKind::Banner);
        });
}

void ADManager::LoadReward(bool showState) {
    EnsureLoader();
    if (showState) reward_.showWanted = true;
    if (rewardAd) {
        rewardAd->Destroy();
        rewardAd.reset();
    }
    // Counted rather than flagged, because loads can overlap: a refused reward starts one and
    // closing the same video starts another.
    ++reward_.loadsInFlight;
    Handle<ADManager> self(this);
    adNative->LoadRewardVideo(
        {std::to_string(videoId), {}},
        [self](std::shared_ptr<ads::Advert> ad) {
            if (ADManager* m = self.Get()) m->OnLoaded(AdKind::RewardVideo, ad);
            else ad->Destroy();
        },
        [self](ads::AdError) {
            if (ADManager* m = self.Get()) m->OnLoadFailed(AdKind::RewardVideo);
        });
}

void ADManager::LoadInterstitialAd(bool showState) {
    EnsureLoader();
    if (showState) inter_.showWanted = true;
    if (interstitialAd) {
        interstitialAd->Destroy();
        interstitialAd.reset();
    }
    ++inter_.loadsInFlight;
    Handle<ADManager> self(this);
    adNative->LoadInterstitial(
        {std::to_string(interstitialId), {}},
        [self](std::shared_ptr<ads::Advert> ad) {
            if (ADManager* m = self.Get()) m->OnLoaded(AdKind::Interstitial, ad);
            else ad->Destroy();
        },
        [self](ads::AdError) {
            if (ADManager* m = self.Get()) m->OnLoadFailed(AdKind::Interstitial);
        });
}

void ADManager::OnLoaded(AdKind kind, std::shared_ptr<ads::Advert> ad) {
    // Events are hooked up before the advert can be shown, so none from Show is missed.
    Subscribe(ad);
    if (kind == AdKind::Banner) {
        bannerLoading_ = false;
        if (bannerAd) bannerAd->Destroy();
        bannerAd = ad;
        // Hidden while it loaded: kept, not shown.
        if (bannerWanted_) bannerAd->Show();
        return;
    }
    Slot& slot = SlotOf(kind);
    if (slot.loadsInFlight > 0) --slot.loadsInFlight;
    auto& held = kind == AdKind::RewardVideo ? rewardAd : interstitialAd;
    if (held) held->Destroy();
    held = ad;
    // While another advert is on screen the new one is only held for the next show.
    if (slot.showWanted && !slot.showing) ShowHeld(kind);
}

void ADManager::OnLoadFailed(AdKind kind) {
    if (kind == AdKind::Banner) {
        bannerLoading_ = false;
        return;
    }
    Slot& slot = SlotOf(kind);
    if (slot.loadsInFlight > 0) --slot.loadsInFlight;
    // A waiting player is let go once no load is left that could still serve the show.
    if (slot.showWanted && slot.loadsInFlight == 0) GiveUp(kind);
}

void ADManager::Subscribe(const std::shared_ptr<ads::Advert>& ad) {
    Handle<ADManager> self(this);
    // The advert owns these callbacks, so capturing it strongly would make a cycle that keeps it
    // alive for good.
    std::weak_ptr<ads::Advert> weak = ad;
    ad->onShown = [self, weak] {
        ADManager* m = self.Get();
        if (auto a = weak.lock(); m && a) m->OnShown(a);
    };
    ad->onClosed = [self, weak] {
        ADManager* m = self.Get();
        if (auto a = weak.lock(); m && a) m->OnClosed(a);
    };
    ad->onShowFailed = [self, weak](ads::AdError) {
        ADManager* m = self.Get();
        if (auto a = weak.lock(); m && a) m->OnShowFailed(a);
    };
    if (ad->kind() == AdKind::RewardVideo)
        ad->onRewardVerify = [self, weak](bool verified) {
            ADManager* m = self.Get();
            if (auto a = weak.lock(); m && a) m->OnRewardVerify(a, verified);
        };
}

// ---- showing ----

void ADManager::ShowBanner(bool state) {
    if (state) {
        bannerWanted_ = true;
        if (bannerAd)
            bannerAd->Show();
        else if (!bannerLoading_ && initialised_)   // before that, the start-up preload brings it
            LoadBannerAd(true);
        return;
    }
    // Clearing the flag also covers a banner still loading: OnLoaded then keeps it without showing
    // it.
    bannerWanted_ = false;
    if (bannerAd) {
        bannerAd->Destroy();
        bannerAd.reset();
    }
}

// Shows the held video, joins a load under way or starts one. `done` gets the outcome; `waitOver`
// runs as soon as there is nothing more to wait for, such as when the advert appears or is given
// up.
void ADManager::ShowRewardVideo(AdResultCallBack done, CallBack waitOver) {
    videoCallBack = done;
    // A video already on screen pays the newest callback when its reward is verified.
    if (reward_.showing) {
        if (waitOver) waitOver();
        return;
    }
    reward_.waitOver = waitOver;
    // The wait is set up before the show, so an advert that reports itself shown from inside Show
    // still ends it.
    reward_.waiting = true;
    reward_.waited = 0;
    if (rewardAd) {
        ShowHeld(AdKind::RewardVideo);
    } else if (reward_.loadsInFlight > 0) {
        reward_.showWanted = true;   // the load under way shows it
    } else {
        LoadReward(true);
    }
}

// Follows the same three routes as ShowRewardVideo, but its callback is told that the advert is
// over or that none came, never that a reward is due.
void ADManager::ShowInterstitial(AdResultCallBack done, CallBack waitOver) {
    interCallBack = done;
    if (inter_.showing) {
        if (waitOver) waitOver();
        return;
    }
    inter_.waitOver = waitOver;
    inter_.waiting = true;
    inter_.waited = 0;
    if (interstitialAd) {
        ShowHeld(AdKind::Interstitial);
    } else if (inter_.loadsInFlight > 0) {
        inter_.showWanted = true;
    } else {
        LoadInterstitialAd(true);
    }
}

// Needs a held advert of this kind. It moves to slot.showing before Show is called, because the
// event handlers compare against that pointer, and settled is reset so this showing can be
// verified once.
void ADManager::ShowHeld(AdKind kind) {
    Slot& slot = SlotOf(kind);
    auto& held = kind == AdKind::RewardVideo ? rewardAd : interstitialAd;
    slot.showWanted = false;
    // The advert on screen is no longer the held one, so a reload never takes it off screen.
    slot.showing = std::move(held);
    held.reset();
    slot.settled = false;
    slot.showing->Show();
}

void ADManager::EndWait(Slot& slot) {
    slot.waiting = false;
    slot.waited = 0;
    // The callback is taken out and the slot cleared before it runs, so a new wait started from
    // inside it isn't wiped afterwards.
    CallBack over = slot.waitOver;
    slot.waitOver = CallBack();
    if (over) over();
}

void ADManager::OnShown(const std::shared_ptr<ads::Advert>& ad) {
    if (ad->kind() == AdKind::Banner) return;
    Slot& slot = SlotOf(ad->kind());
    if (slot.showing != ad) return;
    // Ending the wait here also stops the time limit, so a long advert isn't given up while it
    // plays.
    if (slot.waiting) EndWait(slot);
}

void ADManager::OnRewardVerify(const std::shared_ptr<ads::Advert>& ad, bool verified) {
    Slot& slot = reward_;
    // At most once per showing.
    if (slot.showing != ad || slot.settled) return;
    slot.settled = true;
    // The verdict may come without a shown event before it, so the wait is ended here too.
    if (slot.waiting) EndWait(slot);
    if (verified) {
        AnswerVideo(AdResult::Rewarded);
    } else {
        // The advert still on screen stays; its closed event reloads again and tells the asker.
        LoadReward(false);
    }
}

void ADManager::OnClosed(const std::shared_ptr<ads::Advert>& ad) {
    if (ad->kind() == AdKind::Banner) return;
    Slot& slot = SlotOf(ad->kind());
    if (slot.showing != ad) return;
    if (slot.waiting) EndWait(slot);
    // The slot is freed before the answer goes out, so a callback that asks for another advert at
    // once isn't turned away as already showing.
    slot.showing->Destroy();
    slot.showing.reset();
    if (ad->kind() == AdKind::RewardVideo) {
        AnswerVideo(AdResult::NotRewarded);   // nothing left to answer when it was paid
        LoadReward(false);
    } else {
        RunInterCallBack(AdResult::Over);
        LoadInterstitialAd(false);
    }
}

void ADManager::OnShowFailed(const std::shared_ptr<ads::Advert>& ad) {
    if (ad->kind() == AdKind::Banner) return;
    AdKind kind = ad->kind();
    Slot& slot = SlotOf(kind);
    if (slot.showing != ad) return;
    slot.showing->Destroy();
    slot.showing.reset();
    GiveUp(kind);
    if (kind == AdKind::RewardVideo)
        LoadReward(false);
    else
        LoadInterstitialAd(false);
}

// Ends a request that can't be served, after a failed load, a failed show or a timeout.
void ADManager::GiveUp(AdKind kind) {
    Slot& slot = SlotOf(kind);
    // Read before the flags are cleared below. A show that fails before its shown event is still
    // waiting and yields NoAdvert; after that event the wait has ended, so it yields NotRewarded
    // or Over.
    bool wasWaiting = slot.waiting || slot.showWanted;
    slot.showWanted = false;
    if (slot.waiting) EndWait(slot);
    // One that failed after it was on screen was seen: no advert to wait for, but no reward.
    if (kind == AdKind::RewardVideo)
        AnswerVideo(wasWaiting ? AdResult::NoAdvert : AdResult::NotRewarded);
    else
        RunInterCallBack(wasWaiting ? AdResult::NoAdvert : AdResult::Over);
}

void ADManager::AnswerVideo(AdResult result) {
    // Exactly once: cleared before it runs, so a second ending finds nothing.
    AdResultCallBack done = videoCallBack;
    videoCallBack = AdResultCallBack();
    if (done) done(result);
}

void ADManager::RunInterCallBack(AdResult result) {
    // Copied and cleared first, so a callback that requests another interstitial keeps the one it
    // has just registered.
    AdResultCallBack next = interCallBack;
    interCallBack = AdResultCallBack();
    if (next) next(result);
}

// The splash is handed straight to the loader and uses no slot. It stops game time while on
// screen, and splashPaused_ records that, so the error path and OnDestroy restore time only when
// the splash stopped it.
void ADManager::LoadAndShowSplashAd() {
    EnsureLoader();
    Handle<ADManager> self(this);
    ads::SplashListener listener;
    listener.onShown = [self] {
        Time::timeScale = 0;
        if (ADManager* m = self.Get()) m->splashPaused_ = true;
    };
    listener.onClosed = [self] {
        Time::timeScale = 1;
        if (ADManager* m = self.Get()) m->splashPaused_ = false;
    };
    // An error after the splash showed must not leave game time stopped.
    listener.onError = [self](ads::AdError) {
        ADManager* m = self.Get();
        if (m && m->splashPaused_) {
            Time::timeScale = 1;
            m->splashPaused_ = false;
        }
    };
    adNative->ShowSplash({std::to_string(splashId), {Application::screenWidth(), Application::screenHeight()}},
                         listener);
}

void ADManager::OnDestroy() {
    // Held adverts and those on screen are separate pointers, so both sets are released.
    for (auto* ad : {&rewardAd, &interstitialAd, &bannerAd, &reward_.showing, &inter_.showing})
        if (*ad) {
            (*ad)->Destroy();
            ad->reset();
        }
    if (splashPaused_) Time::timeScale = 1;
}
