#pragma once
// Runs the game: reads the command line, sets up the folders, settings, preferences, the
// window (or the headless renderer) and the start-up scene, then steps frames.
// Tests use it headless with a fresh data folder: Step, RunUntil, taps by object name.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HostOptions {
    bool headless = false;
    int frames = -1;            // stop after this many frames (exit 0); -1 runs until quit
    std::string screenshot;     // PNG of the last frame when stopping
    std::string dataDir;        // writable data folder ("" = the user's data folder)
    std::string saveFile;       // a save record in plain JSON that replaces the one in dataDir
    std::string settingsFile;   // overrides the settings key by key
    std::string scriptFile;     // scripted input
    std::string logFile;
    int width = 0, height = 0;  // screen size in pixels (0: 1080x1920 headless, 540x960 window)
    bool loadStartupScene = true;
    bool debugOverlay = false;
    std::string assetsDir;      // "" = next to the program
    std::vector<std::string> open;   // screens (PanelType member names) opened after start-up
    std::vector<std::string> tips;   // tips shown after those, as the game's senders show them
    int fetchSong = -1;         // song id to fetch through AudioManager after start-up (-1: none)
    // Sound and frame timing for headless checks of the music's sync.
    std::string audioDevice;    // "" (the sound device; the null device headless), "null" or "sim"
    double audioDriftPpm = 0;   // the simulated device's clock against the frame clock
    double frameJitterMs = 0;   // headless frames last 1/90 s ± up to this (seeded, repeatable)
    // --seed: the seed of the game's one random source (-1: kDefaultSeed headless, the clock in a window).
    int64_t seed = -1;
    static constexpr int64_t kDefaultSeed = 1045;
    double stallAt = -1;        // frame-clock seconds of one long headless frame (-1: none)
    double stallMs = 0;         // its length
    std::string audioOut;       // WAV of what the null or simulated device played
    int playSong = -1;          // --play: song id of a run started after start-up (-1: none,
                                // PlayFlag::Imported: the song --import made or found)
    std::string importFile;     // --import: an MP3 of the player's, imported after start-up
    bool autoplay = false;      // --autoplay: the bot plays every run
    double autoplayOffsetMs = 0;   // --autoplay-offset: the bot's fingers come down this late (negative: early)
    double audioLatencyMs = 0;     // --audio-latency: the simulated device plays this much later than it says
    bool calibrate = false;        // --calibrate: the tap test opens at start-up
    double practiceFrom = -1;   // --practice A:B: the --play run loops song seconds A to B
    double practiceTo = -1;
    float practiceSpeed = 1;    // --speed: its speed, 0.5 to 1 in steps of 0.05
    bool loadingScreen = true;  // start-up opens the loading screen (--play, and tests, skip it)
    std::string advert;         // "banner", "video", "interstitial" or "splash": shown once adverts are ready
    std::string exportSave;     // --export-save: write the record to this file (or folder) and stop
    std::string importSave;     // --import-save: take the record from this file and stop
};

class GameHost {
public:
    GameHost();
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    // False with a message for --help (`error` empty) or a bad option.
    static bool ParseCommandLine(int argc, char** argv, HostOptions& out, std::string* error);
    static std::string Usage();

    bool Start(const HostOptions& options, std::string* error);
    void Step(int frames = 1);
    // Steps until `done` holds; false (with a description) when maxFrames pass first.
    bool RunUntil(const std::function<bool()>& done, int maxFrames, std::string* why = nullptr);
    // The whole run as the program does it; returns the exit status. In a page it hands the
    // frames to the browser and returns 0 at once: the host must then live as long as the page.
    int Run();
    // One frame as every loop runs it (desktop, headless and the browser's): events, the
    // frame's update, the command line's requests, drawing. `frameSeconds` and `frameWall` (the
    // instant the frame stands for, on the engine's clock) are for a window; headless frames keep
    // their fixed step. False once the run is over (frames reached, quit, window closed).
    bool RunFrame(double frameSeconds = 0, double frameWall = -1);
    // After the last frame: the screenshot asked for and the exit status.
    int FinishRun();
    void Shutdown();

    const HostOptions& options() const { return options_; }
    bool SaveScreenshot(const std::string& path);

private:
    void StepOnce(float dt, double frameRealTime = -1);   // -1: the wall clock now
    float NextHeadlessDelta();   // 1/90 s, with the jitter and the stall asked for
    void OpenRequestedScreens();
    void StartFetchSong();
    void ImportSongs();
    void ShowRequestedAdvert();
    bool advertShown_ = false;
    int frame_ = 0;
    double lastBrowserFrame_ = 0;
    bool opened_ = false;   // the requested screens were opened
    // 0 answered with a clip, 1 failed, -1 still waiting (or no fetch asked for).
    int fetchState_ = -1;
    bool calibrationOpened_ = false;
    int endAt_ = -1;                          // headless bot: the last frame once its run is over
    static constexpr int kEndFrames = 180;    // two seconds of results
    bool fetchPending_ = false;
    bool fetchStarted_ = false;
    bool importStarted_ = false;
    HostOptions options_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool started_ = false;
    uint32_t jitterState_ = 0;
    bool stalled_ = false;
    int transferStatus_ = -1;
    bool restoreChecked_ = false;   // a save transfer ran instead of the game: its exit status
    bool waitTold_ = false;         // the log said a worker's answer was not waited for
};
