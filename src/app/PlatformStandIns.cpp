#include "app/PlatformStandIns.h"

#include "core/Settings.h"
#include "engine/Engine.h"
#include "engine/Time.h"
#include "platform/account/StandInAccountSdk.h"
#include "platform/ads/StandInAdvertSdk.h"

void InstallPlatformStandIns() {
    ads::StandInOptions ad;
    // "all", "none", or the placement ids whose loads fail.
    std::string fill = Settings::ExtraString("adFill", "");
    // "none" makes every load fail to fill, and other non-empty text such as "all" leaves the load
    // options at their defaults. Only an empty string has the same key read again as a list.
    if (fill == "none")
        ad.fillNone = true;
    else if (fill.empty())
        ad.failingLoads = Settings::ExtraTextList("adFill");
    ad.failingShows = Settings::ExtraTextList("adShowFails");
    ad.videoSeconds = float(Settings::ExtraNumber("adVideoSeconds", 5));
    ad.initFails = Settings::ExtraBool("adInitFails", false);
    ads::Install(std::make_unique<ads::StandInAdvertSdk>(ad));

    account::StandInAccountOptions acc;
    std::string login = Settings::ExtraString("loginResult", "ok");
    // Any text but "cancel" or "fail", even a misspelt one, counts as Ok.
    acc.loginResult = login == "cancel" ? account::StandInAccountOptions::Login::Cancel
                      : login == "fail" ? account::StandInAccountOptions::Login::Fail
                                        : account::StandInAccountOptions::Login::Ok;
    if (auto codes = Settings::ExtraNumberList("complianceCode"); !codes.empty()) acc.complianceCodes = codes;
    account::Install(std::make_unique<account::StandInAccountSdk>(acc));

    engine::Engine::AddHook(engine::Engine::Stage::AfterInput, [](float) {
        ads::Sdk().Update(engine::Time::unscaledDeltaTime);
        account::Sdk().Update(engine::Time::unscaledDeltaTime);
    });
}
