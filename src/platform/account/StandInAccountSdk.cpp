// Stand-in for the platform account and age-compliance SDK: a local account in the preferences,
// its own sign-in and compliance dialogs; configured by StandInAccountOptions (see the header).
#include "platform/account/StandInAccountSdk.h"

#include "engine/GlobalResets.h"

#include <algorithm>
#include <random>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/SdkOverlay.h"

using namespace engine;

namespace account {

namespace {
std::unique_ptr<AccountSdk> g_sdk;

// Above the game and the adverts.
constexpr int kOverlayOrder = 95;
constexpr const char* kUnionIdKey = "platform.account.unionId";
constexpr const char* kSignedInKey = "platform.account.signedIn";
constexpr int kErrorCancelled = 2;
constexpr int kErrorFailed = 3;
constexpr int kErrorUnreachable = 7;

// Gives 26 characters: the two-letter prefix and 24 random hex digits.
std::string NewUnionId() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string id = "vm";
    for (int i = 0; i < 24; ++i) id += hex[rd() % 16];
    return id;
}

// Null means the code has no notice, as for Passed or NetworkError; StartCompliance then closes
// its dialog by itself and passes an empty message to the callback.
const char* NoticeFor(int code) {
    switch (code) {
        case Code::PeriodRestricted: return "当前时段无法进行游戏。\n根据规定，未成年人仅可在指定时段游戏。";
        case Code::TimeLimit: return "今日游戏时间已用完。\n请合理安排游戏时间，注意休息。";
        case Code::AgeLimit: return "根据您的实名信息，\n您的年龄不符合本游戏的适龄要求。";
        case Code::RealNameStopped: return "实名认证未完成，\n完成认证后才能进入游戏。";
        default: return nullptr;
    }
}
}  // namespace

AccountSdk& Sdk() {
    if (!g_sdk) g_sdk = std::make_unique<StandInAccountSdk>();
    return *g_sdk;
}
void Install(std::unique_ptr<AccountSdk> sdk) { g_sdk = std::move(sdk); }
void Reset() { g_sdk.reset(); }

// Held by shared pointer so that button handlers and the queued compliance result can keep weak
// references and do nothing once the SDK is gone.
struct StandInAccountSdk::Core : std::enable_shared_from_this<Core> {
    StandInAccountOptions options;
    std::function<void(const std::string&)> record;
    ComplianceCallBack compliance;
    // Counts the checks started and may run past the end of the code list; StartCompliance clamps
    // it when it reads.
    size_t nextCode = 0;
    platform::SdkCalls calls;

    Handle<SceneObject> overlay, loginView, complianceView;
    // The callbacks of the one sign-in whose dialog is open; Answer empties both.
    std::function<void(Account)> signInDone;
    ErrorCallBack signInError;

    void Later(double delay, std::function<void()> run) { calls.Later(delay, std::move(run)); }
    void Rec(const std::string& line) {
        if (record) record(line);
    }

    SceneObject* Overlay() { return platform::SdkOverlay(overlay, "AccountOverlay", kOverlayOrder); }
    SceneObject* MakeView(const std::string& path, const std::string& name) {
        return platform::SdkView(Overlay(), path, name, "account dialog");
    }
    static void Drop(Handle<SceneObject>& h) {
        if (SceneObject* v = h.Get()) Scene::Get().DestroyImmediate(v);
        h.Reset();
    }
    // A missing view, child or Button is passed over silently. Old listeners go first, so that one
    // press runs f once.
    template <class F>
    void OnClick(SceneObject* view, const char* path, F f) {
        if (!view) return;
        if (SceneObject* o = view->Find(path))
            if (auto* b = o->GetComponent<Button>()) {
                b->onClick.RemoveAllListeners();
                b->onClick.AddListener(f);
            }
    }

    // The id is made on first need and then kept in the preferences. SignOut leaves it there, so
    // signing in again gives the same account.
    std::string UnionId() {
        std::string id = Prefs::GetString(kUnionIdKey);
        if (id.empty()) {
            id = NewUnionId();
            Prefs::SetString(kUnionIdKey, id);
        }
        return id;
    }

