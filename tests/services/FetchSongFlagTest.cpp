#include <gtest/gtest.h>

#include "app/GameHost.h"
#include "engine/FileUtil.h"
#include "services/ServiceTestSupport.h"

using testweb::SongServer;
using testweb::TempDir;

namespace {

TEST(FetchSongFlag, NeedsAWholeSongId) {
    for (const char* bad : {"x", "-3", "12a"}) {
        const char* argv[] = {"velmora", "--fetch-song", bad};
        HostOptions o;
        std::string error;
        EXPECT_FALSE(GameHost::ParseCommandLine(3, const_cast<char**>(argv), o, &error)) << bad;
        EXPECT_NE(error.find("--fetch-song"), std::string::npos) << error;
    }
    const char* argv[] = {"velmora", "--fetch-song", "1003"};
    HostOptions o;
    ASSERT_TRUE(GameHost::ParseCommandLine(3, const_cast<char**>(argv), o, nullptr));
    EXPECT_EQ(o.fetchSong, 1003);
    EXPECT_NE(GameHost::Usage().find("--fetch-song ID"), std::string::npos);
}

// The program itself against a song server of its own: one line with the length, or the reason.
TEST(FetchSongFlag, LogsTheClipLengthOrTheFailure) {
    SongServer server;
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    server.AddSong(1003, engine::ReadFile(TestHost::BuildDir() + "/server/songs/1003.mp3").value_or(""));
    server.AddSong(1004, testweb::ReadFixture("tone_stereo_44k.mp3"));   // far shorter than its chart
    TempDir dir;
    std::string settings = svctest::WriteSongServerSettings(dir, server.baseUrl(), server.caFile());
    struct Case {
        std::string id, line;
        int status;
    };
    for (const Case& c : {Case{"1003", "[Log] fetch-song 1003: clip of ", 0},
                          Case{"1004", "[Error] fetch-song 1004 failed: the song 1004 is cut short: it plays 2.00 s", 1},
                          Case{"1006", "[Error] fetch-song 1006 failed: HTTP 404", 1}}) {
        // With a frame count it runs them all; without one it ends once answered (a program that
        // never ends is stopped after a minute: 124).
        for (bool frames : {true, false}) {
            std::vector<std::string> argv = {"timeout", "60", TestHost::BuildDir() + "/velmora", "--headless",
                                             "--fetch-song", c.id, "--data-dir", dir.path() + "/data",
                                             "--settings", settings};
            if (frames) argv.insert(argv.end(), {"--frames", "900"});
            std::string out;
            int status = testweb::RunProgram(argv, &out);
            EXPECT_EQ(status, c.status) << (frames ? "with --frames: " : "without --frames: ") << out;
            EXPECT_NE(out.find(c.line), std::string::npos) << out;
        }
    }
}

}  // namespace
