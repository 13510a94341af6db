// Stand-in for the advertising mediation SDK: fakes fill, loads and showings and draws its own
// advert card and banner above the game; configured by StandInOptions (see the header).
#include "platform/ads/StandInAdvertSdk.h"

#include "engine/GlobalResets.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/SdkOverlay.h"

using namespace engine;

namespace ads {

namespace {
std::unique_ptr<AdvertSdk> g_sdk;

// Above the game's three layers, below the debug overlay.
constexpr int kOverlayOrder = 90;
constexpr int kErrorNoFill = 20001;
constexpr int kErrorNotInitialised = 40001;
constexpr int kErrorShow = 50001;

bool Contains(const std::vector<std::string>& list, const std::string& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}
}  // namespace

const char* KindName(AdKind kind) {
    switch (kind) {
        case AdKind::Banner: return "Banner";
        case AdKind::RewardVideo: return "RewardVideo";
        case AdKind::Interstitial: return "Interstitial";
        case AdKind::Splash: return "Splash";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

AdvertSdk& Sdk() {
    if (!g_sdk) g_sdk = std::make_unique<StandInAdvertSdk>();
    return *g_sdk;
}
// The SDK in use before is destroyed here, which takes its card and banner off the screen.
// References to it from Sdk() end with it.
void Install(std::unique_ptr<AdvertSdk> sdk) { g_sdk = std::move(sdk); }
void Reset() { g_sdk.reset(); }

class StandInAdvert;

// Owned by the SDK object; adverts, loaders, buttons and queued calls hold it weakly. The game may
// keep an advert or a loader longer than the SDK, and their calls then do nothing.
struct StandInAdvertSdk::Core : std::enable_shared_from_this<Core> {
    StandInOptions options;
    std::function<void(const std::string&)> record;
    bool initialised = false;
    // Raised before use, so the first advert gets 1 and 0 is free to mean "none" in cardSerial and
    // bannerSerial.
    int serial = 0;
    platform::SdkCalls calls;

    // What is on screen.
    Handle<SceneObject> overlay;
    Handle<SceneObject> cardView, bannerView;
    std::weak_ptr<StandInAdvert> card;      // the full-screen advert up now
    std::weak_ptr<StandInAdvert> banner;    // the banner up now
    int cardSerial = 0, bannerSerial = 0;   // which advert they are (also while it is freed)
    SplashListener splash;                  // the splash up now (when `splashUp`)
    // A splash has no StandInAdvert behind it and leaves `card` empty; this flag is what sends
    // Tick, Skip and Close down the splash path.
    bool splashUp = false;
    // Seconds until the card may be closed, counted down by Tick. cardDone is set at the end of
    // the countdown or by a skip, and Close refuses until then.
    float cardLeft = 0;
    bool cardDone = false;

    void Later(double delay, std::function<void()> run) { calls.Later(delay, std::move(run)); }
    void Rec(const std::string& line) {
        if (record) record(line);
    }
    SceneObject* Overlay();
    SceneObject* MakeView(const std::string& templatePath, const std::string& name);
    void OpenCard(const std::string& title, bool skippable);
    void CloseCard();
    void RefreshCard();
    void Tick(float dt);
    bool Skip();
    bool Close();
    void ShowBanner(StandInAdvert& ad);
    void HideBanner();
};

// The game owns the advert through the shared pointer given to its loaded callback, and the core
// keeps only weak references. Letting go of the last pointer therefore takes the advert off the
// screen through the destructor, just as Destroy does.
class StandInAdvert : public Advert, public std::enable_shared_from_this<StandInAdvert> {
public:
    StandInAdvert(std::weak_ptr<StandInAdvertSdk::Core> core, AdKind kind, std::string id, AdSize size, int serial)
        : core_(std::move(core)), kind_(kind), id_(std::move(id)), size_(size), serial_(serial) {}
    ~StandInAdvert() override { Take(); }

    AdKind kind() const override { return kind_; }
    const std::string& placementId() const override { return id_; }
    // The name used in the record, for example "RewardVideo#3" for the third advert loaded.
    std::string Name() const { return std::string(KindName(kind_)) + "#" + std::to_string(serial_); }
    AdSize size() const { return size_; }
    int serial() const { return serial_; }
    bool destroyed() const { return destroyed_; }

    void Show() override {
        auto core = core_.lock();
        if (!core || destroyed_) return;
        core->Rec("Show " + Name());
        auto self = weak_from_this();
        // The queued call captures weak references only. A strong one to the core would sit in the
        // core's own queue and keep it alive. Failure is reported later through onShowFailed, and
        // not if the advert has been destroyed or released by then.
        auto fail = [core, weak = core_, self](std::string why) {
            core->Later(core->options.eventSeconds, [weak, self, why] {
                auto c = weak.lock();
                auto ad = self.lock();
                if (!c || !ad || ad->destroyed_) return;
                c->Rec("show failed " + ad->Name());
                if (ad->onShowFailed) ad->onShowFailed(AdError{kErrorShow, why});
            });
        };
        // Checked before anything is drawn, so a configured failure leaves the screen as it was.
        if (Contains(core->options.failingShows, id_)) return fail("the advert could not be shown");
        if (kind_ == AdKind::Banner) {
            core->ShowBanner(*this);
        } else {
            // Only one full-screen card can be up, a splash included, so showing the same rewarded
            // video twice fails the second time. Banners skip this check because they may share
            // the screen with a card.
            if (core->cardView.Get()) return fail("another advert is on screen");
            core->OpenCard(kind_ == AdKind::RewardVideo ? "激励视频" : "插屏广告", kind_ == AdKind::RewardVideo);
            // Must follow OpenCard, which starts with CloseCard and would clear both fields again.
            core->card = weak_from_this();
            core->cardSerial = serial_;
        }
        // A banner that is already up reports its shown event again as well.
        Emit("shown", [](StandInAdvert& ad) {
            if (ad.onShown) ad.onShown();
        });
    }

    void Destroy() override {
        // A second call does nothing, so the record holds one Destroy line for each advert.
        if (destroyed_) return;
        if (auto core = core_.lock()) core->Rec("Destroy " + Name());
        Take();
        // Events still queued look at this flag and drop themselves, which is how an advert stays
        // silent after Destroy even while the game holds it.
        destroyed_ = true;
    }

    // An event for this advert, later, unless it is destroyed by then.
    void Emit(const std::string& what, std::function<void(StandInAdvert&)> fire) {
        // The line is recorded when the event fires, not when it is queued, so the record keeps
        // the order in which the game heard of things.
        auto core = core_.lock();
        if (!core) return;
        core->Later(core->options.eventSeconds, [weak = core_, self = weak_from_this(), what, fire] {
            auto c = weak.lock();
            auto ad = self.lock();
            if (!c || !ad || ad->destroyed_) return;
            c->Rec(what + " " + ad->Name());
            fire(*ad);
        });
    }

private:
    // Off the screen, if it is up.
    void Take() {
        auto core = core_.lock();
        if (!core) return;
        // Compared by serial because Take also runs in the destructor, where the weak pointer in
        // the core can no longer be locked. Serials start at 1, so an empty slot with 0 never
        // matches.
        if (core->cardSerial == serial_) core->CloseCard();
        if (core->bannerSerial == serial_) core->HideBanner();
    }

    std::weak_ptr<StandInAdvertSdk::Core> core_;
    AdKind kind_;
    std::string id_;
    AdSize size_;
    int serial_;
    bool destroyed_ = false;
};

// ---- drawing ----

SceneObject* StandInAdvertSdk::Core::Overlay() { return platform::SdkOverlay(overlay, "AdvertOverlay", kOverlayOrder); }

// Without its look the advert still works; it is then a plain dark sheet.
SceneObject* StandInAdvertSdk::Core::MakeView(const std::string& templatePath, const std::string& name) {
    return platform::SdkView(Overlay(), templatePath, name, "advert");
}

namespace {
// These helpers skip a missing view, child or component, so a card without its template still
// counts down and can be driven by PressSkip and PressClose.
void SetText(SceneObject* view, const char* path, const std::string& text) {
    if (!view) return;
    if (SceneObject* o = view->Find(path))
        if (auto* t = o->GetComponent<Text>()) t->text = text;
}
void SetShown(SceneObject* view, const char* path, bool shown) {
    if (!view) return;
    if (SceneObject* o = view->Find(path)) o->SetActive(shown);
}
template <class F>
void OnClick(SceneObject* view, const char* path, F f) {
    if (!view) return;
    if (SceneObject* o = view->Find(path))
        if (auto* b = o->GetComponent<Button>()) {
            b->onClick.RemoveAllListeners();
            b->onClick.AddListener(f);
        }
}
}  // namespace

void StandInAdvertSdk::Core::OpenCard(const std::string& title, bool skippable) {
    // Clears the previous owner and the splash flag along with the old view, so callers must set
    // card, cardSerial or splashUp after this method returns.
    CloseCard();
    SceneObject* view = MakeView("Sdk/AdCard", "AdCard");
    cardView = view;
    // A negative length counts as zero; such a card is done at the next Tick.
    cardLeft = std::max(0.f, options.videoSeconds);
    cardDone = false;
    SetText(view, "Card/Kind", title);
    SetShown(view, "Card/AdSkipBtn", skippable);
    SetShown(view, "Card/AdCloseBtn", false);
    // The button lives in the scene, so its handler must neither keep the core alive nor rely on
    // it still being there.
    std::weak_ptr<Core> weak = weak_from_this();
    OnClick(view, "Card/AdSkipBtn", [weak] {
        if (auto c = weak.lock()) c->Skip();
    });
    OnClick(view, "Card/AdCloseBtn", [weak] {
        if (auto c = weak.lock()) c->Close();
    });
    RefreshCard();
}

void StandInAdvertSdk::Core::RefreshCard() {
    SceneObject* view = cardView.Get();
    if (!view) return;
    // Rounds up so that the display reaches 0 only at the end: 2.4 shows 3. The small subtraction
    // absorbs float error, so 3.00005 shows 3 and not 4.
    int secs = int(std::ceil(cardLeft - 1e-4f));
    SetText(view, "Card/Countdown", cardDone ? "奖励已发放" : std::to_string(secs) + " 秒");
    // Only a rewarded video may say that the reward was given; an interstitial replaces that text
    // with one saying it can be closed.
    if (auto ad = card.lock(); ad && ad->kind() != AdKind::RewardVideo && cardDone)
        SetText(view, "Card/Countdown", "可以关闭");
    SetShown(view, "Card/AdCloseBtn", cardDone);
    if (cardDone) SetShown(view, "Card/AdSkipBtn", false);
    // The bar fills as time passes: with 5 seconds in all and 2 left it stands at 1 - 2/5 = 0.6. A
    // length of zero shows it full and avoids the division.
    if (SceneObject* bar = view->Find("Card/Bar/Fill"))
        if (auto* img = bar->GetComponent<Image>())
            img->fillAmount = options.videoSeconds > 0 ? 1 - cardLeft / options.videoSeconds : 1;
}

// Removes the card without any event; Close queues the closed event itself, and Destroy relies on
// there being none. It may be called with no card up.
void StandInAdvertSdk::Core::CloseCard() {
    if (SceneObject* v = cardView.Get()) Scene::Get().DestroyImmediate(v);
    cardView.Reset();
    card.reset();
    cardSerial = 0;
    splashUp = false;
}

void StandInAdvertSdk::Core::Tick(float dt) {
    // A finished card stands still until it is closed, so the end of the countdown is handled
    // once.
    if (!cardView.Get() || cardDone) return;
    cardLeft -= dt;
    if (cardLeft <= 0) {
        cardLeft = 0;
        // Set before the splash branch because Close refuses a card that is not done.
        cardDone = true;
        if (splashUp) {
            // A splash closes itself when its time is up.
            Close();
            return;
        }
        // Playing to the end earns the reward at this point, before the player closes the card. An
        // interstitial only becomes closable.
        if (auto ad = card.lock(); ad && ad->kind() == AdKind::RewardVideo)
            ad->Emit("verify true", [](StandInAdvert& a) {
                if (a.onRewardVerify) a.onRewardVerify(true);
            });
    }
    RefreshCard();
}

bool StandInAdvertSdk::Core::Skip() {
    // Once the countdown has ended a skip is refused, so "verify false" cannot follow "verify
    // true" for the same showing.
    if (!cardView.Get() || cardDone) return false;
    if (splashUp) {
        cardDone = true;
        return Close();
    }
    auto ad = card.lock();
    // An interstitial cannot be skipped; it has to run its time and then be closed.
    if (!ad || ad->kind() != AdKind::RewardVideo) return false;
    // Queued ahead of the closed event that Close adds with the same delay, since the game is to
    // hear about the reward before the closing.
    ad->Emit("verify false", [](StandInAdvert& a) {
        if (a.onRewardVerify) a.onRewardVerify(false);
    });
    cardDone = true;
    return Close();
}

bool StandInAdvertSdk::Core::Close() {
    if (!cardView.Get() || !cardDone) return false;
    if (splashUp) {
        // Copied because the queued call runs later, when another splash may already have
        // overwritten the stored listener.
        SplashListener l = splash;
        CloseCard();
        Rec("closed Splash");
        Later(options.eventSeconds, [l] {
            if (l.onClosed) l.onClosed();
        });
        return true;
    }
    // Locked before CloseCard, which resets the weak pointer and would leave nobody to send the
    // closed event to.
    auto ad = card.lock();
    CloseCard();
    if (ad)
        ad->Emit("closed", [](StandInAdvert& a) {
            if (a.onClosed) a.onClosed();
        });
    return true;
}

void StandInAdvertSdk::Core::ShowBanner(StandInAdvert& ad) {
    // The same banner stays where it is. The view is checked too, since it can vanish with its
    // scene while the serial remains; the banner is then drawn anew.
    if (bannerSerial == ad.serial() && bannerView.Get()) return;
    // There is one banner at a time, and the one replaced gets no closed event.
    HideBanner();
    SceneObject* view = MakeView("Sdk/AdBanner", "AdBanner");
    bannerView = view;
    banner = ad.weak_from_this();
    bannerSerial = ad.serial();
    // The express size is in density-independent units; the canvas in its own units.
    AdSize size = ad.size();
    float pxPerDp = Application::screenDpi() / 160.f;
    // Without a width the banner spans the screen, and without a height it is a fifth as high as
    // it is wide: 1000 pixels wide gives 200 high.
    float w = size.width > 0 ? size.width * pxPerDp : float(Application::screenWidth());
    float h = size.height > 0 ? size.height * pxPerDp : w / 5;
    // Stays 1 when the canvas is missing or reports no positive factor, so the division below is
    // always possible.
    float scale = 1;
    if (SceneObject* o = overlay.Get())
        if (auto* c = o->GetComponent<Canvas>()) scale = c->scaleFactor() > 0 ? c->scaleFactor() : 1;
    RectTransform* rt = view->transform();
    // Both anchors and the pivot sit at the bottom centre, so position 0, 0 rests on the parent's
    // lower edge. As the anchors coincide, the size delta is the banner's whole size.
    rt->SetAnchors({0.5f, 0}, {0.5f, 0});
    rt->SetPivot({0.5f, 0});
    rt->SetAnchoredPosition({0, 0});
    // At 320 dpi a size of 300x60 units becomes 600x120 pixels; with a canvas scale of 1.5 that is
    // 400x80 canvas units.
    rt->SetSizeDelta({w / scale, h / scale});
    // The banner stays under a card that opens later.
    view->SetAsFirstSibling();
}

// Can be called with no banner up; ShowBanner does so each time before it draws a new one.
void StandInAdvertSdk::Core::HideBanner() {
    if (SceneObject* v = bannerView.Get()) Scene::Get().DestroyImmediate(v);
    bannerView.Reset();
    banner.reset();
    bannerSerial = 0;
}

// ---- loading ----

namespace {
// A loader kept after its SDK is gone drops requests without calling either callback.
class StandInLoader : public AdLoader {
public:
    explicit StandInLoader(std::weak_ptr<StandInAdvertSdk::Core> core) : core_(std::move(core)) {}

    void LoadBanner(const AdRequest& r, LoadedCallBack ok, FailedCallBack fail) override {
        Load(AdKind::Banner, r, std::move(ok), std::move(fail));
    }
    void LoadRewardVideo(const AdRequest& r, LoadedCallBack ok, FailedCallBack fail) override {
        Load(AdKind::RewardVideo, r, std::move(ok), std::move(fail));
    }
    void LoadInterstitial(const AdRequest& r, LoadedCallBack ok, FailedCallBack fail) override {
        Load(AdKind::Interstitial, r, std::move(ok), std::move(fail));
    }

    void ShowSplash(const AdRequest& r, SplashListener listener) override {
        auto core = core_.lock();
        if (!core) return;
        core->Rec("ShowSplash " + r.placementId + " " + std::to_string(r.expressSize.width) + "x" +
                  std::to_string(r.expressSize.height));
        // Decided at the moment of the call but reported only after loadSeconds, as a real load
        // would.
        std::string why = Refusal(*core, r.placementId);
        if (why.empty() && core->cardView.Get()) why = "another advert is on screen";
        if (!why.empty()) {
            core->Later(core->options.loadSeconds, [weak = core_, listener, why] {
                auto c = weak.lock();
                if (!c) return;
                c->Rec("error Splash");
                if (listener.onError) listener.onError(AdError{kErrorNoFill, why});
            });
            return;
        }
        core->Later(core->options.loadSeconds, [weak = core_, listener] {
            auto core = weak.lock();
            if (!core) return;
            // Looked at again because another advert may have opened while the splash was loading.
            if (core->cardView.Get()) {
                if (listener.onError) listener.onError(AdError{kErrorShow, "another advert is on screen"});
                return;
            }
            core->OpenCard("开屏广告", true);
            // Set after OpenCard, which clears it; without it the card would have no owner, and
            // Skip would refuse it.
            core->splashUp = true;
            core->splash = listener;
            SetShown(core->cardView.Get(), "Card/AdSkipBtn", true);
            core->Rec("shown Splash");
            core->Later(core->options.eventSeconds, [listener] {
                if (listener.onShown) listener.onShown();
            });
        });
    }

private:
    // An empty result means the request is accepted. Missing initialisation is named before lack
    // of fill; fillNone refuses all placements, failingLoads only those listed.
    static std::string Refusal(const StandInAdvertSdk::Core& core, const std::string& id) {
        if (!core.initialised) return "the advertising SDK is not initialised";
        if (core.options.fillNone || Contains(core.options.failingLoads, id)) return "no advert to fill the request";
        return "";
    }

    void Load(AdKind kind, const AdRequest& r, LoadedCallBack ok, FailedCallBack fail) {
        auto core = core_.lock();
        if (!core) return;
        std::string line = std::string("Load") + KindName(kind) + " " + r.placementId;
        // The size is recorded only if one was given: "LoadBanner b1 320x50", but "LoadRewardVideo
        // r1".
        if (r.expressSize.width || r.expressSize.height)
            line += " " + std::to_string(r.expressSize.width) + "x" + std::to_string(r.expressSize.height);
        core->Rec(line);
        // Reason and code are fixed now, so a request made before initialisation fails even if
        // Init succeeds during the wait.
        std::string why = Refusal(*core, r.placementId);
        int code = core->initialised ? kErrorNoFill : kErrorNotInitialised;
        std::weak_ptr<StandInAdvertSdk::Core> weak = core;
        core->Later(core->options.loadSeconds, [weak, kind, r, ok, fail, why, code] {
            auto c = weak.lock();
            if (!c) return;
            if (!why.empty()) {
                c->Rec(std::string("failed ") + KindName(kind) + " " + r.placementId);
                if (fail) fail(AdError{code, why});
                return;
            }
            // The serial is taken on delivery, so failed loads use up no number. This local
            // pointer is the only owner: if the callback does not keep the advert, it is freed as
            // soon as the callback returns.
            auto ad = std::make_shared<StandInAdvert>(weak, kind, r.placementId, r.expressSize, ++c->serial);
            c->Rec("loaded " + ad->Name());
            if (ok) ok(ad);
        });
    }

    std::weak_ptr<StandInAdvertSdk::Core> core_;
};
}  // namespace

// ---- the SDK ----

StandInAdvertSdk::StandInAdvertSdk(StandInOptions options) : core_(std::make_shared<Core>()) {
    core_->options = std::move(options);
    // Calls the virtual Record, which RecordingAdvertSdk overrides to keep the lines.
    core_->record = [this](const std::string& line) { Record(line); };
}

StandInAdvertSdk::~StandInAdvertSdk() {
    // Cut off first: the lambda points at this object, whose derived part is already gone, while
    // Update may still hold the core.
    core_->record = nullptr;
    // The card and banner go before the overlay they are drawn on. No closed event is sent for
    // either.
    core_->CloseCard();
    core_->HideBanner();
    if (SceneObject* o = core_->overlay.Get()) Scene::Get().DestroyImmediate(o);
}

// Changes act from the next use on. A new videoSeconds applies to the next card's countdown, but
// it alters the bar of a card already open.
StandInOptions& StandInAdvertSdk::options() { return core_->options; }

void StandInAdvertSdk::Init(const AdConfig& config, std::function<void()> onSuccess, FailedCallBack onFailure) {
    // The media key is a secret: only whether it has its length goes into the record.
    core_->Rec("Init " + config.appId + " " + config.appName + " key " +
               (config.mediaKey.size() == 64 ? "ok" : "bad") + (config.debug ? " debug" : ""));
    std::weak_ptr<Core> weak = core_;
    // Fixed at the call: an empty app id fails just as the initFails option does.
    bool fails = core_->options.initFails || config.appId.empty();
    core_->Later(0, [weak, fails, onSuccess, onFailure] {
        auto c = weak.lock();
        if (!c) return;
        if (fails) {
            c->Rec("init failed");
            if (onFailure) onFailure(AdError{kErrorNotInitialised, "the advertising SDK could not start"});
            return;
        }
        // Set before the callback, so that the game can load adverts from inside onSuccess. Until
        // this queued call runs, loads are refused as not initialised.
        c->initialised = true;
        c->Rec("init ok");
        if (onSuccess) onSuccess();
    });
}

std::unique_ptr<AdLoader> StandInAdvertSdk::CreateLoader() {
    core_->Rec("CreateLoader");
    return std::make_unique<StandInLoader>(core_);
}

void StandInAdvertSdk::Update(float unscaledSeconds) {
    // Keep ourselves alive: a callback may install another SDK.
    auto core = core_;
    core->calls.Advance(unscaledSeconds);
    // The card moves on before the queued callbacks run, so a callback that shows or destroys an
    // advert finds this frame's state complete.
    core->Tick(unscaledSeconds);
    core->calls.RunDue();
}

bool StandInAdvertSdk::PressSkip() { return core_->Skip(); }
bool StandInAdvertSdk::PressClose() { return core_->Close(); }
bool StandInAdvertSdk::CardShown() const { return core_->cardView.Get() != nullptr; }
bool StandInAdvertSdk::BannerShown() const { return core_->bannerView.Get() != nullptr; }
// Gives 0 for a finished card as well as for none; CardShown tells the two apart.
float StandInAdvertSdk::CardSecondsLeft() const { return core_->cardView.Get() ? core_->cardLeft : 0; }

int RecordingAdvertSdk::Count(const std::string& prefix) const {
    // Counts lines that begin with the prefix, minding case: "Load" counts requests of all three
    // kinds but not "loaded" lines.
    return int(std::count_if(calls_.begin(), calls_.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

}  // namespace ads

namespace {
// Drops the advert SDK, with what it shows, in the engine's Services reset stage.
const engine::GlobalReset kGlobalReset{engine::ResetStage::Services, [] { ads::Reset(); }};
}  // namespace
