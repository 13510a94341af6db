#include "app/GameHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Engine.h"
#include "engine/GlobalResets.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/web/TestServers.h"
#include "core/Game.h"
#include "core/GameRandom.h"
#include "data/JsonDataTool.h"
#include "data/UserDataManager.h"
#include "engine/Application.h"
#include "support/TestHost.h"

using namespace engine;

namespace {

bool Parse(std::vector<std::string> args, HostOptions& o, std::string* error) {
    std::vector<char*> argv;
    static std::string program = "velmora";
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    return GameHost::ParseCommandLine(int(argv.size()), argv.data(), o, error);
}

// Follows a run clock as the run controller does: the clock moves by the frame's time, and once
// per frame the music is told where it should be (negative during the lead-in).
struct ClockFollower : ComponentOf<ClockFollower> {
    AudioSource* music = nullptr;
    double leadIn = 1.2;
    double runClock = 0;
    double startedAt = -1;   // frame clock of the first frame
    void Update() override {
        if (startedAt < 0)
            startedAt = Time::time;
        else
            runClock += Time::deltaTime;
        music->FollowClock(runClock - leadIn);
    }
};

// A song of short clicks every half second (3 kHz, 4 ms, on silence) at 44.1 kHz.
std::shared_ptr<AudioClip> ClickSong(double seconds, double every) {
    const int rate = 44100;
    std::vector<int16_t> s(size_t(seconds * rate), 0);
    for (double t = 0; t < seconds - 0.01; t += every) {
        size_t at = size_t(std::llround(t * rate));
        for (size_t i = 0; i < size_t(0.004 * rate); ++i)
            s[at + i] = int16_t(16000 * std::sin(2 * M_PI * 3000 * double(i + 1) / rate));
    }
    return AudioClip::Create("clicks", rate, 1, std::move(s));
}

// Sample indices where sound starts after at least 50 ms of silence (16-bit stereo WAV, left).
std::vector<size_t> Onsets(const std::string& wavPath) {
    std::ifstream in(wavPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    std::vector<size_t> onsets;
    if (bytes.size() < 44) return onsets;
    const size_t frames = (bytes.size() - 44) / 4;
    size_t quiet = 1 << 30;
    for (size_t i = 0; i < frames; ++i) {
        auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + 44 + i * 4);
        int16_t v = int16_t(p[0] | (p[1] << 8));
        if (std::abs(int(v)) > 1000) {
            if (quiet > 2400) onsets.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

}  // namespace

TEST(GameHostTest, SoundAndFrameTimingFlags) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--audio-device", "sim", "--audio-drift", "-250.5", "--frame-jitter", "2",
                       "--stall", "20:250", "--audio-out", "run.wav"},
                      o, &error))
        << error;
    EXPECT_EQ(o.audioDevice, "sim");
    EXPECT_EQ(o.audioDriftPpm, -250.5);
    EXPECT_EQ(o.frameJitterMs, 2);
    EXPECT_EQ(o.stallAt, 20);
    EXPECT_EQ(o.stallMs, 250);
    EXPECT_EQ(o.audioOut, "run.wav");
    struct Case {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--audio-device", "alsa"}, "--audio-device takes sim or null"},
        {{"--audio-device", "sim", "--audio-drift", "fast"}, "--audio-drift needs parts per million between -10000 and 10000"},
        {{"--audio-drift", "300"}, "--audio-drift needs --audio-device sim"},
        {{"--headless", "--frame-jitter", "12"}, "--frame-jitter needs milliseconds between 0 and 10"},
        {{"--frame-jitter", "2"}, "--frame-jitter and --stall need --headless"},
        {{"--headless", "--stall", "20"}, "--stall needs SECONDS:MS, e.g. 20:250 (MS up to 60000)"},
        {{"--headless", "--stall", "20:-5"}, "--stall needs SECONDS:MS, e.g. 20:250 (MS up to 60000)"},
        {{"--audio-out", "x.wav"}, "--audio-out needs --headless or --audio-device sim|null"},
    };
    for (auto& c : bad) {
        SCOPED_TRACE(c.error);
        HostOptions b;
        EXPECT_FALSE(Parse(c.args, b, &error));
        EXPECT_EQ(error, c.error);
    }
}

