#pragma once
// A headless game for tests: a fresh temporary data folder, the built assets, fixed 1/90 s
// frames, taps by object name, and the log capture. Everything is reset when it goes.
#include <cstdint>
#include <filesystem>
#include <string>

#include "app/GameHost.h"
#include "engine/Log.h"

class TestHost {
public:
    struct Options {
        bool startGame = true;     // load the start-up scene (false: an empty scene)
        int width = 1080, height = 1920;
        std::string settingsFile = {};
        // Start-up opens the loading screen as the program does; most tests start past it.
        bool loadingScreen = false;
        // Settings text given to this game alone (written into its own data folder), so runs
        // side by side never read each other's file. Used instead of settingsFile when set.
        std::string settingsText = {};
        // An existing data folder to start on (taken over: removed at the end) instead of a fresh one.
        std::string dataDir = {};
        int64_t seed = -1;   // --seed (-1: the headless default)
    };
    TestHost() : TestHost(Options{}) {}
    explicit TestHost(const Options& options);
    ~TestHost();

    GameHost& host() { return host_; }
    engine::LogCapture& log() { return log_; }
    const std::string& dataDir() const { return dataDir_; }

    void Step(int frames = 1) { host_.Step(frames); }
    // Steps until `done`, failing the test with `what` after maxFrames.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, const std::string& what);
    // Touch down now, up on the next frame (pixels from the top-left of the screen).
    void Tap(float x, float y, int finger = 0);
    // Taps the centre of the first active object with this name (or path); false if none.
    bool TapObject(const std::string& nameOrPath);

    static std::string BuildDir();

private:
    engine::LogCapture log_;
    std::string dataDir_;
    GameHost host_;
};
