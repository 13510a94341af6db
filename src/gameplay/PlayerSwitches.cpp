/*
 * Each press plays the click, reads the stored value, flips it and writes it back; only the music
 * press then refreshes the audio manager too. The click is requested before the flip, so under the
 * old sound setting.
 */
#include "gameplay/PlayerSwitches.h"

#include "data/UserDataManager.h"
#include "gameplay/AudioManager.h"

namespace {
int32_t Switched(int32_t value) { return value == 0 ? 1 : 0; }
void Click() { AudioManager::Instance().PlayAudio("Click_002"); }
}  // namespace

namespace PlayerSwitches {

void PressMusic() {
    Click();
    UserDataManager& save = UserDataManager::Instance();
    save.UpdateMusic(Switched(save.Music()));
    AudioManager::Instance().RefreshMusicSetting();
}

void PressSound() {
    Click();
    UserDataManager& save = UserDataManager::Instance();
    save.UpdateSound(Switched(save.Sound()));
}

void PressVibrate() {
    Click();
    UserDataManager& save = UserDataManager::Instance();
    save.UpdateVibrate(Switched(save.Vibrate()));
}

}  // namespace PlayerSwitches