// Every random choice (backgrounds, tile colours, the wheel, effects) comes from one source,
// seeded by --seed or, headless, by a fixed default: headless runs repeat.
TEST(GameHostTest, EveryRandomChoiceOfAHeadlessRunComesFromOneSeed) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--seed", "7"}, o, &error)) << error;
    EXPECT_EQ(o.seed, 7);
    for (const char* bad : {"soon", "-3", "7x"}) {
        HostOptions b;
        EXPECT_FALSE(Parse({"--seed", bad}, b, &error));
        EXPECT_EQ(error, "--seed needs a whole number, 0 or more");
    }
    auto draws = [](int64_t seed) {
        TestHost::Options opt;
        opt.seed = seed;
        TestHost t(opt);
        t.Step(30);
        std::vector<uint32_t> v;
        for (int i = 0; i < 4; ++i) v.push_back(GameRandom::NextU32());
        return v;
    };
    GameRandom::Seed(12345);   // whatever an earlier game drew
    auto first = draws(-1);
    GameRandom::Seed(999);
    EXPECT_EQ(draws(-1), first);
    auto seven = draws(7);
    EXPECT_EQ(draws(7), seven);
    EXPECT_NE(seven, first);
}

// The music follows the field's clock on a sound device whose clock runs 300 ppm fast, with
// frames of uneven length and one frame of a quarter second: it stays within 5 ms throughout
// (measured by the mixer at every callback), and the written sound has every click where the
// field puts it.
TEST(GameHostTest, MusicFollowsTheFieldOnADriftingDeviceThroughJitterAndAStall) {
    const double drift = 300, leadIn = 1.2, every = 0.5, songLength = 40;
    std::string dir = TestHost::BuildDir() + "/Testing/sync";
    std::filesystem::create_directories(dir);
    std::string wav = dir + "/follow.wav";
    HostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--headless", "--audio-device", "sim", "--audio-drift", "300", "--frame-jitter", "2",
                       "--stall", "20:250", "--audio-out", wav, "--data-dir", dir + "/data"},
                      o, &error))
        << error;
    o.loadStartupScene = false;
    o.assetsDir = TestHost::BuildDir() + "/assets";
    GameHost host;
    ASSERT_TRUE(host.Start(o, &error)) << error;
    EXPECT_TRUE(Audio::simulated());

    SceneObject* obj = SceneObject::Create("Music");
    auto* music = obj->AddComponent<AudioSource>();
    music->SetClip(ClickSong(songLength, every));
    auto* follower = obj->AddComponent<ClockFollower>();
    follower->music = music;
    follower->leadIn = leadIn;
    int frames = 0;
    double longest = 0, shortest = 1;
    while (follower->runClock < leadIn + songLength + 0.5) {
        host.Step();
        ++frames;
        longest = std::max(longest, double(Time::unscaledDeltaTime));
        if (frames > 2) shortest = std::min(shortest, double(Time::unscaledDeltaTime));
    }
    EXPECT_NEAR(longest, 0.250, 1e-6) << "the stall";
    EXPECT_LT(shortest, 1 / 90.0 - 0.0015) << "the jitter";
    AudioSource::SyncStats stats = music->syncStats();
    EXPECT_EQ(stats.frames, frames);
    EXPECT_LE(stats.worstMs, 5.0);
    EXPECT_LE(stats.worstMs, 1.0) << "well inside: the nudge leaves a fraction of a millisecond";
    EXPECT_FALSE(music->isPlaying()) << "the song ran to its end and was not started again";
    const double startedAt = follower->startedAt;
    host.Shutdown();   // finishes the WAV

    // Device sample n plays at frame-clock time n / (48000 (1 + drift)); click k belongs at
    // startedAt + leadIn + k * every.
    std::vector<size_t> onsets = Onsets(wav);
    ASSERT_EQ(onsets.size(), size_t(songLength / every));
    double worst = 0;
    for (size_t k = 0; k < onsets.size(); ++k) {
        double heard = double(onsets[k]) / (48000 * (1 + drift * 1e-6));
        double due = startedAt + leadIn + double(k) * every;
        worst = std::max(worst, std::fabs(heard - due));
    }
    EXPECT_LE(worst * 1000, 1.0) << "clicks against the field, in ms";
    // Unfollowed, the device's 300 ppm would have put the last click 12 ms early.
    std::cout << "sync: worst " << stats.worstMs << " ms at the callbacks, clicks within " << worst * 1000
              << " ms, over " << frames << " frames\n";
}

