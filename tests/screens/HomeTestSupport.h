#pragma once
// The home screens on a headless game with its tables loaded: opening screens and reaching their
// panels, pressing their buttons, the sounds they play, the tips they show, and runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MessageManager.h"
#include "data/UserDataManager.h"
#include "engine/ui/Image.h"
#include "gameplay/AutoPlay.h"
#include "gameplay/GameplayTestSupport.h"
#include "platform/ads/StandInAdvertSdk.h"
#include "screens/ScreenTools.h"
#include "screens/song/SongItem.h"
#include "screens/song/SongPanel.h"
#include "services/ConfigData.h"
#include "ui/AtlasManager.h"
#include "ui/UIPanelManager.h"

namespace hometest {

template <class P>
P* PanelOf(PanelType type) {
    BaseLogic* logic = UIPanelManager::Instance().GetLogic(type);
    return logic ? dynamic_cast<P*>(logic->uiPanel.get()) : nullptr;
}

inline bool IsOpen(PanelType type) { return UIPanelManager::Instance().IsOpen(type); }
inline bool Shown(const engine::Handle<engine::Button>& b) { return b.Get() && b->gameObject()->activeInHierarchy(); }
inline void Press(const engine::Handle<engine::Button>& b) {
    ASSERT_TRUE(b.Get());
    b->Press();
}
// The sprite an image shows is this one of the atlas.
inline bool ShowsSprite(const engine::Image* img, const char* atlas, const char* name) {
    return img && img->sprite && img->sprite == AtlasManager::Instance().LoadSprite(atlas, name);
}
inline bool ShowsSprite(const engine::Handle<engine::Image>& img, const char* atlas, const char* name) {
    return ShowsSprite(img.Get(), atlas, name);
}
inline engine::Image* ImageOf(const engine::Handle<engine::Button>& b) {
    return b.Get() ? b->gameObject()->GetComponent<engine::Image>() : nullptr;
}

class HomeFixture : public playtest::RunFixture {
public:
    void SetUp() override {
        RunFixture::SetUp();
        SongPanel::AudioMusicID = -1;
        MessageManager::AddListener("OnHandleTipMessage", this, &HomeFixture::OnTip);
        screens::soundPlayed = [this](const std::string& s) { sounds.push_back(s); };
    }
    void TearDown() override {
        screens::soundPlayed = {};
        AutoPlay::Instance().enabled = false;
        RunFixture::TearDown();
    }
    void OnTip(std::string text) { tips.push_back(text); }
    int Heard(const std::string& name) const {
        int n = 0;
        for (auto& s : sounds) n += s == name;
        return n;
    }
    ads::StandInAdvertSdk& adverts() { return static_cast<ads::StandInAdvertSdk&>(ads::Sdk()); }
    UserDataManager& save() { return UserDataManager::Instance(); }
    void Open(PanelType type) { UIPanelManager::Instance().OpenPanel(type); }
    // Waits for the rewarded advert's card and watches it to the end (or skips it).
    bool WatchAdvert(bool toTheEnd = true) {
        if (!host->RunUntil([&] { return adverts().CardShown(); }, 300, "the advert")) return false;
        if (!toTheEnd) return adverts().PressSkip();
        return host->RunUntil([&] { return adverts().PressClose(); }, 1000, "the advert's end");
    }
    // A run of `songId` on a chart of a few taps, from GameReady already called to its results:
    // the bot plays it through (all three stars).
    bool PlayToResults(int songId) {
        if (!StepUntil([&] { return ctrl().IsReadyToStart() && ctrl().PlayingID() == songId; })) return false;
        AutoPlay::Instance().enabled = true;
        Start();
        bool ok = host->RunUntil([&] { return IsOpen(PanelType::CelebratePanel); }, 3000, "the results");
        AutoPlay::Instance().enabled = false;
        return ok;
    }
    static std::vector<SongConfig> ShortChart() {
        using playtest::Note;
        return {Note(1, 11, 1), Note(1.5f, 11, -1), Note(2, 11, 2), Note(2.5f, 11, -2)};
    }
    // Song `id` can be played: a short chart and, for a song that is not shipped, a device copy.
    void Playable(int id) {
        playtest::SetChart(id, ShortChart());
        if (!ConfigData::Instance().InLocal(id)) playtest::WriteSongClip(id, 6);
    }

    std::vector<std::string> tips, sounds;
};

}  // namespace hometest
