#pragma once
// What the HUD and the background read of the running song and tell it, in one place: the run
// controller plugs itself in when it is created, and tests put a stand-in run here. Unset
// entries answer as an empty run (no stars, three lives, score 0) and commands go nowhere.
#include <functional>
#include <string>

#include "engine/Math.h"

// The HUD's commands to the run: start, quit, pause and resume after the countdown, and back
// out of a run not yet started.
enum class RunCommand { Start = 2, End = 4, Pause = 5, Resume = 8, Back = 100 };

struct RunLink {
    static inline std::function<int()> starCount;
    static inline std::function<int()> bloodValue;
    static inline std::function<int()> score;
    static inline std::function<int()> playingId;
    static inline std::function<std::string()> playingName;
    static inline std::function<void(RunCommand)> command;
    static inline std::function<void(int)> addDiamond;
    static inline std::function<void(int sceneId, engine::Color color)> refreshBlockTexture;
    static inline std::function<void(bool)> showBanner;

    static int StarCount() { return starCount ? starCount() : 0; }
    static int BloodValue() { return bloodValue ? bloodValue() : 3; }
    static int Score() { return score ? score() : 0; }
    static int PlayingID() { return playingId ? playingId() : 0; }
    static std::string PlayingName() { return playingName ? playingName() : std::string(); }
    static void Command(RunCommand c) { if (command) command(c); }
    static void AddDiamond(int n) { if (addDiamond) addDiamond(n); }
    static void RefreshBlockTexture(int sceneId, engine::Color c) { if (refreshBlockTexture) refreshBlockTexture(sceneId, c); }
    // Unset: the advertising front's banner.
    static void ShowBanner(bool show);
    // Tests: back to an empty run.
    static void Reset() {
        starCount = {}; bloodValue = {}; score = {}; playingId = {}; playingName = {};
        command = {}; addDiamond = {}; refreshBlockTexture = {}; showBanner = {};
    }
};
