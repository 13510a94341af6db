/*
 * Runs web requests from a list visited once per frame, and builds song lookup, remote files and
 * asset bundles around it. Start puts a request on httpList, OnUpdaten delivers its result or
 * error and takes it off again, and assetDic keeps cached operations by address for later callers.
 * A song goes through SongStep, which is entered again after each change to the device copy until
 * a clip or a failure goes out. Bundles are read from files within the call and do not pass
 * through the request list. Init must have registered the visit before any request can be
 * answered.
 */
#include "services/AssetBundleManager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/AppConstant.h"
#include "core/Common.h"
#include "core/MonoUpdateManager.h"
#include "core/Settings.h"
#include "core/StringFormat.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/web/AssetBundle.h"
#include "data/SongConfigScriptObject.h"
#include "services/ConfigData.h"

using engine::Log;

// One DownLoadSong call as it goes through shipped file, device copy and song server.
struct AssetBundleManager::SongTry {
    int songId = 0;
    AudioClipCallBack callBack;
    FloatCallBack progress;
    StringCallBack fail;
    bool fetched = false;   // the song server was asked once: a bad copy is not fetched again
    int reloads = 0;        // cached clips found freed and asked for again
};

namespace {
// Why a clip is too short for its chart ("" when it is long enough or there is no chart): the
// music must go on past the chart's last record, or the run plays on in silence.
std::string ShortOfChart(int songId, const engine::AudioClip& clip) {
    auto& charts = SongConfigScriptObject::Instance();
    auto it = charts.songConfigDic.find(songId);
    // A song without a chart, or an index past the end of the chart array, sets no demand on the
    // length.
    if (!charts.songConfigArr || it == charts.songConfigDic.end() || it->second >= charts.songConfigArr->size())
        return "";
    const auto& records = (*charts.songConfigArr)[it->second].ConfigArr;
    if (records.empty()) return "";
    // The latest time is searched over all records, so their order does not matter. With the last
    // record at 180.0 s and SongLeadOut 1.0 the clip needs 181.0 s: one of 180.5 s gives "it plays
    // 180.50 s, its chart needs 181.00 s", one of 181.0 s gives "".
    float last = records.front().time;
    for (const SongConfig& record : records) last = std::max(last, record.time);
    float needed = last + AssetBundleManager::SongLeadOut;
    if (clip.length() >= needed) return "";
    char text[96];
    std::snprintf(text, sizeof text, "it plays %.2f s, its chart needs %.2f s", double(clip.length()), double(needed));
    return text;
}
}  // namespace

void AssetBundleManager::Init() {
    // The callback captures no pointer and asks Exists() first, so a visit that comes when there
    // is no manager does nothing.
    update_ = CallBack([] {
        if (AssetBundleManager::Exists()) AssetBundleManager::Instance().OnUpdaten();
    });
    MonoUpdateManager::RegisterUpdate(update_);
}

void AssetBundleManager::Dispose() {
    // A cached request still running is in both containers and is released twice; the second
    // Release finds no www and returns. No callback is called.
    for (auto& [url, op] : assetDic) op->Release();
    for (auto& op : httpList) op->Release();
    assetDic.clear();
    httpList.clear();
}

std::shared_ptr<AssetBundleLoadOperation> AssetBundleManager::Start(const std::string& url, Kind type,
                                                                    ObjectCallBack callBack, FloatCallBack progress,
                                                                    StringCallBack fail, const std::string& saveTo) {
    // The constructor has already sent the request when it returns; being on httpList is what gets
    // it visited and answered. An empty address yields null here, so callers must check before
    // they store the operation.
    auto op = std::make_shared<AssetBundleLoadOperation>(url, type, std::move(callBack), std::move(progress),
                                                         std::move(fail), saveTo);
    if (op->inert()) return nullptr;   // logged; nothing was requested
    httpList.push_back(op);
    return op;
}

