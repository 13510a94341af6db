#pragma once
// Full-screen adverts the way the game's screens ask for them: the waiting screen while the
// advert comes, then the tip when none could be had or a video was closed before its reward.
//   Adverts::ShowRewardVideo(CallBack([] { /* pay */ }));   // paid only for a verified reward
//   Adverts::ShowInterstitial(CallBack([] { /* go on */ }));  // runs once, shown or not
// Main thread only.
#include "core/Delegate.h"

namespace Adverts {

constexpr const char* NoAdvertTip = "暂无广告，请稍后再试";
constexpr const char* NoRewardTip = "广告未看完，未获得奖励";

void ShowRewardVideo(CallBack pay);
void ShowInterstitial(CallBack next);

}  // namespace Adverts
