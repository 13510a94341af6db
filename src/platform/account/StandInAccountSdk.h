#pragma once
// Stands in for the platform's account and age-compliance SDK on the desktop and in tests. It
// fakes the platform with a local account kept in the preferences (its union id made once per
// device, its signed-in state beside it), a sign-in dialog of its own (登录 / 取消) and a
// compliance dialog (a short real-name check, then a notice for the restriction codes), both
// drawn on a canvas above the game. Configured by StandInAccountOptions, which the host fills
// from the settings `loginResult` ("ok", "cancel" or "fail": what pressing 登录 gives) and
// `complianceCode` (a code, or a list played in order, the last repeating). The review page
// is only logged ("review page: " + the address). RecordingAccountSdk also keeps every call
// in order. Main thread only.
#include <memory>
#include <string>
#include <vector>

#include "platform/account/AccountSdk.h"

namespace account {

struct StandInAccountOptions {
    enum class Login { Ok, Cancel, Fail };
    Login loginResult = Login::Ok;
    std::vector<int> complianceCodes{Code::Passed};
    bool queryFails = false;          // the account query errors (the service is unreachable)
    float answerSeconds = 0.1f;       // queries and sign-out answer this much later
    float complianceSeconds = 1.0f;   // the real-name check on screen before its result
};

class StandInAccountSdk : public AccountSdk {
public:
    explicit StandInAccountSdk(StandInAccountOptions options = {});
    ~StandInAccountSdk() override;

    void Init(const CoreSettings& settings, const std::vector<ComplianceOptions>& options) override;
    void SetComplianceCallBack(ComplianceCallBack callBack) override;
    void GetCurrentAccount(AccountCallBack onDone, ErrorCallBack onError) override;
    void SignIn(const std::vector<std::string>& scopes, std::function<void(Account)> onDone,
                ErrorCallBack onError) override;
    void SignOut() override;
    void StartCompliance(const std::string& userIdentifier) override;
    void OpenReviewPage(const std::string& url) override;
    void Update(float unscaledSeconds) override;

    StandInAccountOptions& options();
    // What the dialogs' buttons do (tests and scripts); false when that dialog is not up.
    bool PressSignIn();
    bool PressCancel();
    bool PressNoticeOk();
    bool LoginDialogShown() const;
    bool ComplianceDialogShown() const;
    bool SignedIn() const;

    struct Core;

protected:
    virtual void Record(const std::string&) {}

private:
    std::shared_ptr<Core> core_;
};

class RecordingAccountSdk : public StandInAccountSdk {
public:
    using StandInAccountSdk::StandInAccountSdk;
    const std::vector<std::string>& calls() const { return calls_; }
    int Count(const std::string& prefix) const;

protected:
    void Record(const std::string& line) override { calls_.push_back(line); }

private:
    std::vector<std::string> calls_;
};

}  // namespace account
