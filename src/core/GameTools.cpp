/*
 * Collects helpers for loading templates, textures and sprites, placing loaded objects under a
 * parent, shuffling, screen capture, tweens and dumping audio. The loaders log an error with the
 * path when nothing is found and return null or an empty list, so callers have to check the
 * result. The ResourceLoad variants share LoadUnder and differ in whether rotation and size are
 * reset. Screen capture finishes later, in an end-of-frame hook, while the audio dump is written
 * before its call returns.
 */
#include "core/GameTools.h"

#include <ctime>

#include "core/Common.h"
#include "core/GameRandom.h"
#include "engine/FileUtil.h"
#include "engine/audio/AudioClip.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/Scene.h"

using namespace engine;

SceneObject* GameTools::InstantiateTemplate(const std::string& path) {
    const SceneObject* tmpl = Resources::LoadTemplate(path);
    if (!tmpl) {
        Log::Error("the path obj is null, check the path: " + path);
        return nullptr;
    }
    return Scene::Get().Instantiate(*tmpl);
}

const SceneObject* GameTools::LoadTemplate(const std::string& path) {
    const SceneObject* tmpl = Resources::LoadTemplate(path);
    if (!tmpl) Log::Error("the path is not exist, check path " + path);
    return tmpl;
}

std::shared_ptr<Texture> GameTools::LoadTexture(const std::string& path) {
    auto tex = Resources::LoadTexture(path);
    if (!tex) Log::Error("the path is not exist, check path " + path);
    return tex;
}

std::shared_ptr<Sprite> GameTools::LoadSprite(const std::string& path) {
    auto tex = Resources::LoadTexture(path);
    if (!tex) {
        Log::Error("the path is not exist, check path " + path);
        return nullptr;
    }
    // The sprite is named after the last part of the path: "UI/Icons/gold" gives "gold". Without a
    // slash, rfind returns npos, adding 1 wraps to 0, and the whole path is the name.
    return Sprite::Whole(tex, path.substr(path.rfind('/') + 1));
}

std::vector<const SceneObject*> GameTools::LoadAllTemplates(const std::string& path) {
    std::vector<const SceneObject*> out;
    for (auto& p : Resources::ListFolder(path))
        if (const SceneObject* t = Resources::LoadTemplate(p)) out.push_back(t);
    // Single templates that fail to load are skipped silently; the error is for a folder that
    // yields none.
    if (out.empty()) Log::Error("the resources obj is null,check the path: " + path);
    return out;
}

namespace {
SceneObject* LoadUnder(const std::string& path, RectTransform* parent, bool resetRotation, bool fillParent) {
    SceneObject* obj = GameTools::ResourceLoad<SceneObject>(path);
    if (!obj) return nullptr;
    obj->SetName(GameTools::RemoveName(obj->name()));
    obj->SetParent(parent ? parent->gameObject() : nullptr);
    RectTransform* rt = obj->transform();
    // Scale and position are relative to the parent, so they are set after SetParent.
    rt->SetLocalScale({1, 1, 1});
    rt->SetLocalPosition({0, 0, 0});
    if (resetRotation) rt->SetLocalRotation(0);
    if (fillParent) rt->SetSizeDelta({0, 0});
    return obj;
}
}  // namespace

SceneObject* GameTools::ResourceLoad(const std::string& path, RectTransform* parent) {
    return LoadUnder(path, parent, true, false);
}
SceneObject* GameTools::ResourceLoad(const std::string& path, SceneObject* parent) {
    return LoadUnder(path, parent ? parent->transform() : nullptr, true, false);
}
SceneObject* GameTools::ResourceLoadRect(const std::string& path, RectTransform* parent) {
    return LoadUnder(path, parent, false, false);
}
SceneObject* GameTools::ResourceLoadPanel(const std::string& path, RectTransform* parent) {
    return LoadUnder(path, parent, false, true);
}
SceneObject* GameTools::ResourceLoadPanel(const std::string& path, SceneObject* parent) {
    return LoadUnder(path, parent ? parent->transform() : nullptr, false, true);
}

// Cuts seven characters from the last "(" on, the length of "(Clone)", and keeps what follows:
// "Tile(Clone)2" becomes "Tile2". For "Tile(2)" fewer than seven remain, so the result is "Tile".
std::string GameTools::RemoveName(const std::string& name) {
    size_t open = name.rfind('(');
    if (open == std::string::npos) return name;
    // Fewer than seven characters after the "(" (not a copy suffix): strip what is there.
    return name.substr(0, open) + (open + 7 < name.size() ? name.substr(open + 7) : "");
}

std::vector<int> GameTools::GetRandomArr(int start, int length) {
    std::vector<int> arr;
    if (length <= 0) return arr;
    arr.resize(size_t(length));
    for (int i = 0; i < length; ++i) arr[size_t(i)] = start + i;
    // Fisher-Yates shuffle: each round picks one of the first r entries and moves it to the end of
    // that part, where later rounds leave it. Start 5 and length 3 give 5, 6 and 7 in random
    // order, each once.
    for (int r = length; r >= 2; --r) {
        int i = GameRandom::Range(0, r);
        std::swap(arr[size_t(i)], arr[size_t(r - 1)]);
    }
    return arr;
}

