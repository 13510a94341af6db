/*
 * Gives the name of a run state as text, falling back to the number for a value outside the enum.
 */
#include "gameplay/GameState.h"

std::string EnumName(GameState v) {
    switch (v) {
        case GameState::None: return "None";
        case GameState::GameReady: return "GameReady";
        case GameState::GameStart: return "GameStart";
        case GameState::GameRunning: return "GameRunning";
        case GameState::GameEnd: return "GameEnd";
        case GameState::GamePause: return "GamePause";
        case GameState::GameDie: return "GameDie";
        case GameState::GameRevive: return "GameRevive";
        case GameState::GameResume: return "GameResume";
        case GameState::GameDiamond: return "GameDiamond";
        case GameState::GameRestart: return "GameRestart";
    }
    // Reached by a value cast from outside the list: 42 gives "42". With no default case, a
    // compiler can warn when a new state has no name.
    return std::to_string(int32_t(v));
}
