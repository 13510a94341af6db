#pragma once
// The first screen of every launch: signs the player in through the platform's account service,
// waits for the age-compliance check, then runs a five-second bar ("Loading...{0:p0}") and hands
// over to the home screens (a returning player) or straight to a run of the last song (a player
// who never finished one). The age-rating notice opens from its button.
// A failed account query is asked again on a later frame, after a back-off growing from one to
// four seconds; a failed or cancelled sign-in shows the login button again, for the player to
// press. Compliance results that arrive once the screen has closed sign the player out and reset
// the hidden screen; the game in progress goes on. Main thread only.
#include <memory>
#include <string>

#include "core/Timer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/tween/Tween.h"
#include "ui/BasePanel.h"

class LoadingPanel : public BasePanel {
public:
    ~LoadingPanel() override;

    tween::Tween loadingTweener;
    engine::Handle<engine::Image> progressImage;   // "ProgressBar", filled
    engine::Handle<engine::Text> progressText;     // "ProgressText"
    engine::Handle<engine::Button> ageBtn;         // "AgeBtn"
    engine::Handle<engine::Button> closeBtn;       // "CloseBtn": closes the age notice
    engine::Handle<engine::Button> loginBtn;       // "LoginBtn"
    engine::Handle<engine::SceneObject> anchorObj;     // "TipAnchor": the age-rating notice
    engine::Handle<engine::SceneObject> progressObj;   // "Progress": bar and label
    std::string userIdentifier;

    static constexpr float LoadingTime = 5;          // seconds of the bar
    static constexpr float PulseScale = 1.2f;
    static constexpr float RetryFirst = 1;           // seconds before asking the account again
    static constexpr float RetryMost = 4;
    static constexpr const char* NetworkTip = "网络连接异常!";
    // A content table could not be read: nothing can be played until the game is mended.
    static constexpr const char* TablesTip = "游戏数据无法读取，请重新安装游戏";

    void OnAwaken() override;
    void Init() override;
    void OnOpenPanel() override;
    void RefreshPanel() override { BasePanel::RefreshPanel(); }
    void ClosePanel() override;
    void Dispose() override;

    void InitSDK();
    void CheckAccount();
    void OnHandleLoginBtn();
    void ComplianceCallBack(int code, std::string message);
    void SetLoginState(bool state);
    void StartLoading();
    void OnHandleAgeBtn();
    void OnHandleCloseBtn();

    // Tests: the seconds before the next account query (0: none waiting).
    bool RetryWaiting() const { return !retryTimer_.IsDone(); }

private:
    bool IsShown() const;
    void StopLoading();
    void OnLoadingDone();
    void GoOn();
    void OpenHome();
    void RetryCheckAccount();

    // Answers from the platform check this before touching the screen: it may be gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool watchingTables_ = false;
    Timer retryTimer_;
    float retryDelay_ = RetryFirst;
    bool signingIn_ = false;
    int checkSerial_ = 0;   // the account query whose answer counts
};