    // The player's choice in the sign-in dialog.
    bool Answer(bool pressedSignIn) {
        // Without a dialog no request is waiting, so a second press changes nothing and reports
        // false.
        if (!loginView.Get()) return false;
        Drop(loginView);
        // Both callbacks leave the core before the answer is queued, so a new SignIn can store its
        // own during the delay. They are set to null as well because a moved-from std::function
        // has an unspecified state.
        auto done = std::move(signInDone);
        auto error = std::move(signInError);
        signInDone = nullptr;
        signInError = nullptr;
        // loginResult counts only for the sign-in button; the cancel button gives Cancel whatever
        // is configured. With loginResult Fail, signing in reports code 3 and cancelling reports
        // code 2.
        StandInAccountOptions::Login result = pressedSignIn ? options.loginResult : StandInAccountOptions::Login::Cancel;
        if (result == StandInAccountOptions::Login::Ok) {
            // The flag is stored at once while the callback waits answerSeconds, so SignedIn() and
            // a new account query already see the player signed in during that gap.
            Prefs::SetInt(kSignedInKey, 1);
            Account a{UnionId()};
            Rec("signed in");
            Later(options.answerSeconds, [done, a] {
                if (done) done(a);
            });
        } else {
            bool cancelled = result == StandInAccountOptions::Login::Cancel;
            Rec(cancelled ? "sign-in cancelled" : "sign-in failed");
            Error e{cancelled ? kErrorCancelled : kErrorFailed,
                    cancelled ? "the player cancelled sign-in" : "sign-in failed"};
            Later(options.answerSeconds, [error, e] {
                if (error) error(e);
            });
        }
        return true;
    }
};

StandInAccountSdk::StandInAccountSdk(StandInAccountOptions options) : core_(std::make_shared<Core>()) {
    core_->options = std::move(options);
    // StartCompliance indexes the list with size() - 1, which would wrap round on an empty list.
    if (core_->options.complianceCodes.empty()) core_->options.complianceCodes.push_back(Code::Passed);
    // Goes through the virtual Record, so that a derived class such as RecordingAccountSdk
    // receives the lines.
    core_->record = [this](const std::string& line) { Record(line); };
}

StandInAccountSdk::~StandInAccountSdk() {
    // The callback holds a raw this, and Update may keep the core alive beyond this object, so it
    // is cut off first. By now the derived class that overrode Record is already destroyed too.
    core_->record = nullptr;
    Core::Drop(core_->loginView);
    Core::Drop(core_->complianceView);
    Core::Drop(core_->overlay);
}

// A live reference: changes apply to later calls, while answers already queued keep the delay they
// were given. The list of compliance codes must keep at least one entry.
StandInAccountOptions& StandInAccountSdk::options() { return core_->options; }

// Records the settings and does nothing else; of the options only the first is looked at. A
// 40-character token, default settings and one default option give "Init", the client id, then
// "token ok zh_CN logging options 1 switch age".
void StandInAccountSdk::Init(const CoreSettings& settings, const std::vector<ComplianceOptions>& options) {
    // The token is a secret: only whether it has its length is noted.
    core_->Rec("Init " + settings.clientId + " token " + (settings.clientToken.size() == 40 ? "ok" : "bad") + " " +
               settings.language + (settings.logging ? " logging" : "") + " options " + std::to_string(options.size()) +
               (options.size() && options[0].offerAccountSwitch ? " switch" : "") +
               (options.size() && options[0].reportAgeRange ? " age" : ""));
}

void StandInAccountSdk::SetComplianceCallBack(ComplianceCallBack callBack) {
    core_->Rec("SetComplianceCallBack");
    core_->compliance = std::move(callBack);
}

void StandInAccountSdk::GetCurrentAccount(AccountCallBack onDone, ErrorCallBack onError) {
    core_->Rec("GetCurrentAccount");
    if (core_->options.queryFails) {
        // Even with no delay the error goes through the queue, so the callback never runs inside
        // this call.
        core_->Later(0, [onError] {
            if (onError) onError(Error{kErrorUnreachable, "the account service cannot be reached"});
        });
        return;
    }
    // The account is read when the question is asked, so a sign-out during the delay does not
    // change the answer.
    std::optional<Account> a;
    if (Prefs::GetInt(kSignedInKey, 0) == 1) a = Account{core_->UnionId()};
    core_->Later(core_->options.answerSeconds, [onDone, a] {
        if (onDone) onDone(a);
    });
}

void StandInAccountSdk::SignIn(const std::vector<std::string>& scopes, std::function<void(Account)> onDone,
                               ErrorCallBack onError) {
    std::string line = "SignIn";
    for (auto& s : scopes) line += " " + s;
    core_->Rec(line);
    // Only one sign-in can wait at a time. The second caller gets an error, and the first keeps
    // its dialog and callbacks.
    if (core_->loginView.Get()) {
        core_->Later(0, [onError] {
            if (onError) onError(Error{kErrorFailed, "a sign-in is already under way"});
        });
        return;
    }
    core_->signInDone = std::move(onDone);
    core_->signInError = std::move(onError);
    SceneObject* view = core_->MakeView("Sdk/LoginDialog", "LoginDialog");
    core_->loginView = view;
    std::weak_ptr<Core> weak = core_;
    core_->OnClick(view, "Card/SdkLoginBtn", [weak] {
        if (auto c = weak.lock()) c->Answer(true);
    });
    core_->OnClick(view, "Card/SdkCancelBtn", [weak] {
        if (auto c = weak.lock()) c->Answer(false);
    });
}

// Clears only the flag, which takes effect at once; there is no callback to wait for.
void StandInAccountSdk::SignOut() {
    core_->Rec("SignOut");
    Prefs::SetInt(kSignedInKey, 0);
}

