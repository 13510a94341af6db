#pragma once
// A headless game whose song server is a test's own, plus waiting on real downloads.
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "engine/web/TestServers.h"
#include "support/TestHost.h"

namespace svctest {

// Settings that point the game at `origin`, trusting `caFile` ("" for none).
inline std::string WriteSongServerSettings(const testweb::TempDir& dir, const std::string& origin,
                                           const std::string& caFile) {
    std::string path = dir.path() + "/settings.json";
    std::ofstream(path) << "{\"songServer\": \"" << origin << "\", \"songServerCA\": \"" << caFile << "\"}";
    return path;
}

// Steps frames (sleeping a little between them, since transfers take wall time) until `done`.
inline bool StepUntil(TestHost& t, const std::function<bool()>& done, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        t.Step(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace svctest
