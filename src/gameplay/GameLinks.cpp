/*
 * Passes a run's requests on to the scene, effect, audio, block and advert managers, so that
 * callers depend on this small set of functions and not on those classes. Nothing is kept here:
 * each call looks up its singleton or button afresh.
 */
#include "gameplay/GameLinks.h"

#include "engine/InputScript.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "gameplay/Adverts.h"
#include "gameplay/AudioManager.h"
#include "gameplay/BlockManager.h"
#include "gameplay/EffectManager.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/SceneManager.h"
#include "services/ADManager.h"

using namespace engine;

namespace {
// Null when no active object has the name, and also when the object found carries no Button.
Button* ActiveButton(const char* name) {
    SceneObject* obj = InputScript::FindActive(name);
    return obj ? obj->GetComponent<Button>() : nullptr;
}
}  // namespace

namespace GameLinks {

void LoadScene(int sceneId) { SceneManager::Instance().LoadSceneByID(sceneId); }
void SceneGameStart() { SceneManager::Instance().GameStart(); }
void SceneGameEnd() { SceneManager::Instance().GameEnd(); }
void EffectsDispose() { EffectManager::Instance().Dispose(); }
void PrepareHitEffects() {
    // One spare: a tap judged early overlaps the burst of the tile a second before.
    const int most = BlockManager::Instance().MostTilesWithin(BlockBase::HitEffectTime);
    // If at most 7 tiles fall within one burst's time, 8 bursts are asked for.
    EffectManager::Instance().Prepare(EffectPoolType::BlockEffect, size_t(most) + 1);
}

void PlayHitEffect(Vector3 worldPos, float seconds, Color color) {
    EffectManager::Instance().PlayEffect(EffectPoolType::BlockEffect, worldPos, seconds, color);
}

void PlayAudio(const std::string& name) { AudioManager::Instance().PlayAudio(name); }

bool PressStart() {
    Button* b = ActiveButton("StartBtn");
    if (!b) return false;
    // Runs the button's own listeners, so the run starts through the same handlers as a press on
    // it.
    b->onClick.Invoke();
    return true;
}

bool ShowInterstitial(const CallBack& done) {
    // The advert front always answers, shown or not.
    Adverts::ShowInterstitial(done);
    // True promises the caller that `done` will be called, so it need not go on by itself.
    return true;
}

void ShowBanner(bool show) { ADManager::Instance()->ShowBanner(show); }

}  // namespace GameLinks
