#pragma once
// A headless game ready for runs: charts of a test's own, a generated song clip kept as the
// device copy of a song that is not shipped, and touches on tiles and lanes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Common.h"
#include "data/SongConfigScriptObject.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Input.h"
#include "engine/Physics2D.h"
#include "engine/RectTransform.h"
#include "engine/ui/Camera.h"
#include "gameplay/BlockManager.h"
#include "gameplay/GameCtrl.h"
#include "services/ConfigData.h"
#include "support/TestHost.h"

namespace playtest {

// Songs of the table that are not shipped, speed factor 1.
constexpr int kSong = 1003;
constexpr int kOtherSong = 1011;

inline SongConfig Note(float time, int type, float posx, float bpm = 0.5f) {
    SongConfig c;
    c.time = time;
    c.type = type;
    c.posx = posx;
    c.bpm = bpm;
    return c;
}

// Replaces (or adds) the chart of a song in the loaded chart set.
inline void SetChart(int songId, std::vector<SongConfig> chart) {
    auto& set = SongConfigScriptObject::Instance();
    if (!set.songConfigArr) set.songConfigArr.emplace();
    bool found = false;
    for (auto& arr : *set.songConfigArr)
        if (arr.SongID == songId) {
            arr.ConfigArr = chart;
            found = true;
        }
    if (!found) set.songConfigArr->push_back(SongConfigArr(songId, std::move(chart)));
    set.InitSongConfigDic();
}

// A silent 16-bit mono WAV of `seconds`, stored where a downloaded song is kept.
inline void WriteSongClip(int songId, double seconds) {
    std::string dir = engine::Application::persistentDataPath() + "/Song/";
    engine::MakeDirectories(dir);
    const uint32_t rate = 44100, n = uint32_t(seconds * rate), bytes = n * 2;
    std::ofstream f(dir + std::to_string(songId) + ".mp3", std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    std::vector<char> zeros(bytes, 0);
    f.write(zeros.data(), std::streamsize(zeros.size()));
}

class RunFixture : public ::testing::Test {
public:
    void SetUp() override { MakeHost(TestHost::Options{}); }
    // `beforeFirstFrame` runs once the game is set up and before start-up (stand-ins go in here).
    void MakeHost(const TestHost::Options& o, const std::function<void()>& beforeFirstFrame = {}) {
        host.reset();
        host = std::make_unique<TestHost>(o);
        if (beforeFirstFrame) beforeFirstFrame();
        ASSERT_TRUE(StepUntil([] { return ConfigData::Instance().Loaded(); })) << "tables";
    }
    GameCtrl& ctrl() { return GameCtrl::Instance(); }
    BlockManager& blocks() { return BlockManager::Instance(); }
    BlockBase& tile(int i) { return *blocks().blockList.at(size_t(i)); }

    // Steps (sleeping a little, the clip decodes on a worker) until `done`.
    bool StepUntil(const std::function<bool()>& done, double seconds = 10) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            host->Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Chart, clip and GameReady; true once the tiles are built and the start button waits.
    bool Ready(int songId, std::vector<SongConfig> chart, double clipSeconds = 20) {
        SetChart(songId, std::move(chart));
        WriteSongClip(songId, clipSeconds);
        ctrl().GameReady(songId);
        bool ok = StepUntil([&] { return ctrl().IsReadyToStart(); });
        EXPECT_TRUE(ok) << host->log().Dump();
        return ok;
    }
    void Start() { ctrl().OnHandleGameState(GameState::GameStart); }

    // The tile's lower edge against the dead line's lower edge now.
    float D(int i) { return tile(i).YValue() + blocks().ContainerY() - ctrl().DeadLineY; }
    // Steps until the tile's lower edge is at or below `d` above the dead line.
    bool StepUntilD(int i, float d, int maxFrames = 2000) {
        return host->RunUntil([&] { return D(i) <= d; }, maxFrames, "tile " + std::to_string(i) + " reaching " + std::to_string(d));
    }
    // Screen pixels (lower-left origin) of a point `above` units over the tile's lower edge.
    engine::Vector2 OnTile(int i, float above = 10) {
        return BlockManager::FieldToScreen({tile(i).XValue(), tile(i).YValue() + above});
    }
    static void Down(engine::Vector2 p, int finger = 0) { engine::Input::FeedTouch(finger, engine::TouchPhase::Began, p); }
    static void Up(engine::Vector2 p, int finger = 0) { engine::Input::FeedTouch(finger, engine::TouchPhase::Ended, p); }
    static void Move(engine::Vector2 p, int finger = 0) { engine::Input::FeedTouch(finger, engine::TouchPhase::Moved, p); }

    std::unique_ptr<TestHost> host;
};

}  // namespace playtest