TEST(GameHostTest, AStartUpThatFailsHalfWayUndoesWhatItDid) {
    testweb::TempDir dir;
    std::string logFile = dir.path() + "/game.log";
    // No video driver: the window fails after the preferences, the log file and the input feeder.
    const char* old = std::getenv("SDL_VIDEODRIVER");
    std::string saved = old ? old : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    {
        GameHost host;
        HostOptions o;
        o.dataDir = dir.path() + "/data";
        o.assetsDir = TestHost::BuildDir() + "/assets";
        o.logFile = logFile;
        std::string error;
        EXPECT_FALSE(host.Start(o, &error));
        EXPECT_EQ(error.rfind("no window: ", 0), 0u) << error;
        EXPECT_FALSE(engine::Engine::HasInputFeeder()) << "no callback holds the host";
        EXPECT_TRUE(engine::Prefs::FilePath().empty()) << "the preferences are closed";
    }
    if (old)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    engine::Log::Info("a line after the failed start");
    std::ifstream in(logFile);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("a line after the failed start"), std::string::npos) << "the log file is closed";

    // The next start works as if nothing had happened.
    TestHost t;
    t.Step(2);
    EXPECT_TRUE(engine::Engine::HasInputFeeder());
}

// Two values of this file's own, registered the way the game's globals are: a late stage first,
// so the run order shows the stages and not the order of registration.
namespace {
std::vector<std::string> g_resetsRun;
int g_lateValue = 0, g_earlyValue = 0;
const GlobalReset kLateReset{ResetStage::Storage, [] {
    g_resetsRun.push_back("storage");
    g_lateValue = 0;
}};
const GlobalReset kEarlyReset{ResetStage::Scene, [] {
    g_resetsRun.push_back("scene");
    g_earlyValue = 0;
}};
}  // namespace

TEST(GameHostTest, ShuttingDownRunsEveryRegisteredResetInStageOrder) {
    g_resetsRun.clear();
    {
        TestHost t;
        t.Step(2);
        EXPECT_TRUE(Game::InitState) << "the start-up scene came up";
        g_lateValue = g_earlyValue = 7;
        Time::timeScale = 0.5f;
        ASSERT_TRUE(Prefs::SetString("left-over", "x"));
        EXPECT_TRUE(g_resetsRun.empty());
    }
    EXPECT_EQ(g_resetsRun, (std::vector<std::string>{"scene", "storage"}));
    EXPECT_EQ(g_lateValue, 0);
    EXPECT_EQ(g_earlyValue, 0);
    // The game's own globals, which register themselves the same way.
    EXPECT_FALSE(Game::InitState);
    EXPECT_EQ(Time::timeScale, 1.0f);
    EXPECT_TRUE(Prefs::FilePath().empty());

    TestHost next(TestHost::Options{.startGame = false});
    EXPECT_FALSE(Prefs::HasKey("left-over")) << "the next game starts on its own preferences";
}

// Going to the background is the last moment a phone surely runs the game: what changed this
// frame is written there, not at the end of a frame that may never come.
TEST(GameHostTest, GoingToTheBackgroundWritesWhatChanged) {
    TestHost t;
    t.Step(2);
    UserDataManager& save = UserDataManager::Instance();
    save.UpdateGold(40);
    const int64_t before = JsonDataTool::WriteCount(UserDataManager::FileName);
    Application::NotifyPause(true);
    EXPECT_FALSE(save.Dirty());
    EXPECT_EQ(JsonDataTool::WriteCount(UserDataManager::FileName), before + 1);
    Application::NotifyPause(true);   // no change: nothing heard, nothing written
    EXPECT_EQ(JsonDataTool::WriteCount(UserDataManager::FileName), before + 1);
    Application::NotifyPause(false);
    t.Step(2);
    EXPECT_EQ(JsonDataTool::WriteCount(UserDataManager::FileName), before + 1) << "nothing was left to write";
    Application::NotifyPause(true);   // a clean record is not written again
    EXPECT_EQ(JsonDataTool::WriteCount(UserDataManager::FileName), before + 1);
    Application::NotifyPause(false);
}
