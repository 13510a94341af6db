#pragma once
// The platform's account and age-compliance SDK as the game sees it: initialise, the current
// account, sign-in with permission scopes, sign-out, the compliance check whose result code comes
// through one registered callback, and the review page. A bridge to the phone's real SDK
// implements this; on the desktop and in tests the stand-in of StandInAccountSdk.h sits behind it.
// Every answer arrives on the main thread from Update, never inside the call that asked.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace account {

struct CoreSettings {
    std::string clientId;      // 18 characters, issued by the platform
    std::string clientToken;   // 40 characters; a secret, never logged
    std::string language = "zh_CN";
    bool logging = true;
};

struct ComplianceOptions {
    bool offerAccountSwitch = true;
    bool reportAgeRange = true;
};

struct Account {
    std::string unionId;
};

struct Error {
    int code = 0;
    std::string message;
};

// The compliance check's result codes.
namespace Code {
constexpr int Passed = 500;
constexpr int Exited = 1000;
constexpr int SwitchAccount = 1001;
constexpr int PeriodRestricted = 1030;
constexpr int TimeLimit = 1050;
constexpr int AgeLimit = 1100;
constexpr int NetworkError = 1200;
constexpr int RealNameStopped = 9002;
}  // namespace Code

using ComplianceCallBack = std::function<void(int code, std::string message)>;
using AccountCallBack = std::function<void(std::optional<Account>)>;
using ErrorCallBack = std::function<void(Error)>;

class AccountSdk {
public:
    virtual ~AccountSdk() = default;
    virtual void Init(const CoreSettings& settings, const std::vector<ComplianceOptions>& options) = 0;
    virtual void SetComplianceCallBack(ComplianceCallBack callBack) = 0;
    // The signed-in account, or nothing; or an error when the service cannot be asked.
    virtual void GetCurrentAccount(AccountCallBack onDone, ErrorCallBack onError) = 0;
    // Fails with an error when the player cancels or sign-in fails.
    virtual void SignIn(const std::vector<std::string>& scopes, std::function<void(Account)> onDone,
                        ErrorCallBack onError) = 0;
    virtual void SignOut() = 0;
    // The result comes through the compliance callback.
    virtual void StartCompliance(const std::string& userIdentifier) = 0;
    virtual void OpenReviewPage(const std::string& url) = 0;
    virtual void Update(float unscaledSeconds) = 0;
};

// The SDK in use: the one installed, else a stand-in with its default behaviour.
AccountSdk& Sdk();
void Install(std::unique_ptr<AccountSdk> sdk);
void Reset();

}  // namespace account
