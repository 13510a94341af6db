/*
 * Builds a headless game on a data folder of its own and takes both down again. The constructor
 * settles the folder first, because the settings file may be written into it, then fills the host
 * options and starts the game. A failed start or wait is reported as a non-fatal test failure, so
 * the caller carries on.
 */
#include "support/TestHost.h"

#include <gtest/gtest.h>
#include <fstream>
#include <random>

#include "engine/InputScript.h"

std::string TestHost::BuildDir() { return VELMORA_BUILD_DIR; }

TestHost::TestHost(const Options& options) {
    auto base = std::filesystem::temp_directory_path() / "velmora-tests";
    std::filesystem::create_directories(base);
    std::random_device rd;
    if (!options.dataDir.empty()) dataDir_ = options.dataDir;
    for (int i = 0; i < 100 && dataDir_.empty(); ++i) {
        auto dir = base / ("t" + std::to_string(rd()));
        // create_directory returns false when the folder already exists, so a name taken by
        // another run leads to a new random one.
        if (std::filesystem::create_directory(dir)) {
            dataDir_ = dir.string();
            break;
        }
    }
    HostOptions o;
    o.headless = true;
    o.dataDir = dataDir_;
    o.assetsDir = BuildDir() + "/assets";
    o.width = options.width;
    o.height = options.height;
    o.settingsFile = options.settingsFile;
    if (!options.settingsText.empty()) {
        o.settingsFile = dataDir_ + "/given-settings.json";
        std::ofstream(o.settingsFile) << options.settingsText;
    }
    o.loadStartupScene = options.startGame;
    o.loadingScreen = options.loadingScreen;
    o.seed = options.seed;
    std::string error;
    bool ok = host_.Start(o, &error);
    // The start-up component switches the console on; tests read the capture instead.
    engine::Log::SetConsoleEnabled(false);
    EXPECT_TRUE(ok) << error;
}

TestHost::~TestHost() {
    // The game stops before its data folder is removed, so nothing it writes while shutting down
    // is left behind.
    host_.Shutdown();
    engine::Log::SetConsoleEnabled(false);
    std::error_code ec;
    if (!dataDir_.empty()) std::filesystem::remove_all(dataDir_, ec);
}

bool TestHost::RunUntil(const std::function<bool()>& done, int maxFrames, const std::string& what) {
    std::string why;
    bool ok = host_.RunUntil(done, maxFrames, &why);
    EXPECT_TRUE(ok) << what << ": " << why << "\nlog:\n" << log_.Dump();
    return ok;
}

void TestHost::Tap(float x, float y, int finger) { engine::InputScript::Tap({x, y}, finger); }

bool TestHost::TapObject(const std::string& nameOrPath) { return engine::InputScript::TapObject(nameOrPath); }
