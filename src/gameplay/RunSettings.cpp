/*
 * Nothing is cached here: the getters read the save record afresh, and the toggle and step start
 * from those getters, so they change the value in effect, not the raw stored number.
 */
#include "gameplay/RunSettings.h"

#include "core/Settings.h"
#include "data/UserDataManager.h"
#include "gameplay/AudioManager.h"
#include "gameplay/AudioRoutes.h"
#include "gameplay/GameCtrl.h"

namespace RunSettings {

JudgeMode Mode() {
    // Values other than 0 and 1 count as no choice made.
    int32_t chosen = UserDataManager::Instance().JudgeMode();
    if (chosen == 0) return JudgeMode::Casual;
    if (chosen == 1) return JudgeMode::Precise;
    JudgeMode mode = JudgeMode::Casual;
    ParseJudgeMode(Settings::ExtraString("judgeMode", "casual"), mode);
    return mode;
}

int ScrollTenths() {
    int32_t t = UserDataManager::Instance().ScrollSpeed();
    // Out of range resets rather than clamps: 35 gives 10, not 20.
    return t >= MinScrollTenths && t <= MaxScrollTenths ? t : 10;
}

float ScrollScale() { return float(ScrollTenths()) / 10.0f; }

void Apply(GameCtrl& ctrl) {
    ctrl.judgeMode = Mode();
    ctrl.scrollScale = ScrollScale();
    ctrl.audioOffset = AudioRoutes::ForCurrent().audioMs / 1000.0;
}

void ToggleMode() {
    AudioManager::Instance().PlayAudio("Click_002");
    // With no choice stored, the first press flips the settings' mode, and the stored 0 or 1
    // overrides it from then on.
    UserDataManager::Instance().UpdateJudgeMode(Mode() == JudgeMode::Precise ? 0 : 1);
}

void StepScroll(int tenths) {
    AudioManager::Instance().PlayAudio("Click_002");
    int t = ScrollTenths() + tenths;
    if (t < MinScrollTenths) t = MinScrollTenths;
    if (t > MaxScrollTenths) t = MaxScrollTenths;
    UserDataManager::Instance().UpdateScrollSpeed(t);
}

}  // namespace RunSettings
