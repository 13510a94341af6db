// The sound effects of this build: every name the game plays loads through the game's own
// resource path ("Audio/{name}") and is short, levelled and silent at both ends (no clicks).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "engine/Application.h"
#include "engine/audio/AudioClip.h"

namespace {

// Effect names played by name in the game's code: PlayAudio("...") literals under src/.
std::set<std::string> NamesInTheCode() {
    std::set<std::string> names;
    std::regex call(R"re(PlayAudio\("([^"]+)"\))re");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/src")) {
        if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) names.insert((*it)[1]);
    }
    return names;
}

}  // namespace

TEST(SoundEffects, EveryEffectLoadsShortLevelledAndClean) {
    engine::AppConfig config = engine::Application::Config();
    engine::AppConfig built = config;
    built.assetsDir = std::string(VELMORA_BUILD_DIR) + "/assets";
    engine::Application::Configure(built);
    engine::AudioClip::ClearResourceCache();

    std::set<std::string> names = {"Click_002", "duang", "diamond", "coin", "success", "fail",
                                   "star_1", "star_2", "star_3"};
    for (const auto& n : NamesInTheCode()) names.insert(n);
    for (const auto& name : names) {
        auto clip = engine::AudioClip::LoadResource("Audio/" + name);
        ASSERT_TRUE(clip) << name << " does not load";
        EXPECT_GE(clip->length(), 0.03f) << name;
        EXPECT_LE(clip->length(), 2.0f) << name;
        const auto& s = clip->pcm()->samples;
        int peak = 0;
        for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
        EXPECT_GE(peak, 0.3 * 32767) << name;
        EXPECT_LE(peak, 0.75 * 32767) << name;
        EXPECT_LT(std::abs(int(s.front())), 100) << name;
        EXPECT_LT(std::abs(int(s.back())), 100) << name;
    }
    engine::AudioClip::ClearResourceCache();
    engine::Application::Configure(config);
}
