/*
 * Looks up the scene's fixed objects by path, keeps them as handles for the getters, and sets the
 * app-wide screen and input options. OnAwaken has to run before the getters can give anything but
 * null. OnStarten then brings up the per-frame registry and, through a function pointer, the
 * services of the higher layers; pausing reaches those layers in the same way.
 */
#include "core/Common.h"

#include "engine/GlobalResets.h"

#include "core/MonoUpdateManager.h"
#include "core/Settings.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Input.h"
#include "engine/Scene.h"
#include "engine/ui/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/audio/AudioSource.h"

using namespace engine;

namespace {
struct Roots {
    Handle<SceneObject> main, first, second, third;
    Handle<SceneObject> bgAudio, clipAudio, soundAudio, auditionAudio;
    Handle<RectTransform> scene, effects, tiles;
    Handle<Camera> camera;
};
Roots g_roots;

// The component is looked up on every call, so the result is null both when the object was not
// found and when it carries no AudioSource.
AudioSource* SourceOn(const Handle<SceneObject>& h) {
    SceneObject* o = h.Get();
    return o ? o->GetComponent<AudioSource>() : nullptr;
}
RectTransform* TransOf(SceneObject* o) { return o ? o->transform() : nullptr; }
}  // namespace

// Reset writes these two start values again, so a change here has to be made there as well.
float Common::Speed = 1443;
float Common::AspectRatio = 1;

SceneObject* Common::MainObj() { return g_roots.main.Get(); }
SceneObject* Common::FirstLayerObj() { return g_roots.first.Get(); }
SceneObject* Common::SecondLayerObj() { return g_roots.second.Get(); }
SceneObject* Common::ThirdLayerObj() { return g_roots.third.Get(); }
AudioSource* Common::BGAudioSource() { return SourceOn(g_roots.bgAudio); }
AudioSource* Common::ClipAudioSource() { return SourceOn(g_roots.clipAudio); }
AudioSource* Common::AudioClipSource() { return SourceOn(g_roots.soundAudio); }
AudioSource* Common::AuditionClipSource() { return SourceOn(g_roots.auditionAudio); }
RectTransform* Common::SceneTrans() { return g_roots.scene.Get(); }
RectTransform* Common::EffectTrans() { return g_roots.effects.Get(); }
RectTransform* Common::BlockTrans() { return g_roots.tiles.Get(); }
Camera* Common::UICamera() { return g_roots.camera.Get(); }

const std::string& Common::StrKey() { return Settings::Get().cipherKey; }
const std::string& Common::StrIV() { return Settings::Get().cipherIV; }

std::string Common::ReadOnlySongPath() { return Application::streamingAssetsPath() + "/Song/{0}.mp3"; }

// The folder is asked for on every call, not just the first, and "{0}" stays in the result for the
// caller to replace.
std::string Common::ApplicationPersistentPath() {
    MakeDirectories(Application::persistentDataPath() + "/Song/");
    return Application::persistentDataPath() + "/Song/{0}.mp3";
}

void Common::OnAwaken() {
    Scene& s = Scene::Get();
    g_roots.main = s.Find("Game");
    g_roots.first = s.Find("Game/UIRoot/FirstLayer");
    g_roots.second = s.Find("Game/UIRoot/SecondLayer");
    g_roots.third = s.Find("Game/UIRoot/ThirdLayer");
    g_roots.bgAudio = s.Find("Game/Audio/BGMAudio");
    g_roots.clipAudio = s.Find("Game/Audio/ClipAudio");
    g_roots.soundAudio = s.Find("Game/Audio/SoundAudio");
    g_roots.auditionAudio = s.Find("Game/Audio/Audio");
    g_roots.scene = TransOf(s.Find("Game/UIRoot/FirstLayer/Scene"));
    g_roots.effects = TransOf(s.Find("Game/UIRoot/SecondLayer/Effects"));
    g_roots.tiles = TransOf(s.Find("Game/UIRoot/FirstLayer/Tiles"));
    SceneObject* cam = s.Find("Game/UIRoot/UICamera");
    g_roots.camera = cam ? cam->GetComponent<Camera>() : nullptr;
    // InitParam below goes through the layer and scene getters, so both calls follow the lookups;
    // run earlier, it would find no canvas to scale and no background to size.
    AppInit();
    InitParam();
}

void Common::AppInit() {
    Application::runInBackground = true;
    Application::sleepTimeout = Application::kSleepNever;
    Application::multiTouchEnabled = true;
    Input::multiTouchEnabled = true;
    Application::targetFrameRate = 90;
}

// Fits the canvases and the background to the screen shape, measured against 9:16 (0.5625). A 1080
// x 2400 screen gives 0.45, so match is 0, AspectRatio is 0.5625 / 0.45 = 1.25 and the background
// becomes 1350 x 2400. A 1536 x 2048 screen gives 0.75, so match is 1 and AspectRatio about 1.33.
void Common::InitParam() {
    float w = float(Application::screenWidth()), h = float(Application::screenHeight());
    // A height of zero counts as 9:16, which avoids the division and gives an AspectRatio of 1.
    float a = h > 0 ? w / h : 0.5625f;
    float match = a >= 0.5625f ? 1.f : 0.f;
    for (SceneObject* layer : {FirstLayerObj(), SecondLayerObj(), ThirdLayerObj()}) {
        if (!layer) continue;
        if (auto* canvas = layer->GetComponent<Canvas>()) {
            canvas->matchWidthOrHeight = match;
            canvas->Layout();
        }
    }
    AspectRatio = a >= 0.5625f ? a / 0.5625f : 0.5625f / a;
    if (RectTransform* scene = SceneTrans())
        if (SceneObject* bg = scene->gameObject()->Find("BG"))
            bg->transform()->SetSizeDelta({1080 * AspectRatio, 1920 * AspectRatio});
}

void (*Common::startUpServices)() = nullptr;

void Common::OnStarten() {
    // The per-frame registry first, so that it exists before the next services register.
    MonoUpdateManager::Instance()->Startup();
    // The services of the higher layers, in their order (the app layer fills this in).
    if (startUpServices) startUpServices();
}

void (*Common::pauseServices)(bool) = nullptr;

void Common::OnApplicationPausen(bool state) {
    if (pauseServices) pauseServices(state);
}
void Common::OnDestroyen() {}

// The two function pointers are left as they are, so the app layer's hooks outlast a reset.
void Common::Reset() {
    g_roots = Roots{};
    Speed = 1443;
    AspectRatio = 1;
}

namespace {
const engine::GlobalReset kGlobalReset{engine::ResetStage::State, [] { Common::Reset(); }};
}  // namespace
