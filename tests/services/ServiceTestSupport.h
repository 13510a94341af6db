#pragma once
// A headless game whose song server is a test's own, plus waiting on real downloads.
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "data/SongConfigScriptObject.h"
#include "services/AssetBundleManager.h"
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

// The test tones play 2 s or less, far shorter than a song's chart: the songs they stand for get
// a chart of one record that any clip covers, until the chart set is loaded again (call
// SongConfigScriptObject::Destroy() when the test ends).
inline void FitChartsToTestTones(std::initializer_list<int> ids) {
    for (int id : ids) {
        auto* chart = SongConfigScriptObject::Instance().GetSongConfigArr(id);
        ASSERT_TRUE(chart && !chart->empty()) << id;
        chart->resize(1);
        chart->front().time = -AssetBundleManager::SongLeadOut;
    }
}

}  // namespace svctest
