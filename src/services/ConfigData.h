#pragma once
// The song, scene and tile-colour tables, asked for when this service is created, and every
// content question the game asks of them. A question about an id a table lacks logs and gets a
// neutral answer (empty text, speed 1, no record, -1 for ids and lock types). Main thread only.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/Delegate.h"
#include "core/Singleton.h"
#include "data/BlockColor.h"
#include "data/SceneConfigure.h"
#include "data/SongConfigure.h"

class ConfigData : public Singleton<ConfigData> {
public:
    void Init() override;
    // Empties the song and scene maps.
    void Dispose() override;

    bool InLocal(int32_t id);
    std::string GetSongName(int32_t id);
    std::string GetSongLV(int32_t id);
    float GetSongSpeed(int32_t id);
    const SongConfigure* GetSongConfigByID(int32_t id);
    // Locked songs the player does not own, in reverse table order, then the playable ones.
    std::vector<SongConfigure> GetSongADArr();
    // The songs to try next after a run: GetSongADArr's order with every song the player owns,
    // may play or can unlock now (`gold` and `diamond` cover its price, or it takes an advert)
    // ahead of those priced beyond them.
    std::vector<SongConfigure> GetUpNextArr(int32_t gold, int32_t diamond);
    // The song after `id` in table order; the first song after the last or for an unknown id.
    int32_t GetNextSong(int32_t id);
    // The first song the player owns or may play after `id` in that order (never `id` itself), or -1.
    int32_t GetNextPlayableSong(int32_t id);
    // Free, or owned by the save.
    bool IsPlayable(const SongConfigure& song);
    // A random advert-locked song the player does not own yet, or -1.
    int32_t GetADSong();
    std::string GetRandomColor();
    std::string GetSceneByIndex(int32_t id);
    int32_t GetBlockByID(int32_t id);
    int32_t GetSceneLockType(int32_t id);
    const SceneConfigure* GetSceneConfigureById(int32_t id);

    bool Loaded() const { return songLoaded_ && sceneLoaded_ && colorLoaded_; }
    // A table could not be had (a file that cannot be read or does not read): the game has no
    // content to show. `onFailed` runs once, at once when that is known already.
    bool Failed() const { return failed_; }
    void WhenFailed(CallBack onFailed);

    std::map<int32_t, SongConfigure> songConfigureDic;
    std::vector<SongConfigure> SongDataArr;
    std::map<int32_t, SceneConfigure> sceneDic;
    std::vector<SceneConfigure> SceneArr;
    std::map<int32_t, BlockColor> blockColorDic;
    std::vector<BlockColor> BlockColorArr;

private:
    const SongConfigure* Song(int32_t id);
    const SceneConfigure* Scene(int32_t id);
    void TableFailed();
    bool songLoaded_ = false, sceneLoaded_ = false, colorLoaded_ = false;
    bool failed_ = false;
    std::vector<CallBack> whenFailed_;
};
