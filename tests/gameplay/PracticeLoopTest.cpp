#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <complex>
#include <thread>

#include "data/UserDataManager.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "gameplay/AudioManager.h"
#include "gameplay/AutoPlay.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/GameLinks.h"
#include "gameplay/PracticeLoop.h"
#include "services/ConfigData.h"
#include "support/TestHost.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
SongConfig Row(float t, int type, float lane = 1) {
    SongConfig c;
    c.time = t;
    c.type = type;
    c.posx = lane;
    c.bpm = 0.5f;
    return c;
}

// The strongest spectral peaks (Hz) of `len` frames of mono sound from `at`, Hann-windowed, in
// a 2^17-point transform.
std::vector<double> Peaks(const std::vector<float>& mono, size_t at, size_t len, int count) {
    const size_t n = 1 << 17;
    len = std::min(len, n);
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < len; ++i)
        x[i] = (at + i < mono.size() ? mono[at + i] : 0) * (0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(len)));
    for (size_t i = 1, j = 0; i < n; ++i) {   // iterative radix-2
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        std::complex<double> w = std::polar(1.0, -2 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> u = 1;
            for (size_t k = 0; k < len / 2; ++k, u *= w) {
                auto a = x[i + k], b = x[i + k + len / 2] * u;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
    std::vector<std::pair<double, size_t>> local;
    for (size_t k = 2; k < n / 2 - 1; ++k) {
        double m = std::abs(x[k]);
        if (m > std::abs(x[k - 1]) && m >= std::abs(x[k + 1]) && k * 48000.0 / n > 60) local.push_back({m, k});
    }
    std::sort(local.rbegin(), local.rend());
    std::vector<double> hz;
    for (auto& [m, k] : local) {
        double f = double(k) * 48000.0 / double(n);
        // One peak per partial: nothing within 3 % of a stronger one.
        if (std::none_of(hz.begin(), hz.end(), [&](double h) { return std::fabs(h - f) < 0.03 * h; })) hz.push_back(f);
        if (int(hz.size()) == count) break;
    }
    return hz;
}
}  // namespace

TEST(PracticeLoopRules, SpeedsSnapToFivePerCentStepsAndSectionsToBeats) {
    const std::pair<float, float> speeds[] = {{0.75f, 0.75f}, {0.77f, 0.75f}, {0.78f, 0.8f}, {0.2f, 0.5f},
                                              {1.3f, 1.0f},   {NAN, 1.0f}};
    for (auto [given, snapped] : speeds) EXPECT_FLOAT_EQ(PracticeLoop::SnapSpeed(given), snapped) << given;
    EXPECT_DOUBLE_EQ(PracticeLoop::SnapToBeat(20.2, 0.5, 0.5), 20.0);
    EXPECT_DOUBLE_EQ(PracticeLoop::SnapToBeat(20.3, 0.5, 0.5), 20.5);
    EXPECT_DOUBLE_EQ(PracticeLoop::SnapToBeat(1.1, 0.6, 0.5), 1.1);
    EXPECT_NEAR(PracticeLoop::Accuracy(2, 1, 1, 0), (200 + 66.7 + 33.3) / 4, 1e-9);
    EXPECT_EQ(PracticeLoop::Accuracy(0, 0, 0, 3), 0);
    EXPECT_NE(PracticeLoop::CheckSection({20, 20.5, 1}, 60), "");
    EXPECT_NE(PracticeLoop::CheckSection({50, 70, 1}, 60), "");
    EXPECT_EQ(PracticeLoop::CheckSection({20, 30, 0.75f}, 60), "");
}

TEST(PracticeLoopRules, TheSectionKeepsItsTapsAndWholeLongTilesThatStartInIt) {
    std::vector<SongConfig> chart = {Row(1, 11),  Row(2, 31),  Row(2.5f, 11), Row(3.5f, 32), Row(4, 11),
                                     Row(4.5f, 33), Row(6.5f, 34), Row(7, 11)};
    chart[0].bpm = 0.4f;
    auto rows = PracticeLoop::SectionRows(chart, 2, 5);
    std::vector<float> times;
    for (auto& r : rows) times.push_back(r.time);
    // The long tile from 4.5 s ends after the section but comes whole; the one before 2 s is out.
    EXPECT_EQ(times, (std::vector<float>{2, 2.5f, 3.5f, 4, 4.5f, 6.5f}));
    EXPECT_FLOAT_EQ(rows.front().bpm, 0.4f);
    EXPECT_TRUE(PracticeLoop::SectionRows(chart, 8, 9).empty());
}

// The loop as a player runs it: song 1045 from 20 s to 30 s at 75 %, the bot playing, the
// simulated sound device mixing in 10 ms callbacks.
class PracticeRun : public ::testing::Test {
protected:
    struct Heard {
        std::vector<float> mono;        // what the device played
        std::vector<size_t> starts;     // output frame of each pass's music start
        std::vector<double> startedAt;  // where the mixer started it, song seconds
        std::vector<double> fieldAt;    // the field's song time at that start
        int passes = 0;
        int lives = 0;
    };
    static Heard Play(float speed, int frames) {
        Heard h;
        TestHost host;
        Audio::InitSimulated(0);
        Audio::SetCapture(true);
        // The tables and the song load on workers: wait in wall time, a busy machine is slow.
        auto tablesBy = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ConfigData::Instance().Loaded() && std::chrono::steady_clock::now() < tablesBy) {
            host.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(ConfigData::Instance().Loaded()) << host.log().Dump();
        AutoPlay::Instance().enabled = true;
        int goldBefore = UserDataManager::Instance().TotalGold();
        PracticeLoop::Instance().Begin(1045, {20, 30, speed});
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!GameCtrl::Instance().IsReadyToStart() && std::chrono::steady_clock::now() < end) {
            host.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_TRUE(GameCtrl::Instance().IsReadyToStart()) << host.log().Dump();
        Audio::TakeCapture();
        if (!GameLinks::PressStart()) GameCtrl::Instance().OnHandleGameState(GameState::GameStart);
        AudioSource* music = AudioManager::Instance().audioSource.Get();
        int seen = 0;
        for (int i = 0; i < frames; ++i) {
            host.Step();
            std::vector<float> block = Audio::TakeCapture();
            for (size_t k = 0; k + 1 < block.size(); k += 2) h.mono.push_back(0.5f * (block[k] + block[k + 1]));
            AudioSource::FollowStart s = music->followStart();
            if (s.count != seen) {
                seen = s.count;
                // Started within the block mixed before this frame: its output frame from where it
                // stands now, and the field's song time at that instant.
                double since = music->time() - s.seconds;
                h.starts.push_back(size_t(double(h.mono.size()) - since / speed * 48000.0));
                h.startedAt.push_back(s.seconds);
                GameCtrl& c = GameCtrl::Instance();
                h.fieldAt.push_back(c.totalTime - c.delayTime - since);
            }
        }
        h.passes = PracticeLoop::Instance().Passes();
        h.lives = GameCtrl::Instance().BloodValue();
        EXPECT_EQ(UserDataManager::Instance().TotalGold(), goldBefore);
        EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 0);
        for (double a : PracticeLoop::Instance().PassAccuracy()) EXPECT_EQ(a, 100) << "the bot misses nothing";
        Audio::SetCapture(false);
        return h;
    }
};

