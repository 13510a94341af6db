#pragma once
// One web request of AssetBundleManager with its callbacks and, once delivered, its result.
// Main thread only. The manager decides when to deliver; the operation only converts.
#include <memory>
#include <string>
#include <vector>

#include "core/Delegate.h"
#include "engine/web/WebRequest.h"
#include "services/AssetBundleOperation.h"

namespace engine {
class AudioClip;
class AssetBundle;
class AssetBundleManifest;
}  // namespace engine

// What a request delivers, by kind. A body that is not the kind asked for (a damaged MP3 or
// bundle) still arrives, with the member empty and contentError saying why.
struct DownObject {
    engine::WebRequest::Kind kind = engine::WebRequest::Kind::Bytes;
    std::string bytes;   // Bytes and Text
    std::shared_ptr<engine::AudioClip> audioClip;
    std::shared_ptr<engine::AssetBundle> assetBundle;
    std::shared_ptr<engine::AssetBundleManifest> manifest;
    std::string contentError;
};
using DownObjectPtr = std::shared_ptr<const DownObject>;

using ObjectCallBack = Delegate<DownObjectPtr>;
using AudioClipCallBack = Delegate<std::shared_ptr<engine::AudioClip>>;

class AssetBundleLoadOperation : public AssetBundleOperation {
public:
    using Kind = engine::WebRequest::Kind;
    // Seconds a whole transfer may take; tests shorten it.
    static inline float timeoutSeconds = 90;

    // An empty address logs "the url is null" and sends nothing (the operation stays inert).
    // `saveTo`, when given, also stores a successful body in that file (atomically).
    AssetBundleLoadOperation(const std::string& url, Kind type, ObjectCallBack done, FloatCallBack progress,
                             StringCallBack fail, const std::string& saveTo = "");
    ~AssetBundleLoadOperation() override;

    bool Update() override { return !IsDone(); }
    bool IsDone() const override;
    void Dispose() override;
    void Release() override;

    bool inert() const { return www == nullptr && !delivered; }
    bool Failed() const { return www && www->failed(); }
    bool Succeeded() const { return www && www->isDone() && !www->failed(); }
    // The result converted by kind; kept as downObject.
    DownObjectPtr TakeResult();

    std::unique_ptr<engine::WebRequest> www;
    DownObjectPtr downObject;
    Kind objectType;
    std::vector<ObjectCallBack> doneCallBack;   // joined callbacks, called in joining order
    FloatCallBack progressCallBack;
    StringCallBack failCallBack;
    std::string assetName;
    bool delivered = false;   // a result or a failure went out; never a second time
};