void AssetBundleManager::DownLoadAsset(const std::string& url, Kind type, ObjectCallBack callBack,
                                       FloatCallBack progress, StringCallBack fail) {
    auto it = assetDic.find(url);
    if (it != assetDic.end()) {
        // The operation is held by its own pointer, because the callback may drop the cache entry
        // while it runs. With downObject set the answer comes before this call returns; otherwise
        // the callback waits with those that joined earlier.
        auto op = it->second;
        if (op->downObject) {
            if (callBack) callBack(op->downObject);
        } else if (callBack) {
            op->doneCallBack.push_back(std::move(callBack));
        }
        return;
    }
    // Cached from the moment it is sent, not once it is loaded, so that a second call for the same
    // address joins the running request instead of sending another.
    if (auto op = Start(url, type, std::move(callBack), std::move(progress), std::move(fail))) assetDic[url] = op;
}

void AssetBundleManager::HttpSend(const std::string& url, Kind type, ObjectCallBack callBack, FloatCallBack progress,
                                  StringCallBack fail) {
    Start(url, type, std::move(callBack), std::move(progress), std::move(fail));
}

// The cache entry goes only if it holds this very operation: a request sent by HttpSend may share
// its address with a cached one, which must stay.
void AssetBundleManager::Forget(const std::shared_ptr<AssetBundleLoadOperation>& op) {
    httpList.erase(std::remove(httpList.begin(), httpList.end(), op), httpList.end());
    auto it = assetDic.find(op->assetName);
    if (it != assetDic.end() && it->second == op) assetDic.erase(it);
}

void AssetBundleManager::OnUpdaten() {
    // Callbacks may start requests (visited next frame) or abort everything: walk a snapshot and
    // skip what has left the running list meanwhile.
    auto snapshot = httpList;
    for (auto i = snapshot.size(); i-- > 0;) {
        auto op = snapshot[i];
        if (std::find(httpList.begin(), httpList.end(), op) == httpList.end() || op->delivered) continue;
        if (op->Failed()) {
            std::string error = op->www->error();
            op->delivered = true;
            op->Release();
            Forget(op);   // a failed address starts afresh next time
            if (op->failCallBack) op->failCallBack(error);
            continue;
        }
        // The progress callback may abort everything and so take www away; Succeeded() then
        // answers false and nothing is delivered.
        if (op->progressCallBack && op->www) op->progressCallBack(op->www->progress());
        if (op->Succeeded()) {
            // TakeResult needs www, so it comes before Release. The operation leaves httpList but
            // stays in assetDic if it was cached there, where its downObject serves later calls.
            DownObjectPtr result = op->TakeResult();
            op->delivered = true;
            op->Release();
            httpList.erase(std::remove(httpList.begin(), httpList.end(), op), httpList.end());
            // The list is moved out before the loop, so callbacks that touch the operation cannot
            // change what is being walked. A caller that asks for the address again meanwhile
            // finds downObject set and is answered at once.
            auto callbacks = std::move(op->doneCallBack);
            op->doneCallBack.clear();
            for (auto& cb : callbacks) cb(result);
        }
    }
}

// Setting delivered makes an OnUpdaten visit in progress skip these operations. Their cache
// entries go too, since they would never get a result and later callers would join them in vain;
// results already loaded are not on httpList and stay cached.
void AssetBundleManager::DisposeDownRequest() {
    for (auto i = httpList.size(); i-- > 0;) {
        auto op = httpList[i];
        op->Release();
        op->delivered = true;
        auto it = assetDic.find(op->assetName);
        if (it != assetDic.end() && it->second == op) assetDic.erase(it);
    }
    httpList.clear();
}

// ---- songs ----

std::string AssetBundleManager::DeviceSongPath(int songId) { return Format(Common::ApplicationPersistentPath(), songId); }

