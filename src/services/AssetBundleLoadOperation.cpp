/*
 * Sends one web request as it is built and turns the finished body into a DownObject. The result
 * has to be taken before Release, since the conversion reads from www; downObject then outlives
 * the request. Release, Dispose and the destructor all abort a transfer still running.
 */
#include "services/AssetBundleLoadOperation.h"

#include "engine/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/web/AssetBundle.h"

AssetBundleLoadOperation::AssetBundleLoadOperation(const std::string& url, Kind type, ObjectCallBack done,
                                                   FloatCallBack progress, StringCallBack fail,
                                                   const std::string& saveTo)
    : objectType(type), progressCallBack(std::move(progress)), failCallBack(std::move(fail)), assetName(url) {
    if (done) doneCallBack.push_back(std::move(done));
    if (url.empty()) {
        engine::Log::Error("the url is null: " + url);
        return;
    }
    www = engine::WebRequest::Get(url, type);
    // The limit and the target file are set before Send, so they hold from the start of the
    // transfer.
    www->timeout = timeoutSeconds;
    www->saveTo = saveTo;
    www->Send();
}

AssetBundleLoadOperation::~AssetBundleLoadOperation() { Release(); }

// Without a request there is nothing to wait for, so an inert or released operation counts as
// done.
bool AssetBundleLoadOperation::IsDone() const { return delivered || !www || www->isDone(); }

void AssetBundleLoadOperation::Dispose() {
    Release();
    doneCallBack.clear();
    progressCallBack = {};
    failCallBack = {};
    downObject.reset();
}

void AssetBundleLoadOperation::Release() {
    if (!www) return;
    if (!www->isDone()) www->Abort();
    www.reset();
}

DownObjectPtr AssetBundleLoadOperation::TakeResult() {
    // A repeated call returns the same object; an unfinished or failed request gives null.
    if (downObject || !Succeeded()) return downObject;
    auto obj = std::make_shared<DownObject>();
    obj->kind = objectType;
    obj->contentError = www->contentError();
    switch (objectType) {
    case Kind::Bytes:
    case Kind::Text: obj->bytes = www->bytes(); break;
    case Kind::AudioClip: obj->audioClip = www->audioClip(); break;
    case Kind::AssetBundle: obj->assetBundle = www->assetBundle(); break;
    case Kind::Manifest: obj->manifest = www->manifest(); break;
    }
    downObject = std::move(obj);
    return downObject;
}
