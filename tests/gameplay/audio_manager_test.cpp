/*
 * Runs AudioManager against a local song server that serves test tones, checking effects, song
 * loading, failures, previews and the sound and music settings. The server lives for the whole
 * suite, so its songs and request counts carry over between tests, while each test builds its own
 * host with settings that point at that server. Loads and previews answer through callbacks, and a
 * test sees the answer by stepping the host until a condition holds. The configuration has to be
 * loaded before the charts are fitted to the tones, and both come before any song is asked for.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/MessageManager.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "gameplay/AudioManager.h"
#include "services/AssetBundleManager.h"
#include "services/ConfigData.h"
#include "services/ServiceTestSupport.h"

using engine::AudioClip;
using testweb::SongServer;

namespace {

// kMissing is never added to the server, so asking for it gives the HTTP 404 case.
constexpr int kSongA = 1003, kSongB = 1004, kMissing = 1006;   // none of them shipped

class AudioManagerTest : public ::testing::Test {
protected:
    // A failed start is only recorded here; SetUp then stops each test with the stored message
    // before it uses the server's address.
    static void SetUpTestSuite() {
        server = new SongServer();
        if (!server->Start(&startError)) return;
        server->AddSong(kSongA, testweb::ReadFixture("tone_stereo_44k.mp3"));
        server->AddSong(kSongB, testweb::ReadFixture("tone_mono_48k.mp3"));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(startError.empty()) << startError;
        host = std::make_unique<TestHost>(
            TestHost::Options{true, 1080, 1920, svctest::WriteSongServerSettings(dir, server->baseUrl(), server->caFile())});
        ASSERT_TRUE(svctest::StepUntil(*host, [] { return ConfigData::Instance().Loaded(); }));
        svctest::FitChartsToTestTones({kSongA, kSongB});
        MessageManager::AddListener<std::string>(
            "OnHandleTipMessage", MessageManager::CallBack<std::string>([this](std::string s) { tips.push_back(s); }));
    }
    void TearDown() override {
        SongConfigScriptObject::Destroy();
        host.reset();
    }

    AudioManager& am() { return AudioManager::Instance(); }
    engine::AudioSource* music() { return am().audioSource.Get(); }
    engine::AudioSource* preview() { return am().bgmAudioSource.Get(); }
    bool Wait(const std::function<bool()>& done) { return svctest::StepUntil(*host, done); }
    // Loads a song for a run and waits for the answer; true on success.
    bool Load(int id) {
        // ok has three states: 0 for no answer yet, 1 for the requested id and -1 for a different
        // one. Either callback ends the wait, and -1 is reported as a test failure rather than
        // passed off as an ordinary failed load.
        int ok = 0, failed = 0;
        am().LoadAudio(id, IntCallBack([&](int got) { ok = got == id ? 1 : -1; }), CallBack([&] { ++failed; }));
        EXPECT_TRUE(Wait([&] { return ok || failed; }));
        EXPECT_NE(ok, -1);
        return ok == 1;
    }
    bool Preview(int id) {
        bool started = false;
        am().PlayAuditionMusic(id, {}, CallBack([&] { started = true; }));
        return Wait([&] { return started; });
    }

    static SongServer* server;
    static std::string startError;
    // Declared before host, so it is destroyed after it: the host's settings are written into this
    // directory.
    testweb::TempDir dir;
    std::unique_ptr<TestHost> host;
    std::vector<std::string> tips;
};
SongServer* AudioManagerTest::server = nullptr;
std::string AudioManagerTest::startError;

TEST_F(AudioManagerTest, EffectsFollowTheSoundSettingAndOverlapOnTheSecondSource) {
    // 48000 mono samples at 48 kHz last one second, and the host is not stepped between the two
    // plays, so the first source is still busy at the second call.
    am().clipDic["beep"] = AudioClip::Create("beep", 48000, 1, std::vector<int16_t>(48000, 1000));
    auto* first = am().clipSource.Get();
    auto* second = am().soundSource.Get();
    ASSERT_TRUE(first && second);

    am().PlayAudio("beep");
    EXPECT_TRUE(first->isPlaying());
    EXPECT_FALSE(second->isPlaying());
    am().PlayAudio("beep");
    EXPECT_TRUE(second->isPlaying()) << "the first source is busy";
    // Both sources are stopped so that a playing source in the next check could only come from the
    // call made with sound off.
    first->Stop();
    second->Stop();

    UserDataManager::Instance().UpdateSound(0);
    am().PlayAudio("beep");
    EXPECT_FALSE(first->isPlaying() || second->isPlaying()) << "sound off: effects are silent";

    UserDataManager::Instance().UpdateSound(1);
    am().PlayAudio("no_such_effect");
    EXPECT_TRUE(host->log().Has(engine::LogType::Error, "the audio clip is not exist: no_such_effect"));
}

TEST_F(AudioManagerTest, LoadAudioPutsTheSongOnTheMusicSourceAndFreesThePreviousSong) {
    // Other cases of the suite may have fetched the song already: count this case's own.
    const int fetchedBefore = server->RequestCount("/pianosong/1003.mp3");
    std::vector<float> progress;
    MessageManager::AddListener<float>("OnHandleDownLoad",
                                       MessageManager::CallBack<float>([&](float p) { progress.push_back(p); }));
    ASSERT_TRUE(Load(kSongA));
    // Held across the later loads, so that the old clip itself can be asked whether its samples
    // were freed.
    auto clipA = music()->clip();
    ASSERT_TRUE(clipA && clipA->loaded());
    EXPECT_EQ(am().LastAudioID, kSongA);
    EXPECT_FALSE(music()->isPlaying()) << "loading does not start playback";
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);

    ASSERT_TRUE(Load(kSongA));
    EXPECT_TRUE(clipA->loaded()) << "the same song keeps its clip";
    ASSERT_TRUE(Load(kSongB));
    EXPECT_FALSE(clipA->loaded()) << "the previous song's samples are freed";
    EXPECT_TRUE(music()->clip()->loaded());

    // The freed song comes back from the device copy.
    ASSERT_TRUE(Load(kSongA));
    EXPECT_TRUE(music()->clip()->loaded());
    // Song A was loaded three times here, yet exactly one request is expected: the first load
    // fetches and the others reuse. The count must not be 0 either, so a copy fetched by an
    // earlier test does not serve this one.
    EXPECT_EQ(server->RequestCount("/pianosong/1003.mp3") - fetchedBefore, 1);
}

// The player reads a short line in the game's language; the network's or the file's own text
// goes to the log.
TEST_F(AudioManagerTest, ASongThatCannotBeFetchedRunsTheFailurePathAndTellsThePlayerInHisWords) {
    // The server delivers this one successfully, so the failure comes from the content and not the
    // network, and the player gets a different tip.
    constexpr int kNotASong = 1007;
    server->AddSong(kNotASong, "<html>not a song</html>");
    struct Case {
        int id;
        std::string detail, tip;
    };
    for (const Case& c : {Case{kMissing, "HTTP 404", AudioManager::NetworkFailTip},
                          Case{kNotASong, "the song 1007 does not play: ", AudioManager::BadSongTip}}) {
        SCOPED_TRACE(c.id);
        // tips gathers over the whole test; emptied for each case, comparing the full vector
        // proves there was exactly one tip.
        tips.clear();
        engine::LogCapture log;
        EXPECT_FALSE(Load(c.id));
        // rfind with position 0 matches only at the start, so this is a prefix test. The detail
        // for song 1007 ends in a colon and a space because the reason that follows is left open.
        EXPECT_EQ(am().LastFailText().rfind(c.detail, 0), 0u) << am().LastFailText();
        EXPECT_EQ(tips, (std::vector<std::string>{c.tip})) << "one tip, from the failure path";
        EXPECT_TRUE(log.HasPrefix(engine::LogType::Error,
                                  "the song " + std::to_string(c.id) + " could not be loaded: " + c.detail))
            << log.Dump();
        EXPECT_EQ(am().LastAudioID, -1);
    }
}

TEST_F(AudioManagerTest, APreviewThatArrivesDuringARunIsDropped) {
    ASSERT_TRUE(Load(kSongA));
    bool running = false;
    // The lambda reads running at the moment it is asked. It still allows the preview when the
    // request is made, so the song can only be dropped if the question is put again on arrival.
    am().mayPreview = [&] { return !running; };
    bool started = false;
    am().PlayAuditionMusic(kSongB, {}, CallBack([&] { started = true; }));
    running = true;   // the run begins before the preview's song has arrived
    // A dropped preview never calls back, so the test waits for the request list to empty instead,
    // then steps twice more to let a late start show itself.
    ASSERT_TRUE(Wait([] { return AssetBundleManager::Instance().httpList.empty(); }));
    host->Step(2);
    EXPECT_FALSE(started);
    EXPECT_FALSE(preview()->isPlaying());
    EXPECT_EQ(am().auditionAudioID, -1);
    EXPECT_TRUE(music()->clip()->loaded()) << "the run's song is untouched";
    // The cache entry stays under the device copy's file URL and only its samples are freed; the
    // preview below must still be able to play the same song.
    auto cached = AssetBundleManager::Instance().assetDic.find("file://" + AssetBundleManager::DeviceSongPath(kSongB));
    ASSERT_NE(cached, AssetBundleManager::Instance().assetDic.end());
    EXPECT_FALSE(cached->second->downObject->audioClip->loaded()) << "the dropped song's samples are freed";

    running = false;
    ASSERT_TRUE(Preview(kSongB));
    EXPECT_TRUE(preview()->isPlaying());
    EXPECT_TRUE(preview()->loop());
}

TEST_F(AudioManagerTest, PreviewAndMusicKeepTheirOwnSongs) {
    ASSERT_TRUE(Preview(kSongA));
    ASSERT_TRUE(Load(kSongA));   // the same clip, from the request cache
    ASSERT_TRUE(Preview(kSongB));
    EXPECT_TRUE(music()->clip()->loaded()) << "a new preview does not free the run's song";
    // Both sources now hold song B, which sets up the return to A on the preview source alone.
    ASSERT_TRUE(Load(kSongB));

    // Back to song A's preview: the preview source holds B, so A is fetched, not B replayed.
    ASSERT_TRUE(Preview(kSongA));
    EXPECT_EQ(am().auditionAudioID, kSongA);
    // The preview holds A while the music source holds B.
    EXPECT_NE(preview()->clip(), music()->clip());
    // Previewing the song already on the preview source restarts it within the call.
    preview()->SetTime(0.5f);
    bool again = false;
    am().PlayAuditionMusic(kSongA, {}, CallBack([&] { again = true; }));
    // Checked without stepping the host, so the callback must have run inside the call. The
    // position was moved to half a second beforehand, so reading 0 below proves a rewind.
    EXPECT_TRUE(again);
    EXPECT_EQ(preview()->timeSamples(), 0);
}

TEST_F(AudioManagerTest, TheMusicSettingMutesMusicAndPreviewButTheirClocksRun) {
    ASSERT_TRUE(Load(kSongA));
    UserDataManager::Instance().UpdateMusic(0);
    am().Play(1.0f);
    EXPECT_TRUE(music()->mute());
    EXPECT_TRUE(music()->isPlaying());
    host->Step(45);
    EXPECT_GT(am().PlayingTime(), 0.3f);
    // This preview starts while the setting is already off, so the mute has to be applied at the
    // start and not only when the setting changes.
    ASSERT_TRUE(Preview(kSongB));
    EXPECT_TRUE(preview()->mute());

    UserDataManager::Instance().UpdateMusic(1);
    // Both sources were muted under the old setting; the refresh brings them in line without
    // loading or starting either song again.
    am().RefreshMusicSetting();
    EXPECT_FALSE(music()->mute());
    EXPECT_FALSE(preview()->mute());
    am().Stop();
    EXPECT_FALSE(music()->isPlaying());
    EXPECT_EQ(music()->pitch(), 1.0f);
}

}  // namespace