// The number is put into the path, so song 12 gives the origin followed by "/pianosong/12.mp3".
// Without an origin the result is "", which SongStep reports as a Network failure before sending
// anything.
std::string AssetBundleManager::ServerSongUrl(int songId) {
    const std::string& origin = Settings::Get().songServer;
    if (origin.empty()) return "";
    return origin + Format("/pianosong/{0}.mp3", songId);
}

void AssetBundleManager::DownLoadSong(int songId, AudioClipCallBack callBack, FloatCallBack progress,
                                      StringCallBack fail) {
    // The state is shared because the callbacks of each request hold it; it lives as long as one
    // of them may still continue the attempt.
    auto t = std::make_shared<SongTry>();
    t->songId = songId;
    t->callBack = std::move(callBack);
    t->progress = std::move(progress);
    t->fail = std::move(fail);
    SongStep(t);
}

// The caller tells the player; a service opens no screen.
void AssetBundleManager::SongFailed(const std::shared_ptr<SongTry>& t, const std::string& text, SongFailure kind) {
    // Set before the callback, which reads it through LastSongFailure().
    lastSongFailure_ = kind;
    if (t->fail) t->fail(text);
}

// Each pass looks afresh at what is on the device. For a song neither shipped nor stored, the
// first pass fetches and stores it, the second finds the file and the cached clip, checks it
// against the chart and answers. The fetched and reloads marks in SongTry keep the passes from
// going on for ever.
void AssetBundleManager::SongStep(const std::shared_ptr<SongTry>& t) {
    const std::string device = DeviceSongPath(t->songId);
#if defined(__EMSCRIPTEN__)
    // A page ships no songs with it: each comes from the song server when first played and is
    // kept on the device from then on, as a song that is not shipped.
    bool shipped = false;
#else
    const bool shipped = ConfigData::Instance().InLocal(t->songId);
#endif
    std::string url;
    if (shipped) {
        url = Format(Common::ReadOnlySongPath(), t->songId);
    } else {
        std::error_code ec;
        // symlink_status looks at a link itself, so a link whose target is gone still counts as
        // something in the way. Once it is moved aside, the pass goes on to the download below.
        if (std::filesystem::exists(std::filesystem::symlink_status(device, ec)) && !engine::FileExists(device)) {
            // A folder or something else that is no file where the copy belongs: out of the way.
            if (!SetCopyAside(t, device, "is not a file")) return;
        }
    }
    if (!shipped && !engine::FileExists(device)) {
        std::string server = ServerSongUrl(t->songId);
        if (server.empty()) return SongFailed(t, "no song server is set", SongFailure::Network);
        // Marked before the request goes out: whatever turns out wrong with the copy from here on
        // ends the attempt instead of fetching again.
        t->fetched = true;
        // Decoded before it is stored: only a body that plays replaces the device copy, and a
        // broken or oversized download leaves nothing behind.
        auto fetch = std::make_shared<std::weak_ptr<AssetBundleLoadOperation>>();
        *fetch = Start(server, Kind::AudioClip, ObjectCallBack([this, t, fetch, device](DownObjectPtr obj) {
                           auto clip = obj ? obj->audioClip : nullptr;
                           if (!clip || !clip->loaded()) {
                               std::string why = obj && !obj->contentError.empty() ? obj->contentError
                                                                                    : "no sound in the file";
                               return SongFailed(t, Format("the song {0} does not play: ", t->songId) + why);
                           }
                           // The clip answers for the device copy from now on, as if read from it.
                           if (auto op = fetch->lock()) assetDic["file://" + device] = op;
                           SongStep(t);
                       }),
                       t->progress,
                       StringCallBack([this, t](std::string error) { SongFailed(t, error, SongFailure::Network); }),
                       device);
        return;
    }
    if (!shipped) url = "file://" + device;
    // A device copy that cannot be read is moved aside and fetched once more.
    StringCallBack fail;
    // A shipped file has no replacement to fetch, so a read error ends the attempt.
    if (shipped)
        fail = StringCallBack([this, t](std::string error) { SongFailed(t, error); });
    else
        fail = StringCallBack([this, t, device](std::string error) {
            if (SetCopyAside(t, device, error)) SongStep(t);
        });
    // For a cached clip this runs inside the DownLoadAsset call, so the caller of DownLoadSong may
    // be answered before that returns.
    DownLoadAsset(url, Kind::AudioClip, ObjectCallBack([this, t, url, shipped, device](DownObjectPtr obj) {
                      auto clip = obj ? obj->audioClip : nullptr;
                      std::string shortBy = clip && clip->loaded() ? ShortOfChart(t->songId, *clip) : "";
                      if (clip && clip->loaded() && shortBy.empty()) {
                          if (t->callBack) t->callBack(clip);
                          return;
                      }
                      // No clip, or one cut short: the address leaves the cache either way.
                      auto it = assetDic.find(url);
                      // Only the entry that holds this result is dropped; another caller may have
                      // put a newer one under the same address.
                      if (it != assetDic.end() && it->second->downObject == obj) assetDic.erase(it);
                      if (!shortBy.empty()) {
                          if (shipped) Log::Error("the shipped song file is shorter than its chart: " + url + ": " + shortBy);
                          clip->Destroy();
                          shortBy = Format("the song {0} is cut short: ", t->songId) + shortBy;
                      } else if (clip && t->reloads++ < 2) {
                          return SongStep(t);   // a freed clip: decode the file again
                      }
                      std::string why = !shortBy.empty() ? shortBy
                                        : Format("the song {0} does not play: ", t->songId) +
                                              (obj && !obj->contentError.empty() ? obj->contentError
                                                                                 : std::string("no sound in the file"));
                      if (shipped) return SongFailed(t, why);
                      // The bad copy goes before fetched is checked, so it is gone even when this
                      // attempt fails and the next DownLoadSong starts with a download. In a first
                      // pass on an old copy, fetched is false and SongStep now finds no file and
                      // asks the server.
                      std::remove(device.c_str());
                      if (t->fetched) return SongFailed(t, why);
                      Log::Warning(Format("the song file {0} is damaged and is fetched again: ", t->songId) + why);
                      SongStep(t);
                  }),
                  t->progress, fail);
}

