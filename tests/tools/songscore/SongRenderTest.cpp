// The songs this build rendered from content/songs/: each sits where the game looks for it, is
// as long as its score says, and starts sounding exactly at the lead, so a chart made from the
// score's onsets (or from the audio) meets the music the player hears.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <set>

#include "Score.h"
#include "data/ContentBuilder.h"
#include "data/SongConfigure.h"
#include "engine/FileUtil.h"
#include "engine/audio/AudioClip.h"

namespace {
const std::string kSource = VELMORA_SOURCE_DIR;
const std::string kBuild = VELMORA_BUILD_DIR;
}  // namespace

// Checks both directions: a score must have a table row and a rendered MP3, and a table row must
// have a score. A failed ASSERT ends the whole test, so the scores after a broken one go unchecked
// until it is mended.
TEST(SongRender, EveryScoreIsRenderedWhereTheGameFetchesIt) {
    std::vector<std::string> errors;
    auto songs = content::ReadTableSource<SongConfigure>(kSource + "/content/tables/song.csv", &errors);
    ASSERT_TRUE(songs) << ::testing::PrintToString(errors);
    std::set<int> scored;
    for (const auto& entry : std::filesystem::directory_iterator(kSource + "/content/songs")) {
        std::string name = entry.path().filename().string();
        std::smatch m;
        if (entry.path().extension() != ".song") continue;
        // The digits before the first dash are the song id, so "12-name.song" belongs to row 12.
        // Files with another extension were passed over above.
        ASSERT_TRUE(std::regex_match(name, m, std::regex(R"(([0-9]+)-.*\.song)"))) << name;
        int id = std::stoi(m[1]);
        const SongConfigure* song = songs->Find(id);
        ASSERT_NE(song, nullptr) << name << ": not in the song table";
        auto score = songscore::ParseFile(entry.path().string(), &errors);
        ASSERT_TRUE(score) << name << ": " << ::testing::PrintToString(errors);

        std::string shipped = kBuild + "/assets/StreamingAssets/Song/" + std::to_string(id) + ".mp3";
        std::string served = kBuild + "/server/songs/" + std::to_string(id) + ".mp3";
        // inLocal decides the one place the MP3 may be: 1 means inside the game's assets, anything
        // else the server folder.
        std::string mp3 = song->inLocal == 1 ? shipped : served;
        EXPECT_FALSE(std::filesystem::exists(song->inLocal == 1 ? served : shipped)) << name << ": a copy in both places";
        auto bytes = engine::ReadFile(mp3);
        ASSERT_TRUE(bytes) << mp3 << " is missing";
        std::string error;
        auto clip = engine::AudioClip::DecodeMp3(*bytes, name, &error);
        ASSERT_TRUE(clip) << name << ": " << error;
        EXPECT_NEAR(clip->length(), score->LengthSeconds(), 0.03) << name;
        EXPECT_GE(clip->length(), 55.0) << name;
        EXPECT_LE(clip->length(), 155.0) << name;

        const auto& pcm = *clip->pcm();
        size_t first = 0;
        int peak = 0;
        double sumSquares = 0;
        for (size_t i = 0; i < pcm.samples.size(); ++i) {
            int v = std::abs(int(pcm.samples[i]));
            // Stored one-based so that 0 can mean nothing heard yet: in stereo, sample 2001 is
            // frame 1000 and is kept as 1001.
            if (!first && v > 33) first = i / size_t(pcm.channels) + 1;   // -60 dBFS
            peak = std::max(peak, v);
            sumSquares += double(pcm.samples[i]) * pcm.samples[i];
        }
        // For a silent clip first is still 0, and the unsigned subtraction wraps to a huge time
        // that fails the upper bound below.
        double firstSeconds = double(first - 1) / pcm.frequency;
        EXPECT_GE(firstSeconds, songscore::kLeadSeconds) << name;
        EXPECT_LE(firstSeconds, songscore::kLeadSeconds + 0.006) << name;
        // Levelled: the peak at -1 dBFS, or the average at -20 dBFS for busy songs.
        EXPECT_LE(peak, 30000) << name << ": clipped";
        // Measured over the samples of all channels against full scale 32768: an average of 3277
        // gives 20 * log10(0.1), about -20 dB.
        double rmsDb = 20 * std::log10(std::sqrt(sumSquares / double(pcm.samples.size())) / 32768.0);
        EXPECT_LE(rmsDb, -19.5) << name;
        // 26000 is about -2 dBFS, clearly short of the -1 dBFS target (about 29200). Such a song
        // was not levelled by its peak, so its average has to sit at the target instead.
        if (peak < 26000) {
            EXPECT_NEAR(rmsDb, -20.0, 0.5) << name << ": neither peak nor average levelled";
        }
        EXPECT_GT(rmsDb, -30.0) << name << ": too quiet";
        EXPECT_TRUE(scored.insert(id).second) << "two scores for song " << id;
    }
    for (const auto& [id, song] : *songs) EXPECT_TRUE(scored.count(id)) << "song " << id << " has no score";
}
