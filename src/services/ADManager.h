#pragma once
// The game's one front to the advertising SDK. When its scene component first becomes active it
// starts the SDK and preloads a banner, a rewarded video and an interstitial 0.1 s apart; it keeps
// at most one loaded advert of each kind ready and loads a fresh one after every showing.
//   ADManager::Instance()->ShowRewardVideo(AdResultCallBack([](AdResult r) { /* pay if Rewarded */ }));
//   ADManager::Instance()->ShowInterstitial(AdResultCallBack([](AdResult) { /* go on */ }));
//   ADManager::Instance()->ShowBanner(true);
// It opens no screen: the one who asks shows the waiting screen until `waitOver` and tells the
// player what the result means (gameplay/Adverts does both for the game's screens). A rewarded
// video or interstitial that cannot be had (no fill, a failed show, no answer within WaitLimit
// seconds) ends the wait and answers NoAdvert. Main thread only.
#include <cstdint>
#include <memory>

#include "core/Delegate.h"
#include "core/MonoSingleton.h"
#include "platform/ads/AdvertSdk.h"

// How a full-screen advert ended, for the one who asked for it; each request hears once.
enum class AdResult {
    Rewarded,      // a video watched and its reward verified: pay now
    NotRewarded,   // a video closed without a verified reward (skipped)
    Over,          // an interstitial shown and closed
    NoAdvert,      // none could be had
};
using AdResultCallBack = Delegate<AdResult>;

class ADManager : public MonoSingleton<ADManager> {
public:
    const char* TypeName() const override { return "ADManager"; }
    ADManager() = default;
    // A copy (a cloned scene object) starts with nothing loaded.
    ADManager(const ADManager& o) : MonoSingleton<ADManager>(o), waitTime(o.waitTime) {}
    ~ADManager() override;

    // Media and placement ids, from the settings.
    int64_t appId = 0;
    int64_t splashId = 0;
    int64_t bannerId = 0;
    int64_t videoId = 0;
    int64_t interstitialId = 0;
    float waitTime = 0.1f;   // seconds between the start-up preloads

    AdResultCallBack interCallBack;
    AdResultCallBack videoCallBack;
    std::shared_ptr<ads::Advert> rewardAd, interstitialAd, bannerAd;   // loaded, ready to show
    std::unique_ptr<ads::AdLoader> adNative;

    static constexpr float WaitLimit = 10;   // unscaled seconds the player waits for an advert

    void ShowBanner(bool state);
    // `done` hears the result once; `waitOver` runs once the wait for the advert is over (it is
    // on screen, or none could be had), so the waiting screen can close. A video asked for while
    // one is on screen gives that one's result to the newest `done`.
    void ShowRewardVideo(AdResultCallBack done, CallBack waitOver = {});
    void ShowInterstitial(AdResultCallBack done, CallBack waitOver = {});
    void LoadReward(bool showState);
    void LoadAndShowSplashAd();

    // The banner's express size in density-independent units, from the screen.
    static ads::AdSize BannerSize();

    void Init() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Tests: what is under way.
    bool initialised() const { return initialised_; }
    bool WaitingForAdvert() const { return reward_.waiting || inter_.waiting; }
    bool BannerWanted() const { return bannerWanted_; }

private:
    // Per kind of full-screen advert: loads under way, a show asked for, the advert on screen.
    struct Slot {
        int loadsInFlight = 0;
        bool showWanted = false;   // show whichever load completes first
        bool waiting = false;      // someone waits for an advert of this kind
        float waited = 0;          // unscaled seconds of that wait
        CallBack waitOver;
        std::shared_ptr<ads::Advert> showing;
        bool settled = false;      // the showing's reward was decided
    };

    void InitSDK();
    void LoadBannerAd(bool showState);
    void LoadInterstitialAd(bool showState);
    void LoadAD(float dt);   // the start-up preloads, one step per frame
    void EnsureLoader();

    void OnLoaded(ads::AdKind kind, std::shared_ptr<ads::Advert> ad);
    void OnLoadFailed(ads::AdKind kind);
    void Subscribe(const std::shared_ptr<ads::Advert>& ad);
    void ShowHeld(ads::AdKind kind);
    void OnShown(const std::shared_ptr<ads::Advert>& ad);
    void OnRewardVerify(const std::shared_ptr<ads::Advert>& ad, bool verified);
    void OnClosed(const std::shared_ptr<ads::Advert>& ad);
    void OnShowFailed(const std::shared_ptr<ads::Advert>& ad);
    // The waited-for advert of this kind cannot be had: the wait ends and the one who asked
    // hears NoAdvert (a video that was already on screen: NotRewarded).
    void GiveUp(ads::AdKind kind);
    void EndWait(Slot& slot);
    Slot& SlotOf(ads::AdKind kind) { return kind == ads::AdKind::RewardVideo ? reward_ : inter_; }
    void RunInterCallBack(AdResult result);
    void AnswerVideo(AdResult result);

    Slot reward_, inter_;
    bool bannerWanted_ = false;
    bool bannerLoading_ = false;
    bool initialised_ = false;
    bool preloading_ = false;
    int preloadStep_ = 0;
    float preloadWait_ = 0;
    bool splashPaused_ = false;
};
