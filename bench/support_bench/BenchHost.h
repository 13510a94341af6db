#pragma once
// The headless game for benchmarks: a temporary data folder and the built assets.
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "app/GameHost.h"
#include "engine/Log.h"

struct BenchHost {
    // `tweak` changes the options before start-up (a bench that wants the bot, say).
    explicit BenchHost(const std::function<void(HostOptions&)>& tweak = {}) {
        dir = (std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        HostOptions o;
        o.headless = true;
        o.dataDir = dir;
        o.assetsDir = std::string(VELMORA_BUILD_DIR) + "/assets";
        o.width = 1080;
        o.height = 1920;
        if (tweak) tweak(o);
        std::string error;
        host.Start(o, &error);
        engine::Log::SetConsoleEnabled(false);
    }
    ~BenchHost() {
        host.Shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    void Step(int n) { host.Step(n); }
    GameHost host;
    std::string dir;
};