bool AssetBundleManager::SetCopyAside(const std::shared_ptr<SongTry>& t, const std::string& device,
                                      const std::string& why) {
    std::string aside, error;
    if (!engine::KeepAside(device, &aside, &error)) {
        Log::Error(Format("the song file {0} cannot be read nor moved aside: ", t->songId) + device + ": " + why +
                   " (" + error + ")");
        SongFailed(t, Format("the song {0} cannot be read: ", t->songId) + why);
        return false;
    }
    // The unreadable file came from this attempt's own download, so another fetch is not tried. It
    // has been moved aside all the same, which leaves the place free for a later call.
    if (t->fetched) {
        Log::Error(Format("the song file {0} cannot be read, kept aside as ", t->songId) + aside + ": " + why);
        SongFailed(t, Format("the song {0} cannot be read: ", t->songId) + why);
        return false;
    }
    Log::Error(Format("the song file {0} cannot be read, kept aside as ", t->songId) + aside +
               " and fetched again: " + why);
    return true;
}

// ---- remote files ----

std::string AssetBundleManager::RemoteFilePath(const std::string& url) {
    // The query and fragment are cut first, so a slash inside them is not taken for a folder:
    // "/files/pack.zip?from=a/b" gives "pack.zip". An address ending in a slash leaves no name.
    // Two addresses with the same last part share one file, and the later download replaces the
    // earlier.
    std::string path = url.substr(0, url.find_first_of("?#"));
    auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return "";
    return engine::Application::persistentDataPath() + "/TempFile/" + name;
}

