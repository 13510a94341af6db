/*
 * Tests the --play and --autoplay options, first in the parser alone and then through a whole
 * headless game. For the full run, ChartEnd reads how long the chart lasts, WriteSilentSong puts a
 * slightly longer silent song into a fresh data directory, and the host runs a fixed number of
 * frames with the bot playing. The outcome is read from the user data while the host is up and
 * from the captured log afterwards.
 */
#include "app/PlayFlag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/GameHost.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "support/TestHost.h"

namespace {

bool Parse(std::vector<std::string> args, HostOptions& o, std::string* error) {
    std::vector<char*> argv;
    static std::string program = "velmora";
    argv.push_back(program.data());
    for (auto& a : args) argv.push_back(a.data());
    return GameHost::ParseCommandLine(int(argv.size()), argv.data(), o, error);
}

TEST(PlayFlagTest, TheCommandLineTakesASongIdAndTheBot) {
    HostOptions o;
    std::string error;
    ASSERT_TRUE(Parse({"--play", "1045", "--autoplay"}, o, &error)) << error;
    EXPECT_EQ(o.playSong, 1045);
    EXPECT_TRUE(o.autoplay);
    for (auto bad : std::vector<std::vector<std::string>>{{"--play"}, {"--play", "abc"}, {"--play", "-3"}, {"--play", "12x"}}) {
        HostOptions b;
        EXPECT_FALSE(Parse(bad, b, &error)) << bad.back();
        EXPECT_NE(error.find("--play needs a song id"), std::string::npos) << error;
    }
}

// A silent song of `seconds` as the device copy of a song that is not shipped.
void WriteSilentSong(const std::string& dataDir, int id, double seconds) {
    std::filesystem::create_directories(dataDir + "/Song");
    // Mono 16-bit samples take two bytes each: 10 s is 220500 samples and 441000 bytes.
    const uint32_t rate = 22050, n = uint32_t(seconds * rate), bytes = n * 2;
    std::ofstream f(dataDir + "/Song/" + std::to_string(id) + ".mp3", std::ios::binary);
    auto u32 = [&](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    // The RIFF size counts what follows its own 8 bytes: 4 for WAVE, 24 for the format chunk, 8
    // for the data header, then the samples.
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

// When the committed chart of a song ends, in seconds (its last record's time).
double ChartEnd(int id) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/content/charts/" + std::to_string(id) + ".csv");
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    // The time is the second field: in "7,41.25,2" the commas are at 1 and 7, so the 5 characters
    // from 2 are read. Fewer than two commas give 0.
    auto a = last.find(','), b = last.find(',', a + 1);
    return a == std::string::npos || b == std::string::npos ? 0 : std::stod(last.substr(a + 1, b - a - 1));
}

TEST(PlayFlagTest, TheProgramPlaysASongToItsEndWithTheBot) {
    auto dir = std::filesystem::temp_directory_path() / ("velmora-play-" + std::to_string(std::random_device()()));
    const double end = ChartEnd(1003);
    ASSERT_GT(end, 10);
    WriteSilentSong(dir.string(), 1003, end + 4);
    engine::LogCapture log;
    {
        GameHost host;
        HostOptions o;
        o.headless = true;
        o.dataDir = dir.string();
        o.assetsDir = TestHost::BuildDir() + "/assets";
        // The run lasts 6 s past the chart's end at 90 frames a second: a chart of 60 s gets 90 *
        // 66 = 5940 frames.
        o.frames = int(90 * (end + 6));
        o.playSong = 1003;
        o.autoplay = true;
        std::string error;
        ASSERT_TRUE(host.Start(o, &error)) << error;
        engine::Log::SetConsoleEnabled(false);
        EXPECT_EQ(host.Run(), 0);
        EXPECT_EQ(UserDataManager::Instance().PlayGameCount(), 1);
        EXPECT_EQ(UserDataManager::Instance().LastSongID(), 1003);
        host.Shutdown();
    }
    // Without this flag a log lacking the line would pass, as the checks inside the loop would not
    // run.
    bool ended = false;
    for (auto& line : log.Texts(engine::LogType::Log)) {
        if (line.rfind("run end: song 1003, ", 0) != 0) continue;
        ended = true;
        EXPECT_NE(line.find("stars 3"), std::string::npos) << line;
        EXPECT_NE(line.find("great 0, cool 0, miss 0, offset +0.0 ms, spread 0.0 ms"), std::string::npos) << line;
    }
    EXPECT_TRUE(ended) << log.Dump();
    EXPECT_TRUE(log.HasPrefix(engine::LogType::Log, "sync: worst "));
    // With an error code, a failed clean-up does not throw and so cannot fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
