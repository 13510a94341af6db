#pragma once
// The states of a run and the declared difficulty levels of a song.
#include <cstdint>
#include <string>

enum class GameState : int32_t {
    None = 0,
    GameReady = 1,     // a song was chosen: its audio is on the way, or the HUD waits for start
    GameStart = 2,     // passing: the start button was pressed
    GameRunning = 3,   // the run clock advances, tiles move and are judged
    GameEnd = 4,       // the run is over; results follow
    GamePause = 5,
    GameDie = 6,       // lives ran out: the field rewinds and the revive offer follows
    GameRevive = 7,    // revived: the HUD waits for the start button
    GameResume = 8,    // passing: the pause countdown is over
    GameDiamond = 9,   // declared, unused
    GameRestart = 10,  // declared, unused
};

enum class GameLevel : int32_t { Easy = 0, Normal = 1, Hard = 2 };

std::string EnumName(GameState v);
