#include "engine/audio/Audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "engine/SceneObject.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/web/TestServers.h"

using engine::Audio;
using engine::AudioClip;
using engine::AudioSource;

// The real device thread mixing while the main thread changes what plays. The ThreadSanitizer
// build runs this group (VELMORA_TSAN=1 bash scripts/test.sh).
namespace {
std::shared_ptr<AudioClip> Tone(float seconds) {
    std::vector<int16_t> s(size_t(seconds * 48000), 8000);
    return AudioClip::Create("tone", 48000, 1, std::move(s));
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A sound device without sound hardware: SDL's disk driver runs the real callback thread
        // and paces it like a card.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Output().c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "5", 1);
        ASSERT_TRUE(Audio::Init(false)) << "no sound device opened";
        ASSERT_TRUE(Audio::deviceOpen());
    }
    void TearDown() override {
        Audio::Shutdown();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    static void Wait(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    std::string Output() const { return dir.path() + "/out.raw"; }
    testweb::TempDir dir;
};
}  // namespace

TEST_F(AudioTest, TheDeviceThreadMixesWhileClipsChangeStopAndOneShotsStart) {
    engine::SceneObject owner("Sound");
    AudioSource* music = owner.AddComponent<AudioSource>();
    AudioSource* effects = owner.AddComponent<AudioSource>();
    auto song = Tone(2), click = Tone(0.05f);
    music->SetClip(song);
    music->Play();
    Wait(60);
    EXPECT_GT(music->time(), 0.f) << "the device thread plays";
    for (int i = 0; i < 40; ++i) {
        effects->PlayOneShot(click, 0.5f);
        if (i % 4 == 0) music->SetClip(i % 8 == 0 ? Tone(1) : song);
        if (i % 5 == 0) music->Play();
        if (i % 7 == 0) music->Stop();
        music->SetPitch(0.5f + float(i % 4) * 0.25f);
        music->SetVolume(float(i % 3) / 2);
        effects->Update();
        Wait(2);
    }
    // A clip freed and a source destroyed while the device mixes them.
    music->SetClip(song);
    music->Play();
    effects->PlayOneShot(song);
    Wait(20);
    song->Destroy();
    Wait(20);
}

TEST_F(AudioTest, ASourceDestroyedWhileItsSoundIsMixedFallsSilent) {
    for (int round = 0; round < 10; ++round) {
        auto owner = std::make_unique<engine::SceneObject>("Sound");
        AudioSource* music = owner->AddComponent<AudioSource>();
        music->SetClip(Tone(1));
        music->Play();
        music->PlayOneShot(Tone(0.5f));
        Wait(round % 3 * 5);
        owner.reset();
    }
    // The disk device writes what it mixes to a file, through a buffer of a few callbacks: what it
    // writes once that buffer has drained was mixed after every source was gone.
    Wait(80);
    uintmax_t settled = std::filesystem::file_size(Output());
    Wait(80);
    std::ifstream in(Output(), std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), settled + 4 * 480 * 2 * sizeof(float)) << "the device kept writing";
    auto loud = std::find_if(bytes.begin() + std::ptrdiff_t(settled), bytes.end(), [](char b) { return b != 0; });
    EXPECT_EQ(loud, bytes.end()) << "sound at byte " << (loud - bytes.begin()) << " of " << bytes.size()
                                 << ", after every source was destroyed";
}

TEST_F(AudioTest, TheDeviceClosesAndOpensAgainWhileSoundsPlay) {
    engine::SceneObject owner("Sound");
    AudioSource* music = owner.AddComponent<AudioSource>();
    music->SetClip(Tone(1));
    music->Play();
    for (int i = 0; i < 3; ++i) {
        Wait(15);
        Audio::Shutdown();
        ASSERT_TRUE(Audio::Init(false));
    }
    Wait(15);
    EXPECT_TRUE(Audio::deviceOpen());
}
