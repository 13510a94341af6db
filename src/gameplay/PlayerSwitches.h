#pragma once
// The player's three switches (music, sound, vibration) as both settings screens press them:
// the click first, then 1 from 0 and 0 from anything else (a damaged value counts as on for this
// purpose), kept in the save record. Main thread.
namespace PlayerSwitches {

void PressMusic();     // also mutes or unmutes the music and previews at once, mid-song
void PressSound();
void PressVibrate();

}  // namespace PlayerSwitches