void StandInAccountSdk::StartCompliance(const std::string& userIdentifier) {
    core_->Rec(std::string("StartCompliance") + (userIdentifier.empty() ? " (none)" : ""));
    auto& codes = core_->options.complianceCodes;
    // Takes the codes in order and then repeats the last. With {1030, 500} the first check gives
    // 1030, the second and later ones 500.
    int code = codes[std::min(core_->nextCode, codes.size() - 1)];
    ++core_->nextCode;
    // Only one compliance dialog is up at a time. A check still running for the old one reports
    // its code all the same.
    Core::Drop(core_->complianceView);
    SceneObject* view = core_->MakeView("Sdk/ComplianceDialog", "ComplianceDialog");
    core_->complianceView = view;
    if (SceneObject* ok = view->Find("Card/SdkOkBtn")) ok->SetActive(false);
    std::weak_ptr<Core> weak = core_;
    core_->OnClick(view, "Card/SdkOkBtn", [weak] {
        if (auto c = weak.lock()) Core::Drop(c->complianceView);
    });
    // Remembers which dialog belongs to this check, so that a late result neither writes its
    // notice into a newer check's dialog nor closes it.
    Handle<SceneObject> shown(view);
    core_->Later(core_->options.complianceSeconds, [weak, code, shown] {
        auto c = weak.lock();
        if (!c) return;
        // The check is over: a notice stays for the player to read, otherwise the dialog goes.
        if (const char* notice = NoticeFor(code); notice && shown.Get() == c->complianceView.Get()) {
            // Both handles are also equal when both are empty, as after the dialog was dropped
            // during the check; then there is nothing to fill in.
            if (SceneObject* v = c->complianceView.Get()) {
                if (SceneObject* t = v->Find("Card/Message"))
                    if (auto* text = t->GetComponent<Text>()) text->text = notice;
                if (SceneObject* t = v->Find("Card/Title"))
                    if (auto* text = t->GetComponent<Text>()) text->text = "健康游戏提示";
                if (SceneObject* ok = v->Find("Card/SdkOkBtn")) ok->SetActive(true);
                if (SceneObject* spin = v->Find("Card/Spinner")) spin->SetActive(false);
            }
        } else if (shown.Get() == c->complianceView.Get()) {
            Core::Drop(c->complianceView);
        }
        c->Rec("compliance " + std::to_string(code));
        // Comes last because the callback may start another check or replace the SDK; the local c
        // keeps the core alive meanwhile. The callback is read only now, so one registered during
        // the check is used.
        if (c->compliance) c->compliance(code, NoticeFor(code) ? NoticeFor(code) : "");
    });
}

void StandInAccountSdk::OpenReviewPage(const std::string& url) {
    // No platform store on the desktop: the address is only logged.
    core_->Rec("OpenReviewPage " + url);
    Log::Info("review page: " + url);
}

void StandInAccountSdk::Update(float unscaledSeconds) {
    // A callback run below may install another SDK and destroy this object, so from here on only
    // the local pointer is used.
    auto core = core_;
    core->calls.Advance(unscaledSeconds);
    if (SceneObject* v = core->complianceView.Get())
        if (SceneObject* spin = v->Find("Card/Spinner"))
            spin->transform()->SetLocalRotation(spin->transform()->localRotation() - 200 * unscaledSeconds);
    core->calls.RunDue();
}

bool StandInAccountSdk::PressSignIn() { return core_->Answer(true); }
bool StandInAccountSdk::PressCancel() { return core_->Answer(false); }
bool StandInAccountSdk::PressNoticeOk() {
    SceneObject* v = core_->complianceView.Get();
    SceneObject* ok = v ? v->Find("Card/SdkOkBtn") : nullptr;
    // The OK button is active only while a notice is showing, so during the running check this
    // returns false and the dialog stays.
    if (!ok || !ok->activeSelf()) return false;
    Core::Drop(core_->complianceView);
    return true;
}
bool StandInAccountSdk::LoginDialogShown() const { return core_->loginView.Get() != nullptr; }
bool StandInAccountSdk::ComplianceDialogShown() const { return core_->complianceView.Get() != nullptr; }
bool StandInAccountSdk::SignedIn() const { return Prefs::GetInt(kSignedInKey, 0) == 1; }

int RecordingAccountSdk::Count(const std::string& prefix) const {
    // Matches only at the start of a line and minds case: "Sign" counts "SignIn" and "SignOut" but
    // not "signed in". An empty prefix counts every line.
    return int(std::count_if(calls_.begin(), calls_.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

}  // namespace account

namespace {
// Ties the SDK to the engine's Services reset stage, so that no account SDK is carried over a
// global reset.
const engine::GlobalReset kGlobalReset{engine::ResetStage::Services, [] { account::Reset(); }};
}  // namespace
