#include "app/GameHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/web/TestServers.h"
#include "support/TestHost.h"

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
