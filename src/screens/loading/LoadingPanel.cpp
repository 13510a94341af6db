/*
 * Carries a launch from sign-in to play as a chain of answers from the account service. Opening
 * the screen sets up the service and asks for the current account; a known account goes on to the
 * compliance check, whose pass starts the bar, and the end of the bar leads to the home screens or
 * the last song. Callbacks hold a weak pointer to alive_, so an answer for a screen that is gone
 * is dropped, while checkSerial_ drops account answers that a newer step has overtaken.
 */
#include "screens/loading/LoadingPanel.h"

#include "core/MessageManager.h"
#include "core/Settings.h"
#include "core/StringFormat.h"
#include "data/UserDataManager.h"
#include "screens/restore/RestorePanel.h"
#include "engine/Log.h"
#include "gameplay/AudioManager.h"
#include "platform/account/AccountSdk.h"
#include "ui/UIPanelManager.h"
#include "gameplay/GameCtrl.h"
#include "services/ConfigData.h"

using namespace engine;

namespace {
constexpr const char* kClick = "Click_002";

// The click sounds before the handler runs, so the handlers themselves play none.
void Bind(const Handle<Button>& button, std::function<void()> onClick) {
    if (Button* b = button.Get())
        b->onClick.AddListener([onClick] {
            AudioManager::Instance().PlayAudio(kClick);
            onClick();
        });
}

void ShowTip(const std::string& text) {
    // The tip panel is opened first so that it is there to take the message.
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    MessageManager::BroadMessage("OnHandleTipMessage", text);
}

bool Configured(PanelType type) {
    auto& dic = PanelConfigScriptObject::Instance().panelDic;
    return dic.find(type) != dic.end();
}
}  // namespace

// The bar's completion captures this without testing alive_, so killing the tween is what keeps it
// from running on a destroyed screen.
LoadingPanel::~LoadingPanel() {
    *alive_ = false;
    tween::Kill(loadingTweener);
    Timer::Cancel(retryTimer_);
}

void LoadingPanel::OnAwaken() {
    progressImage = Item<Image>("ProgressBar");
    progressText = Item<Text>("ProgressText");
    ageBtn = Item<Button>("AgeBtn");
    closeBtn = Item<Button>("CloseBtn");
    loginBtn = Item<Button>("LoginBtn");
    anchorObj = Item<SceneObject>("TipAnchor");
    progressObj = Item<SceneObject>("Progress");
    Bind(ageBtn, [this] { OnHandleAgeBtn(); });
    Bind(closeBtn, [this] { OnHandleCloseBtn(); });
    Bind(loginBtn, [this] { OnHandleLoginBtn(); });
}

void LoadingPanel::Init() {
    // The login button swells to 1.2 and shrinks back for as long as the tween lives.
    if (Button* b = loginBtn.Get()) tween::Scale(b->transform(), PulseScale, 1).Loops(-1, tween::Loop::Yoyo);
}

void LoadingPanel::OnOpenPanel() {
    BasePanel::OnOpenPanel();
    SetLoginState(true);
    if (SceneObject* notice = anchorObj.Get()) notice->SetActive(false);
    // Registered once, not at each opening, or one failure would show the tip several times.
    // Dispose clears the flag because the watcher registered earlier dies with the old alive_.
    if (!watchingTables_) {
        watchingTables_ = true;
        std::weak_ptr<bool> alive = alive_;
        ConfigData::Instance().WhenFailed(CallBack([alive] {
            if (alive.lock()) ShowTip(TablesTip);
        }));
    }
    InitSDK();
}

void LoadingPanel::SetLoginState(bool state) {
    // The login button and the bar are opposites: showing one hides the other.
    if (Button* b = loginBtn.Get()) b->gameObject()->SetActive(state);
    if (SceneObject* p = progressObj.Get()) p->SetActive(!state);
}

void LoadingPanel::InitSDK() {
    const SettingsValues& s = Settings::Get();
    account::CoreSettings core;
    core.clientId = s.loginClientId;
    core.clientToken = s.loginClientToken;
    core.language = "zh_CN";
    core.logging = true;
    account::ComplianceOptions compliance;
    compliance.offerAccountSwitch = true;
    compliance.reportAgeRange = true;
    account::AccountSdk& sdk = account::Sdk();
    sdk.Init(core, {compliance});
    std::weak_ptr<bool> alive = alive_;
    // Set before CheckAccount, since a known account starts the compliance check and its result
    // arrives through this callback.
    sdk.SetComplianceCallBack([this, alive](int code, std::string message) {
        if (alive.lock()) ComplianceCallBack(code, std::move(message));
    });
    CheckAccount();
}

