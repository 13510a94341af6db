/*
 * Each request opens the waiting panel, asks ADManager for an advert and gives it two callbacks,
 * one that turns the AdResult into the caller's callback or a tip and one that closes the waiting
 * panel.
 */
#include "gameplay/Adverts.h"

#include <string>

#include "core/MessageManager.h"
#include "services/ADManager.h"
#include "ui/UIPanelManager.h"

namespace Adverts {
namespace {
void ShowTip(const std::string& text) {
    // The panel is opened before the broadcast so that a listener on it can be there when the text
    // goes out.
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    MessageManager::BroadMessage("OnHandleTipMessage", text);
}

void Wait() { UIPanelManager::Instance().OpenPanel(PanelType::WaitingPanel); }

// One waiting screen serves both kinds: it goes once nothing is awaited any more.
CallBack WaitOver() {
    return CallBack([] {
        // With the manager gone there is nothing left to wait for, and the short circuit keeps
        // Instance() from being called then.
        if (!ADManager::Exists() || !ADManager::Instance()->WaitingForAdvert())
            UIPanelManager::Instance().ClosePanel(PanelType::WaitingPanel);
    });
}
}  // namespace

void ShowRewardVideo(CallBack pay) {
    Wait();
    ADManager::Instance()->ShowRewardVideo(AdResultCallBack([pay](AdResult result) {
                                               if (result == AdResult::Rewarded) {
                                                   if (pay) pay();
                                               } else {
                                                   ShowTip(result == AdResult::NoAdvert ? NoAdvertTip : NoRewardTip);
                                               }
                                           }),
                                           WaitOver());
}

void ShowInterstitial(CallBack next) {
    Wait();
    ADManager::Instance()->ShowInterstitial(AdResultCallBack([next](AdResult result) {
                                                // `next` runs for every result, NoAdvert included,
                                                // and before the tip, so the tip panel opens after
                                                // whatever `next` opens.
                                                if (next) next();
                                                if (result == AdResult::NoAdvert) ShowTip(NoAdvertTip);
                                            }),
                                            WaitOver());
}

}  // namespace Adverts
