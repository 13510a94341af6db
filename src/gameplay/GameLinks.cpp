#include "gameplay/GameLinks.h"

#include "engine/InputScript.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "gameplay/AudioManager.h"
#include "gameplay/BlockManager.h"
#include "gameplay/GameCtrl.h"
#include "services/ConfigData.h"

using namespace engine;

namespace {
Button* ActiveButton(const char* name) {
    SceneObject* obj = InputScript::FindActive(name);
    return obj ? obj->GetComponent<Button>() : nullptr;
}
}  // namespace

namespace GameLinks {

void LoadScene(int sceneId) {
    Color tint = Color::Clear();
    if (const SceneConfigure* scene = ConfigData::Instance().GetSceneConfigureById(sceneId))
        if (!Color::TryParseHtml(scene->effectColor, tint)) tint = Color::Clear();
    BlockManager::Instance().RefreshBlockTexture(sceneId, tint);
}

void SceneGameStart() {}
void SceneGameEnd() {}
void EffectsDispose() {}
void PlayHitEffect(Vector3, float, Color) {}

void PlayAudio(const std::string& name) { AudioManager::Instance().PlayAudio(name); }

void PressPause() {
    if (Button* b = ActiveButton("PauseBtn")) {
        b->onClick.Invoke();
        return;
    }
    GameCtrl::Instance().OnHandleGameState(GameState::GamePause);
}

bool PressStart() {
    Button* b = ActiveButton("StartBtn");
    if (!b) return false;
    b->onClick.Invoke();
    return true;
}

bool ShowInterstitial(const CallBack&) { return false; }

}  // namespace GameLinks
