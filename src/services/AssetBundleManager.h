#pragma once
// The single gateway for content that is not a built-in resource: web requests (local files and
// remote servers alike) with results by callback, a cache by address, song audio from the game,
// the device or the song server, and asset bundles with their dependencies.
// Main thread only; every callback runs from the per-frame visit (OnUpdaten) or, for a cached
// result, inside the call that asks for it.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "services/AssetBundleLoadOperation.h"

namespace engine {
class AssetBundle;
class AssetBundleManifest;
}  // namespace engine

class AssetBundleManager : public Singleton<AssetBundleManager> {
public:
    using Kind = engine::WebRequest::Kind;

    void Init() override;
    void Dispose() override;

    // Cached by address: a loaded result answers within the call; a running request gets
    // `callBack` joined (this call's progress and failure callbacks are not attached).
    void DownLoadAsset(const std::string& url, Kind type, ObjectCallBack callBack, FloatCallBack progress = {},
                       StringCallBack fail = {});
    // The same request without the cache.
    void HttpSend(const std::string& url, Kind type, ObjectCallBack callBack, FloatCallBack progress = {},
                  StringCallBack fail = {});
    // The clip of a song: shipped, else the device copy, else fetched from the song server and
    // kept on the device once it decodes. A device file that yields no clip, or one shorter than
    // the song's chart needs, is deleted and fetched once more; one that cannot be read (a
    // folder, too large, no permission) is moved aside and fetched once more. A shipped song cut
    // short is refused and logged. Failures go to `fail` only: the caller tells the player.
    void DownLoadSong(int songId, AudioClipCallBack callBack, FloatCallBack progress = {}, StringCallBack fail = {});
    // Seconds a song's music must go on past its chart's last record.
    static constexpr float SongLeadOut = 1.0f;
    // What the last failed DownLoadSong ran into (read it from inside its `fail`): the song
    // server could not be reached or answered no, or the song's file is no good.
    enum class SongFailure { None, Network, BadFile };
    SongFailure LastSongFailure() const { return lastSongFailure_; }
    // Raw bytes stored as "<persistent>/TempFile/<file name of the address>".
    void DownLoadRemoteFile(const std::string& url, CallBack doneCallBack, FloatCallBack progress = {},
                            StringCallBack fail = {});
    // Aborts every running request; none of their callbacks is called.
    void DisposeDownRequest();

    void Initialize();
    void LoadAssetBundle(const std::string& assetName, Delegate<std::shared_ptr<engine::AssetBundle>> callBack = {});
    int IncreaseAsset(const std::string& assetName);
    int DecreaseAsset(const std::string& assetName);

    // The per-frame visit, newest request first.
    void OnUpdaten();

    // Where a song is kept on the device, and its address on the song server.
    static std::string DeviceSongPath(int songId);
    static std::string ServerSongUrl(int songId);
    // The "TempFile" path for an address; "" when the address names no plain file.
    static std::string RemoteFilePath(const std::string& url);
    // "OSX", "StandaloneWindows", "iOS", "Android", "WebGL" or "" for this platform.
    static std::string PlatformFolder();

    std::vector<std::shared_ptr<AssetBundleLoadOperation>> httpList;
    std::map<std::string, std::shared_ptr<AssetBundleLoadOperation>> assetDic;
    std::map<std::string, std::shared_ptr<engine::AssetBundle>> assetBundleDic;
    std::map<std::string, std::vector<std::string>> dependencieDic;
    std::map<std::string, int> assetUseDic;
    std::shared_ptr<engine::AssetBundleManifest> assetBundleManifest;

private:
    struct SongTry;
    void SongStep(const std::shared_ptr<SongTry>& t);
    void SongFailed(const std::shared_ptr<SongTry>& t, const std::string& text,
                    SongFailure kind = SongFailure::BadFile);
    // Moves an unreadable device copy aside; false (the caller told) when it cannot be, or when
    // the server was already asked for this song.
    bool SetCopyAside(const std::shared_ptr<SongTry>& t, const std::string& device, const std::string& why);
    std::shared_ptr<AssetBundleLoadOperation> Start(const std::string& url, Kind type, ObjectCallBack callBack,
                                                    FloatCallBack progress, StringCallBack fail,
                                                    const std::string& saveTo = "");
    void Forget(const std::shared_ptr<AssetBundleLoadOperation>& op);
    std::shared_ptr<engine::AssetBundle> LoadBundleFile(const std::string& name);
    CallBack update_;
    SongFailure lastSongFailure_ = SongFailure::None;
};