void GameTools::SetChildLayer(SceneObject* obj, int layer) {
    if (!obj) return;
    obj->SetLayer(layer);
    for (auto& ch : obj->children()) SetChildLayer(ch.get(), layer);
}
void GameTools::SetChildLayer(RectTransform* trans, int layer) {
    if (trans) SetChildLayer(trans->gameObject(), layer);
}

void GameTools::ClearAllChild(SceneObject* obj) {
    if (!obj) return;
    // Goes from the last child to the first, so that a removal cannot shift the indexes still to
    // come.
    for (int i = obj->childCount() - 1; i >= 0; --i) Destroy(obj->GetChild(i), 0.3f);
}
void GameTools::ClearAllChild(RectTransform* trans) {
    if (trans) ClearAllChild(trans->gameObject());
}

std::shared_ptr<Texture> GameTools::TextureFromSprite(const Sprite& sprite) {
    if (!sprite.texture) return nullptr;
    // Here the caller gets the sprite's own texture, not a copy, so painting on the result would
    // change the sprite as well.
    if (int(sprite.rect.width) == sprite.texture->width()) return sprite.texture;
    int w = int(sprite.rect.width), h = int(sprite.rect.height);
    auto out = std::make_shared<Texture>(w, h);
    const Texture& src = *sprite.texture;
    // Sprite rectangles count y from the bottom; texture rows run from the top.
    int top = src.height() - int(sprite.rect.y) - h;
    // In a texture 100 rows high, a rectangle with y 10 and height 30 has its top at 60, so rows
    // 60 to 89 are copied.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out->SetPixel(x, y, src.GetPixel(int(sprite.rect.x) + x, top + y));
    return out;
}

// Returns the file's path at once, but the picture is written only at the end of the frame, and
// not at all if reading or saving fails. Callers must not expect the file to exist when this
// returns.
std::string GameTools::CaptureScreen(Rect rect) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y_%m_%d_%H_%M_%S", &local);
    // The install folder is read-only on a phone, so pictures go to the writable one.
    std::string file = Application::persistentDataPath() + "/" + stamp + ".png";
    // The hook needs its own id to remove itself, yet the id is known only after AddHook returns.
    // Both sides share this integer, which is filled in before the hook reads it.
    auto id = std::make_shared<int>(0);
    *id = Engine::AddHook(Engine::Stage::EndOfFrame, [rect, file, id](float) {
        // Removed before anything can fail, so that the early return below does not leave the hook
        // running every frame.
        Engine::RemoveHook(*id);
        Engine::Render(false);
        auto shot = Engine::ReadFrame();
        if (!shot) {
            Log::Error("the screen could not be captured: " + file);
            return;
        }
        int w = int(rect.width), h = int(rect.height);
        int top = shot->height() - int(rect.y) - h;
        // An empty rectangle gives a picture of one pixel instead of a texture without size.
        Texture out(std::max(w, 1), std::max(h, 1));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Color c = shot->GetPixel(int(rect.x) + x, top + y);
                c.a = 1;   // an RGB picture
                out.SetPixel(x, y, c);
            }
        if (!out.SavePNG(file)) Log::Error("the screen could not be saved: " + file);
    });
    return file;
}

// Scales from 0 to 1. The callback is captured by value because the tween runs on after this call;
// an empty one does nothing when called.
tween::Tween GameTools::PlayOpenTweener(RectTransform* rect, const CallBack& callBack, tween::Ease ease) {
    return tween::Scale(rect, 1.f, Common::OpenPanelTime).From(0.f).Ease(ease).OnComplete([callBack] { callBack(); });
}

tween::Tween GameTools::PlayCloseTweener(RectTransform* rect, const CallBack& callBack) {
    return tween::Scale(rect, 0.f, Common::ClosePanelTime).From(1.f).OnComplete([callBack] { callBack(); });
}

// Runs a value from start to end over the given time, passing it to updateCallBack, then calls
// completeCallBack. With time 3, start 3 and end 0 it works as a countdown in seconds.
tween::Tween GameTools::RegisterTimer(float time, float start, float end, const CallBack& completeCallBack,
                                      const FloatCallBack& updateCallBack) {
    return tween::Value(start, end, time, [updateCallBack](float v) { updateCallBack(v); })
        .OnComplete([completeCallBack] { completeCallBack(); });
}

bool GameTools::SaveAudioClip(const AudioClip& clip) {
    size_t count = size_t(clip.samples()) * size_t(std::max(clip.channels(), 0));
    std::vector<float> samples(count);
    if (count && !clip.GetData(samples.data(), count, 0)) {
        Log::Error("the clip has no samples: " + clip.name());
        return false;
    }
    std::string bytes;
    bytes.resize(count * 2);
    for (size_t i = 0; i < count; ++i) {
        // The clamp keeps louder samples within 16 bits. A sample of 0.5 becomes 16383, or 0x3fff,
        // stored low byte first as ff 3f.
        auto v = int16_t(std::clamp(samples[i], -1.f, 1.f) * 32767.f);   // truncated toward zero
        bytes[i * 2] = char(uint16_t(v) & 0xff);
        bytes[i * 2 + 1] = char(uint16_t(v) >> 8);
    }
    // The install folder is read-only on a phone, so the dump goes to the writable one.
    std::string file = Application::persistentDataPath() + "/1.bytes";
    std::string error;
    if (!AtomicWriteFile(file, bytes, &error, false)) {
        Log::Error("the clip could not be saved: " + error);
        return false;
    }
    return true;
}
