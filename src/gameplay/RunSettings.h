#pragma once
// How the next run plays, from the player's choices in the save record and the settings: the
// judging mode, the scroll scale and the sound route's calibrated delay. Main thread only.
#include "gameplay/Judge.h"

class GameCtrl;

namespace RunSettings {

constexpr int MinScrollTenths = 5, MaxScrollTenths = 20;

// The player's choice if made, else the settings' "judgeMode", else casual.
JudgeMode Mode();
// 0.5 .. 2.0 times the song's own speed (a damaged value counts as 1).
float ScrollScale();
int ScrollTenths();
// Sets the run's mode, scroll scale and audio offset for a run about to be built.
void Apply(GameCtrl& ctrl);

// Both settings screens: the mode switch and the scroll speed's steps (each saved).
void ToggleMode();
void StepScroll(int tenths);

}  // namespace RunSettings