void LoadingPanel::CheckAccount() {
    Timer::Cancel(retryTimer_);
    std::weak_ptr<bool> alive = alive_;
    // Each query takes a new number and only the latest may act. If query 4 is still out when the
    // player presses login, the number becomes 5 and the answer to 4 is ignored.
    int serial = ++checkSerial_;
    account::Sdk().GetCurrentAccount(
        [this, alive, serial](std::optional<account::Account> current) {
            // An answer overtaken by a sign-in or a newer check must not sign the player out.
            if (!alive.lock() || serial != checkSerial_) return;
            // An answer, with or without an account, ends the run of failures, so the next
            // back-off starts at one second again.
            retryDelay_ = RetryFirst;
            if (current) {
                userIdentifier = current->unionId;
                // Nothing more happens here: the bar waits for the Passed code in
                // ComplianceCallBack.
                account::Sdk().StartCompliance(userIdentifier);
                return;
            }
            account::Sdk().SignOut();
            SetLoginState(true);
        },
        [this, alive, serial](account::Error error) {
            if (!alive.lock() || serial != checkSerial_) return;
            // A failed query says nothing about the account, so the player is not signed out, only
            // asked about again later.
            Log::Warning("the account could not be checked: " + error.message);
            RetryCheckAccount();
        });
}

void LoadingPanel::RetryCheckAccount() {
    // Later, never from inside the failing call: offline this would spin.
    float delay = retryDelay_;
    // The delay was read before the doubling, so failures in a row wait 1, 2, 4 and then 4 seconds
    // each time.
    retryDelay_ = std::min(retryDelay_ * 2, RetryMost);
    std::weak_ptr<bool> alive = alive_;
    retryTimer_ = Timer::Register(delay, CallBack([this, alive] {
                                      if (alive.lock()) CheckAccount();
                                  }),
                                  {}, false, true);
}

void LoadingPanel::OnHandleLoginBtn() {
    // A second press while a sign-in is open is ignored; both outcomes below clear the flag.
    if (signingIn_) return;
    signingIn_ = true;
    // Makes any account query still out stale, and the next line stops a waiting retry, so neither
    // interferes with this sign-in.
    ++checkSerial_;
    Timer::Cancel(retryTimer_);
    std::weak_ptr<bool> alive = alive_;
    account::Sdk().SignIn(
        {"public_profile"},
        [this, alive](account::Account signedIn) {
            if (!alive.lock()) return;
            signingIn_ = false;
            userIdentifier = signedIn.unionId;
            // A sign-in does not start the bar itself; it goes through the same account query and
            // compliance check as a player already signed in.
            CheckAccount();
        },
        [this, alive](account::Error error) {
            if (!alive.lock()) return;
            signingIn_ = false;
            // Cancelled or failed: the button again, and the player's press tries again.
            Log::Info("sign-in did not complete: " + error.message);
            SetLoginState(true);
        });
}

bool LoadingPanel::IsShown() const {
    // The panel is hidden when closed, so its existence is not enough: the object must also be
    // active.
    SceneObject* o = panelObj.Get();
    return o && o->activeSelf();
}

void LoadingPanel::ComplianceCallBack(int code, std::string) {
    bool shown = IsShown();
    // A player signed out or held back from playing must not be let in by a bar already under
    // way; a network error or a code the game does not know leaves the screen as it is.
    bool stops = code == account::Code::Exited || code == account::Code::SwitchAccount ||
                 code == account::Code::RealNameStopped || code == account::Code::TimeLimit ||
                 code == account::Code::AgeLimit || code == account::Code::PeriodRestricted;
    // Done before the switch so that every stopping code halts the bar. PeriodRestricted has no
    // case of its own: it stops a running bar but signs nobody out.
    if (stops) StopLoading();
    switch (code) {
        case account::Code::Passed:
            // A pass for a screen that has closed starts nothing over the game.
            if (shown) StartLoading();
            break;
        case account::Code::Exited:
        case account::Code::SwitchAccount:
        case account::Code::RealNameStopped:
            account::Sdk().SignOut();
            SetLoginState(true);
            // Asks again only on a visible screen; behind a running game the sign-out and the
            // reset are enough.
            if (shown) CheckAccount();
            break;
        case account::Code::TimeLimit:
        case account::Code::AgeLimit:
            // Unlike the cases above, no new account query follows: the login button waits for the
            // player.
            account::Sdk().SignOut();
            SetLoginState(true);
            break;
        case account::Code::NetworkError:
            ShowTip(NetworkTip);
            break;
        default:
            break;
    }
}

