#include "gameplay/SceneManager.h"

#include "core/AppConstant.h"
#include "core/Common.h"
#include "core/StringFormat.h"
#include "data/UserDataManager.h"
#include "engine/Log.h"
#include "engine/RectTransform.h"
#include "engine/Resources.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "gameplay/RunLink.h"
#include "services/ConfigData.h"

using namespace engine;

namespace {
constexpr float kPulseAlpha = 0.4f;
constexpr float kPulseTime = 0.8f;
constexpr float kFieldWidth = 1080;   // canvas units

std::string StagePath(int sceneId, int stage) { return Format("Scenes/Scene_00{0}{1}", sceneId, stage); }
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
    if (!stagesLoaded_ || stagesScene_ != sceneId) LoadStages(sceneIndex);
    ShowStage(sceneIndex);
}

void SceneManager::LoadStages(int showNow) {
    stagesScene_ = sceneId;
    stagesLoaded_ = true;
    const uint32_t generation = ++stagesGeneration_;
    for (int k = 1; k <= 3; ++k) {
        stages_[k - 1] = nullptr;
        stageState_[k - 1] = Stage::Loading;
    }
    // The others first, so their workers decode while this frame decodes the one it shows.
    // (A page may have to fetch even that one: it comes like the others there.)
#if defined(__EMSCRIPTEN__)
    const bool fetchShown = Resources::FindFile(StagePath(sceneId, showNow), {".png", ".jpg"}).empty();
#else
    const bool fetchShown = false;
#endif
    for (int k = 1; k <= 3; ++k) {
        if (k == showNow && !fetchShown) continue;
        Resources::LoadTextureAsync(StagePath(sceneId, k), [generation, k](const std::shared_ptr<Texture>& tex) {
            if (SceneManager::Exists()) SceneManager::Instance().OnStageLoaded(generation, k, tex);
        });
    }
    if (!fetchShown) OnStageLoaded(generation, showNow, Resources::LoadTexture(StagePath(sceneId, showNow)));
}

void SceneManager::OnStageLoaded(uint32_t generation, int stage, const std::shared_ptr<Texture>& texture) {
    if (generation != stagesGeneration_ || stage < 1 || stage > 3) return;
    stages_[stage - 1] = texture;
    stageState_[stage - 1] = texture ? Stage::Ready : Stage::Missing;
    // Arrived while it is the stage the stars ask for: swap it in now.
    if (stage == sceneIndex && stagesScene_ == sceneId) ShowStage(stage);
}

void SceneManager::ShowStage(int stage) {
    if (stage < 1 || stage > 3) return;
    const Stage state = stageState_[stage - 1];
    if (state == Stage::Loading) return;   // the picture before it stays until this one arrives
    const std::shared_ptr<Texture>& texture = stages_[stage - 1];
    if (state == Stage::Missing) Log::Error("the path is not exist, check path " + StagePath(sceneId, stage));
    if (RawImage* bg = sceneImage.Get()) {
        if (bg->texture != texture) bg->texture = texture;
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