void AssetBundleManager::DownLoadRemoteFile(const std::string& url, CallBack doneCallBack, FloatCallBack progress,
                                            StringCallBack fail) {
    std::string target = RemoteFilePath(url);
    if (target.empty()) {
        Log::Error("the url has no file name: " + url);
        if (fail) fail("the address names no file: " + url);
        return;
    }
    // The folder has to be there before the finished body can be stored in it.
    engine::MakeDirectories(engine::Application::persistentDataPath() + "/TempFile/");
    // The old file is replaced only once the new one is complete (saveTo renames into place).
    Start(url, Kind::Bytes, ObjectCallBack([doneCallBack](DownObjectPtr) {
              if (doneCallBack) doneCallBack();
          }),
          std::move(progress), std::move(fail), target);
}

// ---- bundles ----

std::string AssetBundleManager::PlatformFolder() {
    switch (engine::Application::platform()) {
    case engine::RuntimePlatform::Android: return "Android";
    default: return "";
    }
}

void AssetBundleManager::Initialize() {
    std::string folder = PlatformFolder();
    std::string manifestPath;
    if (!folder.empty()) {
        // The manifest bundle is named like its folder, "AssetBundles/Android/Android". A copy in
        // the persistent folder is preferred to the one that came with the game.
        std::string rel = Format("AssetBundles/{0}/{0}", folder);
        std::string persistent = engine::Application::persistentDataPath() + "/" + rel;
        manifestPath = engine::FileExists(persistent) ? persistent : AppConstant::ReadOnlyDataPath() + rel;
    }
    std::string error;
    auto bundle = manifestPath.empty() ? nullptr : engine::AssetBundle::LoadFromFile(manifestPath, &error);
    auto manifest = bundle ? bundle->LoadManifest(&error) : nullptr;
    // On failure the manifest and dependency table from an earlier call stay as they were.
    if (!manifest) {
        Log::Error("initlize failed the mainfest is none");
        return;
    }
    assetBundleManifest = manifest;
    dependencieDic.clear();
    for (const auto& name : manifest->GetAllAssetBundles()) dependencieDic[name] = manifest->GetAllDependencies(name);
    bundle->Unload();
}

// Loaded bundles are kept by name and handed out again. A failure is not remembered, so the next
// call tries the file again.
std::shared_ptr<engine::AssetBundle> AssetBundleManager::LoadBundleFile(const std::string& name) {
    if (auto it = assetBundleDic.find(name); it != assetBundleDic.end()) return it->second;
    std::string rel = "AssetBundles/Android/" + name;
    std::string persistent = engine::Application::persistentDataPath() + "/" + rel;
    std::string path = engine::FileExists(persistent) ? persistent : AppConstant::ReadOnlyDataPath() + rel;
    std::string error;
    auto bundle = engine::AssetBundle::LoadFromFile(path, &error);
    if (!bundle) {
        Log::Error("the asset bundle is not exist: " + name + ": " + error);
        return nullptr;
    }
    assetBundleDic[name] = bundle;
    return bundle;
}

void AssetBundleManager::LoadAssetBundle(const std::string& assetName,
                                         Delegate<std::shared_ptr<engine::AssetBundle>> callBack) {
    // Asked before loading, because LoadBundleFile adds the name itself. Dependencies are loaded
    // along with the first load only; one that fails is logged and does not hold back the bundle.
    // The callback runs within this call and gets null when the bundle could not be loaded.
    bool known = assetBundleDic.count(assetName) != 0;
    auto bundle = LoadBundleFile(assetName);
    if (!known && bundle && assetBundleManifest && !dependencieDic.empty()) {
        auto it = dependencieDic.find(assetName);
        if (it != dependencieDic.end())
            for (const auto& dep : it->second) LoadBundleFile(dep);
    }
    if (callBack) callBack(bundle);
}

// A name not counted before starts at 0, so its first increase returns 1. The count is only kept
// and returned; no bundle is loaded or unloaded by it.
int AssetBundleManager::IncreaseAsset(const std::string& assetName) { return ++assetUseDic[assetName]; }
int AssetBundleManager::DecreaseAsset(const std::string& assetName) { return --assetUseDic[assetName]; }
