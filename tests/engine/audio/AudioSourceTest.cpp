/*
 * Drives one audio source through a device that moves only when a test steps it, so positions and
 * mixed samples can be compared with exact numbers. The fixture opens the null device with capture
 * on and attaches the source to a scene object. Run steps the device alone and returns what was
 * mixed, while Frame moves the frame clock first and then the device. The last three tests reopen
 * the device in simulated form, where timing between callbacks and following a clock matter.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioClip.h"
#include "engine/web/TestServers.h"

using engine::Audio;
using engine::AudioClip;
using engine::AudioSource;

namespace {

// A clip holding one level throughout, so the mixed output shows gain and overlap directly.
std::shared_ptr<AudioClip> Level(float level, float seconds, int rate = 48000, int channels = 1) {
    // Samples are frames times channels, cut to a whole frame. A level of 0.25 is stored as 8192
    // and comes back from the mixer as 0.25; levels must stay below 1, since 32768 does not fit in
    // 16 bits.
    std::vector<int16_t> s(size_t(seconds * rate) * size_t(channels), int16_t(level * 32768));
    return AudioClip::Create("level", rate, channels, std::move(s));
}

std::shared_ptr<AudioClip> Sine(float hz, float seconds, int rate = 48000) {
    std::vector<int16_t> s(size_t(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = int16_t(16384 * std::sin(2 * M_PI * hz * double(i) / rate));
    return AudioClip::Create("sine", rate, 1, std::move(s));
}

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Audio::Init(true);
        Audio::SetCapture(true);
        source = owner.AddComponent<AudioSource>();
    }
    // Runs before the fixture's members are destroyed, so the owner is still alive when the device
    // shuts down. The frame clock is global and is reset here so that the next test starts from
    // zero.
    void TearDown() override {
        Audio::SetCapture(false);
        Audio::Shutdown();
        engine::Time::Reset();
    }
    // One frame of the game loop: the frame clock moves, the device plays up to it, and a
    // follower (when given) says where the music should be at that frame's time.
    void Frame(float dt) {
        // The order matters: the clock has to stand at the new frame's time before the device
        // plays up to it. Tests that follow a clock call FollowClock before Frame, with the
        // position that belongs to the time before the step.
        engine::Time::BeginFrame(dt, 0);
        Audio::AdvanceHeadless(dt);
    }
    // Steps the null device like the frame loop does and returns what it mixed.
    std::vector<float> Run(float seconds, int frames = 1) {
        // Throws away whatever was mixed earlier, so the returned samples belong to this call
        // alone. The frame clock in engine::Time does not move here.
        Audio::TakeCapture();
        for (int i = 0; i < frames; ++i) Audio::AdvanceHeadless(seconds / frames);
        return Audio::TakeCapture();
    }
    static float Peak(const std::vector<float>& out) {
        float p = 0;
        for (float v : out) p = std::max(p, std::fabs(v));
        return p;
    }
    engine::SceneObject owner{"Audio"};
    AudioSource* source = nullptr;
};

// The expected time is one second times the pitch, and timeSamples counts in the clip's own rate:
// 44100 Hz at pitch 0.5 gives 0.5 s, or 22050 samples. The 3 s clip leaves room for pitch 2
// without reaching the end.
TEST_F(AudioSourceTest, PositionFollowsTheFrameClockAtThePitch) {
    struct Case {
        int rate;
        float pitch;
        float expectTime;
    } cases[] = {{48000, 1, 1.0f}, {44100, 1, 1.0f}, {48000, 2, 2.0f}, {44100, 0.5f, 0.5f}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz at pitch " << c.pitch);
        source->SetClip(Level(0.25f, 3, c.rate));
        source->SetPitch(c.pitch);
        source->Play();
        Run(1.0f, 90);   // 90 frames of 1/90 s
        EXPECT_NEAR(source->time(), c.expectTime, 1e-4);
        EXPECT_NEAR(source->timeSamples(), c.expectTime * c.rate, 1);
        EXPECT_TRUE(source->isPlaying());
        source->Stop();
    }
}

TEST_F(AudioSourceTest, PitchResamplesTheSound) {
    source->SetClip(Sine(1000, 2));
    source->SetPitch(1.5f);
    source->Play();
    auto out = Run(0.5f);
    int crossings = 0;
    // Output is interleaved stereo, so a step of two stays on one channel. Each cycle rises
    // through zero once, which makes the count equal to frequency times seconds: 1000 * 1.5 * 0.5
    // = 750.
    for (size_t i = 2; i < out.size(); i += 2)
        if (out[i - 2] < 0 && out[i] >= 0) ++crossings;
    EXPECT_NEAR(crossings, 750, 2);   // 1.5 kHz for half a second
}

TEST_F(AudioSourceTest, VolumeAndMuteScaleTheOutputButNotTheClock) {
    source->SetClip(Level(0.5f, 2));
    source->Play();
    EXPECT_NEAR(Peak(Run(0.1f)), 0.5f, 1e-3);
    source->SetVolume(0.5f);
    EXPECT_NEAR(Peak(Run(0.1f)), 0.25f, 1e-3);
    source->SetMute(true);
    EXPECT_EQ(Peak(Run(0.1f)), 0.f);
    // Three runs of 0.1 s have passed, the last one muted, and all three count.
    EXPECT_NEAR(source->time(), 0.3f, 1e-4) << "a muted source keeps its place";
    EXPECT_TRUE(source->isPlaying());
    // The setter clamps, so the getter reports 1 and not the 7 passed in.
    source->SetVolume(7);
    EXPECT_EQ(source->volume(), 1.f);
}

TEST_F(AudioSourceTest, PauseResumeStopAndTheEndOfTheClip) {
    source->SetClip(Level(0.5f, 0.5f));
    source->Play();
    Run(0.2f);
    source->Pause();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(Peak(Run(0.2f)), 0.f);
    EXPECT_NEAR(source->time(), 0.2f, 1e-4);
    source->UnPause();
    Run(0.1f);
    EXPECT_NEAR(source->time(), 0.3f, 1e-4);
    source->Pause();
    source->Play();   // play after a pause goes on from the same place
    Run(0.1f);
    EXPECT_NEAR(source->time(), 0.4f, 1e-4);
    // The position was 0.4 s and the clip lasts 0.5 s, so 0.2 s more runs off the end; the source
    // then stops by itself and rewinds to zero.
    Run(0.2f);        // past the end
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.f);

    source->SetTime(0.25f);
    source->Play();
    // Another 0.1 s stays well inside the 0.5 s clip, so the return to sample 0 comes from Stop
    // and not from reaching the end.
    Run(0.1f);
    source->Stop();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->timeSamples(), 0);
}

TEST_F(AudioSourceTest, ALoopingClipWrapsAround) {
    source->SetClip(Level(0.5f, 0.1f));
    source->SetLoop(true);
    source->Play();
    // 0.25 s over a 0.1 s clip wraps twice and ends at 0.05 s. With 23 steps of about 522 output
    // frames, the seams fall inside steps rather than on their edges, and a single silent sample
    // there would pull the minimum below 0.5.
    auto out = Run(0.25f, 23);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_NEAR(source->time(), 0.05f, 1e-4);
    EXPECT_NEAR(*std::min_element(out.begin(), out.end()), 0.5f, 1e-3) << "no gap at the seam";
}

TEST_F(AudioSourceTest, PositionsOutsideTheClipAreClamped) {
    source->SetClip(Level(0.5f, 1));
    source->SetTime(5);
    // One second at 48 kHz holds samples 0 to 47999, so a position past the end lands on the last
    // sample, not on the length.
    EXPECT_EQ(source->timeSamples(), 47999);
    source->SetTimeSamples(-10);
    EXPECT_EQ(source->timeSamples(), 0);
    source->SetTime(0.5f);
    source->SetClip(Level(0.5f, 1));   // a new clip starts at its beginning
    EXPECT_EQ(source->timeSamples(), 0);
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, OneShotsOverlapAndStopWithTheSource) {
    auto effect = Level(0.25f, 0.2f);
    source->PlayOneShot(effect);
    Run(0.05f);
    source->PlayOneShot(effect);
    // The first effect covers 0 to 0.2 s and the second 0.05 to 0.25 s, so both sound in this
    // window: 0.25 + 0.25 = 0.5. One-shots alone, with no clip set, make isPlaying true.
    EXPECT_NEAR(Peak(Run(0.05f)), 0.5f, 1e-3) << "two effects sound at once";
    EXPECT_TRUE(source->isPlaying());
    Run(0.2f);
    EXPECT_FALSE(source->isPlaying()) << "both ended";
    // The one-shot scale may exceed 1, unlike the source's volume: 0.25 * 2 = 0.5.
    source->PlayOneShot(effect, 2.0f);
    EXPECT_NEAR(Peak(Run(0.05f)), 0.5f, 1e-3);
    source->Stop();
    EXPECT_EQ(Peak(Run(0.05f)), 0.f);

    source->SetClip(Level(0.5f, 1));
    source->Play();
    source->PlayOneShot(effect);
    EXPECT_NEAR(Peak(Run(0.05f)), 0.75f, 1e-3) << "an effect over the clip";
    // Requests more effects than kMaxOneShots. Two of them at 0.25 over the clip's 0.5 already
    // reach full scale.
    for (size_t i = 0; i < AudioSource::kMaxOneShots + 5; ++i) source->PlayOneShot(effect);
    EXPECT_EQ(Peak(Run(0.05f)), 1.f) << "the sum is clipped, not wrapped";
}

TEST_F(AudioSourceTest, ADestroyedClipFallsSilent) {
    auto clip = Level(0.5f, 1);
    source->SetClip(clip);
    source->Play();
    source->PlayOneShot(clip);
    Run(0.1f);
    // The clip is in use both as the source's clip and as a one-shot. The shared pointers keep the
    // object itself alive, so it can still be queried after its sound is gone.
    clip->Destroy();
    EXPECT_FALSE(clip->loaded());
    EXPECT_EQ(clip->length(), 0.f);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(Peak(Run(0.1f)), 0.f);
    source->Play();   // nothing to play
    EXPECT_FALSE(source->isPlaying());
}

TEST_F(AudioSourceTest, ACopyTakesTheSettingsButNotThePlayback) {
    source->SetClip(Level(0.5f, 1));
    source->SetLoop(true);
    source->SetPitch(1.25f);
    source->SetVolume(0.5f);
    source->Play();
    engine::SceneObject other("Other");
    auto* copy = static_cast<AudioSource*>(source->CloneInto(other));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->clip(), source->clip());
    EXPECT_TRUE(copy->loop());
    EXPECT_EQ(copy->pitch(), 1.25f);
    EXPECT_EQ(copy->volume(), 0.5f);
    EXPECT_FALSE(copy->isPlaying());
    copy->Play();
    Run(0.1f);
    // The copy advances at the pitch it took over: 0.1 s * 1.25 = 0.125 s.
    EXPECT_NEAR(copy->time(), 0.125f, 1e-4);
}

TEST_F(AudioSourceTest, AMp3SongPlaysThroughTheMixer) {
    std::string error;
    auto song = AudioClip::Decode(testweb::ReadFixture("tone_stereo_44k.mp3"), "1045", &error);
    ASSERT_TRUE(song) << error;
    source->SetClip(song);
    source->Play();
    auto out = Run(1.0f, 90);
    int left = 0;
    for (size_t i = 2; i < out.size(); i += 2)
        if (out[i - 2] < 0 && out[i] >= 0) ++left;
    EXPECT_NEAR(left, 440, 2) << "the song keeps its pitch through the 44.1 to 48 kHz step";
    EXPECT_NEAR(Peak(out), 0.5f, 0.03f);
}


TEST_F(AudioSourceTest, ThePositionIsExactBetweenDeviceCallbacks) {
    // The simulated device mixes 10 ms blocks ahead of what is heard; uneven frames land inside them.
    for (double drift : {0.0, 250.0}) {
        SCOPED_TRACE(drift);
        engine::Time::Reset();
        Audio::InitSimulated(drift);
        source->SetClip(Level(0.25f, 5, 44100));
        source->Play();
        double device = 0, worst = 0;
        for (float dt : {0.0111f, 0.0037f, 0.0162f, 0.0005f, 0.0099f, 0.0123f, 0.0304f, 0.0071f}) {
            Frame(dt);
            // Drift is in parts per million: at 250, a frame of 0.0304 s moves the device
            // 0.0304076 s. A position that moved only with whole 10 ms blocks could be 441 samples
            // off, against the 1.5 allowed.
            device += dt * (1 + drift * 1e-6);
            worst = std::max(worst, std::fabs(source->time() - device));
        }
        EXPECT_LT(worst, 1.5 / 44100) << "within a sample, not a block";
        source->Pause();
        Frame(0.05f);
        EXPECT_NEAR(source->time(), device, 1.5 / 44100) << "paused where it was heard";
        source->Stop();
    }
}

TEST_F(AudioSourceTest, AFollowedClipStartsAtTheExactOutputFrame) {
    Audio::InitSimulated(0);
    for (double lead : {0.0101, 0.2573, 1.0}) {
        SCOPED_TRACE(lead);
        engine::Time::Reset();
        Audio::InitSimulated(0);
        std::vector<int16_t> click(4800, 0);
        // The click is 1 ms at about 0.61 of full scale, well above the 0.3 threshold used to find
        // its first frame.
        for (size_t i = 0; i < 48; ++i) click[i] = 20000;
        source->SetClip(AudioClip::Create("click", 48000, 1, click));
        // Emptied while the clock is still at zero, so index 0 of the later capture is clock time
        // 0 and due * 48000 can be compared directly with the frame found.
        Audio::TakeCapture();
        Frame(1 / 90.f);   // frame clock 1/90 s: the clip should start `lead` seconds later
        const double due = engine::Time::time + lead;
        double run = 0;
        while (run < lead + 0.05) {
            // Negative positions mean the clip is still to come: with a lead of 0.2573 the first
            // call passes -0.2573. Play is never called; following alone starts the clip.
            source->FollowClock(run - lead);
            float dt = 1 / 90.f;
            Frame(dt);
            run += dt;
        }
        auto out = Audio::TakeCapture();
        size_t first = 0;
        while (first * 2 < out.size() && out[first * 2] < 0.3f) ++first;
        EXPECT_NEAR(double(first), due * 48000, 1.0);
        source->Stop();
    }
}

// The cases place the limit between a nudge and a jump somewhere from 25 to 40 ms. Target is
// advanced after each Frame, so it then holds the position expected at the new frame time.
TEST_F(AudioSourceTest, AFollowedClipIsNudgedOverSmallDifferencesAndJumpsOverLargeOnes) {
    struct Case {
        double offset;   // seconds the target moves ahead at once
        bool jumps;
    } cases[] = {{0.010, false}, {0.025, false}, {-0.020, false}, {0.040, true}, {-0.100, true}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.offset);
        engine::Time::Reset();
        Audio::InitSimulated(0);
        source->SetClip(Level(0.25f, 30));
        double target = 2.0;
        const float dt = 1 / 90.f;
        for (int i = 0; i < 90; ++i) {   // following, settled
            source->FollowClock(target);
            Frame(dt);
            target += dt;
        }
        target += c.offset;
        double before = source->time();
        source->FollowClock(target);
        Frame(dt);
        target += dt;
        double step = source->time() - before;
        if (c.jumps) {
            EXPECT_NEAR(source->time(), target, 0.0005);
        } else {
            // No jump: the rate moves by at most 0.5 % and the difference is gone in a few seconds.
            double lowest = 1, highest = 1;
            // 900 frames are 10 s, twice what the largest nudge needs. Each frame can recover 0.5
            // % of 1/90 s, about 56 microseconds, so 25 ms takes some 450 frames. The 30 s clip
            // does not end meanwhile.
            for (int i = 0; i < 900; ++i) {   // 25 ms at 0.5 % takes 5 s
                before = source->time();
                source->FollowClock(target);
                Frame(dt);
                target += dt;
                double rate = (source->time() - before) / dt;
                lowest = std::min(lowest, rate);
                highest = std::max(highest, rate);
            }
            EXPECT_NEAR(step / dt, 1.0, 0.0051);
            EXPECT_GE(lowest, 0.995 - 1e-4);
            EXPECT_LE(highest, 1.005 + 1e-4);
            EXPECT_NEAR(source->time(), target, 0.0005);
        }
        // Pausing stops following: the clock no longer moves it.
        source->Pause();
        EXPECT_FALSE(source->following());
        double paused = source->time();
        Frame(0.5f);
        EXPECT_EQ(source->time(), paused);
        source->Stop();
    }
}

}  // namespace