TEST_F(PracticeRun, EveryPassStartsTheMusicAtAAndTheSlowPassageKeepsItsPitch) {
    Heard slow = Play(0.75f, 2400);
    ASSERT_GE(slow.passes, 1);
    ASSERT_GE(slow.startedAt.size(), 2u);
    for (size_t i = 0; i < slow.startedAt.size(); ++i) {
        EXPECT_NEAR(slow.startedAt[i], 20.0, 0.001) << "pass " << i + 1;
        EXPECT_NEAR(slow.fieldAt[i], 20.0, 0.001) << "the field at the music's start, pass " << i + 1;
    }
    EXPECT_EQ(slow.lives, GameCtrl::FullBloodValue);
    // One pass lasts the section and the count-in, at 75 %: (10 s + one bar) / 0.75.
    double period = double(slow.starts[1] - slow.starts[0]) / 48000.0;
    EXPECT_NEAR(period, (10.0 + PracticeLoop::Instance().CountIn()) / 0.75, 0.02);

    Heard plain = Play(1.0f, 900);
    ASSERT_FALSE(plain.starts.empty());
    // The same notes of the passage, 2 s to 3.33 s into it, at both speeds.
    const size_t span = 64000;   // 1.33 s of the song
    std::vector<double> at100 = Peaks(plain.mono, plain.starts[0] + size_t(2.0 * 48000), span, 3);
    std::vector<double> at75 = Peaks(slow.mono, slow.starts[0] + size_t(2.0 / 0.75 * 48000), size_t(span / 0.75), 3);
    ASSERT_EQ(at100.size(), 3u);
    for (double f : at100) {
        auto near = std::min_element(at75.begin(), at75.end(),
                                     [&](double a, double b) { return std::fabs(a - f) < std::fabs(b - f); });
        ASSERT_NE(near, at75.end());
        EXPECT_LT(std::fabs(*near - f) / f, 0.01) << "a peak at " << f << " Hz at full speed is at " << *near << " Hz";
    }
}
