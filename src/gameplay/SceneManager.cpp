#include "gameplay/SceneManager.h"

#include "core/AppConstant.h"
#include "core/Common.h"
#include "core/GameTools.h"
#include "core/StringFormat.h"
#include "data/UserDataManager.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "gameplay/RunLink.h"
#include "services/ConfigData.h"

using namespace engine;

namespace {
constexpr float kPulseAlpha = 0.4f;
constexpr float kPulseTime = 0.8f;
constexpr float kFieldWidth = 1080;   // canvas units
}  // namespace

void SceneManager::Init() {
    RectTransform* root = Common::SceneTrans();
    if (!root) return;
    if (SceneObject* bg = root->gameObject()->Find("BG")) sceneImage = bg->GetComponent<RawImage>();
    if (SceneObject* line = root->gameObject()->Find("DeadLine")) {
        deadLineImage = line->GetComponent<Image>();
        RectTransform* rt = line->transform();
        // Across the whole screen however wide it is, like the background; only its height and
        // place count for the judgement.
        rt->SetSizeDelta({kFieldWidth * Common::AspectRatio, rt->sizeDelta().y});
        DeadLineY = rt->anchoredPosition().y - 0.5f * rt->size().y - 0.5f * AppConstant::ScreenHeight();
    }
    if (Image* img = deadLineImage.Get()) deadLineAlpha_ = img->color.a;
}

void SceneManager::LoadSceneByID(int id) {
    GameEnd();
    sceneIndex = 0;
    if (id == -1) id = UserDataManager::Instance().SceneID();
    sceneId = id;
    Color color = Color::Clear();
    if (const SceneConfigure* scene = ConfigData::Instance().GetSceneConfigureById(sceneId))
        if (!Color::TryParseHtml(scene->effectColor, color)) color = Color::Clear();
    RunLink::RefreshBlockTexture(sceneId, color);
    RefreshScene();
}

void SceneManager::RefreshScene() {
    int stars = RunLink::StarCount();
    sceneIndex = stars >= 3 ? 3 : stars + 1;
    auto texture = GameTools::Load<Texture>(Format("Scenes/Scene_00{0}{1}", sceneId, sceneIndex));
    if (RawImage* bg = sceneImage.Get()) {
        bg->texture = texture;
        // No picture: the field stays dark rather than a blank white sheet.
        bg->SetEnabled(texture != nullptr);
    }
}

void SceneManager::GameStart() {
    tween::Kill(tweener);
    tweener = {};
    Image* line = deadLineImage.Get();
    if (!line) return;
    tweener = tween::Fade(line, kPulseAlpha, kPulseTime).Loops(-1, tween::Loop::Yoyo);
}

void SceneManager::GameEnd() {
    tween::Kill(tweener);
    tweener = {};
    // A pulse killed half-way would leave the next run's line dimmer and its pulse shallower.
    if (Image* line = deadLineImage.Get()) line->color.a = deadLineAlpha_;
}
