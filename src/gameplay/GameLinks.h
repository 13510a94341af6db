#pragma once
// What a run asks of the field's dressing (background, dead line pulse, hit bursts), the HUD's
// buttons and the adverts, in one place. Each call does nothing harmful when the piece it
// reaches is missing. Main thread only.
#include <string>

#include "core/Delegate.h"
#include "engine/Math.h"

namespace GameLinks {
// The run's background scene; also skins the untouched tiles.
void LoadScene(int sceneId);
void SceneGameStart();
void SceneGameEnd();
void EffectsDispose();
// Readies as many idle hit bursts as the built chart can have playing at once.
void PrepareHitEffects();
void PlayHitEffect(engine::Vector3 worldPos, float seconds, engine::Color color);
void PlayAudio(const std::string& name);
// The HUD's start button, when the HUD shows it; false when there is none to press.
bool PressStart();
// Shows an interstitial advert and calls `done` once it closes (or could not be had); false
// when nothing will call back.
bool ShowInterstitial(const CallBack& done);
void ShowBanner(bool show);
}  // namespace GameLinks
