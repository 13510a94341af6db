#pragma once
// The advertising mediation SDK as the game sees it: initialise once, make a loader, request
// banners, rewarded videos and interstitials by placement id, show a splash at once. This is the
// surface a bridge to a phone's real SDK implements; on the desktop and in tests the stand-in of
// StandInAdvertSdk.h sits behind it.
//
// Every callback arrives on the main thread from Update, never inside the call that caused it.
// An advert object reports nothing once destroyed. Sizes are density-independent units.
#include <functional>
#include <memory>
#include <string>

namespace ads {

struct AdConfig {
    std::string appId;            // media id at the advertising network
    std::string appName;          // media name
    std::string mediaKey;         // 64 letters and digits; a secret, never logged
    bool debug = false;
    bool shakeInteraction = false;
    bool advertisingIdAccess = false;
};

struct AdSize {
    int width = 0, height = 0;    // 0 x 0: no express size
};

struct AdRequest {
    std::string placementId;
    AdSize expressSize;
};

struct AdError {
    int code = 0;
    std::string message;
};

enum class AdKind { Banner, RewardVideo, Interstitial, Splash };

class Advert {
public:
    virtual ~Advert() = default;
    virtual AdKind kind() const = 0;
    virtual const std::string& placementId() const = 0;
    // Puts the advert on screen (a banner again when already shown). Its shown event, or its
    // show-failed event, follows.
    virtual void Show() = 0;
    // Takes it off screen and releases it; no event follows.
    virtual void Destroy() = 0;

    std::function<void()> onShown;
    std::function<void()> onClosed;               // the player dismissed it
    std::function<void(AdError)> onShowFailed;
    // Rewarded videos only, before their closed event: whether the reward is verified.
    std::function<void(bool verified)> onRewardVerify;
};

struct SplashListener {
    std::function<void(AdError)> onError;
    std::function<void()> onShown, onClosed, onClicked;
};

using LoadedCallBack = std::function<void(std::shared_ptr<Advert>)>;
using FailedCallBack = std::function<void(AdError)>;

class AdLoader {
public:
    virtual ~AdLoader() = default;
    virtual void LoadBanner(const AdRequest& request, LoadedCallBack onLoaded, FailedCallBack onFailed) = 0;
    virtual void LoadRewardVideo(const AdRequest& request, LoadedCallBack onLoaded, FailedCallBack onFailed) = 0;
    virtual void LoadInterstitial(const AdRequest& request, LoadedCallBack onLoaded, FailedCallBack onFailed) = 0;
    virtual void ShowSplash(const AdRequest& request, SplashListener listener) = 0;
};

class AdvertSdk {
public:
    virtual ~AdvertSdk() = default;
    // Reports once, through one of the two.
    virtual void Init(const AdConfig& config, std::function<void()> onSuccess, FailedCallBack onFailure) = 0;
    virtual std::unique_ptr<AdLoader> CreateLoader() = 0;
    // Delivers due callbacks and moves what is on screen on; once a frame on unscaled seconds
    // (a splash pauses game time).
    virtual void Update(float unscaledSeconds) = 0;
};

// The SDK in use: the one installed, else a stand-in with its default behaviour.
AdvertSdk& Sdk();
void Install(std::unique_ptr<AdvertSdk> sdk);
// Drops the SDK and everything it still meant to report (tests, shutdown).
void Reset();

const char* KindName(AdKind kind);

}  // namespace ads
