#pragma once
// Static helpers: scene objects from resource templates, the copy-suffix strip, shuffled index
// lists and a few media helpers. Missing resources are logged and yield nothing.
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Math.h"
#include "engine/Texture.h"

#include <functional>

#include "core/Delegate.h"
#include "platform/tween/Tween.h"

namespace engine {
class SceneObject;
class RectTransform;
class AudioClip;
}  // namespace engine

class GameTools {
public:
    // A new copy of the template at `path` (at the scene root, named "<name>(Clone)"), or null.
    template <class T>
    static T* ResourceLoad(const std::string& path) {
        static_assert(std::is_same_v<T, engine::SceneObject>, "templates make scene objects");
        return InstantiateTemplate(path);
    }
    // The resource itself, no copy: a template (engine::SceneObject), a texture or a sprite.
    template <class T>
    static auto Load(const std::string& path) {
        if constexpr (std::is_same_v<T, engine::SceneObject>) return LoadTemplate(path);
        else if constexpr (std::is_same_v<T, engine::Texture>) return LoadTexture(path);
        else return LoadSprite(path);
    }
    template <class T>
    static std::vector<const engine::SceneObject*> ResourceLoadAll(const std::string& path) {
        static_assert(std::is_same_v<T, engine::SceneObject>, "templates make scene objects");
        return LoadAllTemplates(path);
    }

    static engine::SceneObject* ResourceLoad(const std::string& path, engine::RectTransform* parent);
    static engine::SceneObject* ResourceLoad(const std::string& path, engine::SceneObject* parent);
    static engine::SceneObject* ResourceLoadRect(const std::string& path, engine::RectTransform* parent);
    static engine::SceneObject* ResourceLoadPanel(const std::string& path, engine::RectTransform* parent);
    static engine::SceneObject* ResourceLoadPanel(const std::string& path, engine::SceneObject* parent);

    static std::string RemoveName(const std::string& name);
    static std::vector<int> GetRandomArr(int start, int length);

    static void SetChildLayer(engine::SceneObject* obj, int layer);
    static void SetChildLayer(engine::RectTransform* trans, int layer);
    static void ClearAllChild(engine::SceneObject* obj);
    static void ClearAllChild(engine::RectTransform* trans);

    // Scale tweens for screens that want them: open 0 → 1 over Common::OpenPanelTime, close
    // 1 → 0 over Common::ClosePanelTime; the callback runs when the tween ends.
    static tween::Tween PlayOpenTweener(engine::RectTransform* rect, const CallBack& callBack,
                                        tween::Ease ease = tween::Ease::OutQuad);
    static tween::Tween PlayCloseTweener(engine::RectTransform* rect, const CallBack& callBack);
    // A number from `start` to `end` over `time` seconds (default easing).
    static tween::Tween RegisterTimer(float time, float start, float end, const CallBack& completeCallBack,
                                      const FloatCallBack& updateCallBack);
    // The clip's samples as signed 16-bit little-endian integers in the writable data folder's
    // "1.bytes". False (logged) when it cannot be written.
    static bool SaveAudioClip(const engine::AudioClip& clip);

    static std::shared_ptr<engine::Texture> TextureFromSprite(const engine::Sprite& sprite);
    // At the end of this frame, the screen inside `rect` (pixels, origin lower-left) as a PNG
    // named after the local time in the writable data folder. Returns the file name it will use.
    static std::string CaptureScreen(engine::Rect rect);

private:
    static engine::SceneObject* InstantiateTemplate(const std::string& path);
    static const engine::SceneObject* LoadTemplate(const std::string& path);
    static std::shared_ptr<engine::Texture> LoadTexture(const std::string& path);
    static std::shared_ptr<engine::Sprite> LoadSprite(const std::string& path);
    static std::vector<const engine::SceneObject*> LoadAllTemplates(const std::string& path);
};