void LoadingPanel::StopLoading() {
    // With no bar running there is nothing to undo, and the login button is left as it is.
    if (!tween::IsActive(loadingTweener)) return;
    tween::Kill(loadingTweener);
    loadingTweener = {};
    // The bar stopped half-way: the login button lets the player try again.
    SetLoginState(true);
}

void LoadingPanel::StartLoading() {
    SetLoginState(false);
    // A second pass while the bar runs restarts it from zero instead of leaving two tweens that
    // would both finish.
    tween::Kill(loadingTweener);
    Image* bar = progressImage.Get();
    if (!bar) {
        Log::Error("the loading bar is missing: ProgressBar");
        // A missing bar must not block the launch, so loading counts as done at once.
        OnLoadingDone();
        return;
    }
    bar->fillAmount = 0;
    Handle<Image> barHandle(bar);
    Handle<Text> label = progressText;
    // Captures handles, not pointers, so an update after the image or the label is destroyed does
    // nothing.
    auto show = [barHandle, label] {
        Image* b = barHandle.Get();
        if (Text* t = label.Get(); t && b) t->text = Format("Loading...{0:p0}", b->fillAmount);
    };
    show();
    loadingTweener = tween::Fill(bar, 1, LoadingTime).From(0.f).OnUpdate(show).OnComplete([this] {
        // Cleared before going on, so a later StopLoading finds no active bar.
        loadingTweener = {};
        OnLoadingDone();
    });
}

void LoadingPanel::OnLoadingDone() {
    // A damaged save waits for the player's choice of record first.
    std::weak_ptr<bool> waiting = alive_;
    RestorePanel::AfterDecision([this, waiting] {
        if (waiting.lock()) GoOn();
    });
}

void LoadingPanel::GoOn() {
    // Hidden, not destroyed: later compliance results still find the screen.
    UIPanelManager::Instance().ClosePanel(PanelType::LoadingPanel);
    UserDataManager& save = UserDataManager::Instance();
    // A stored 1 leads home; any other value goes straight to the last song.
    if (save.NewPlayer() == 1) {
        OpenHome();
        return;
    }
    // A song that cannot be fetched must not leave an empty field: home, after the tip.
    std::weak_ptr<bool> alive = alive_;
    GameCtrl::Instance().GameReady(save.LastSongID(), CallBack([this, alive] {
                                       if (alive.lock()) OpenHome();
                                   }));
}

void LoadingPanel::OpenHome() {
    // Both screens are checked before either is opened, so home never comes up half complete.
    if (!Configured(PanelType::CommonPanel) || !Configured(PanelType::MainPanel)) {
        // The home screens come with a later screen set; until then the start-up scene stays.
        Log::Info("the home screens are not there yet: staying on a clean screen");
        return;
    }
    UIPanelManager::Instance().OpenPanel(PanelType::CommonPanel);
    UIPanelManager::Instance().OpenPanel(PanelType::MainPanel);
}

void LoadingPanel::OnHandleAgeBtn() {
    if (SceneObject* notice = anchorObj.Get()) notice->SetActive(true);
}

void LoadingPanel::OnHandleCloseBtn() {
    if (SceneObject* notice = anchorObj.Get()) notice->SetActive(false);
}

void LoadingPanel::ClosePanel() { BasePanel::ClosePanel(); }

void LoadingPanel::Dispose() {
    *alive_ = false;
    // Callbacks test whether the flag still exists, not its value, so replacing it is what cuts
    // off the old ones. The new flag serves the next opening.
    alive_ = std::make_shared<bool>(true);
    watchingTables_ = false;
    tween::Kill(loadingTweener);
    loadingTweener = {};
    Timer::Cancel(retryTimer_);
    BasePanel::Dispose();
}
