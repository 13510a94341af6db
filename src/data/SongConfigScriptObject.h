#pragma once
// The chart set: the charts of every song, loaded from the built-in resource
// "Configs/SongConfig" on first use and kept. Lookups hand out the set's own record arrays.
//
// Stored form (written by the chart-set builder), JSON:
//   {"fields": ["id","time","type","posx","other","bpm"],
//    "songConfigArr": [{"SongID": 1045, "ConfigArr": [[1,0.5,11,-1,0,0.5], ...]}, ...]}
// each record an array of its six fields in order. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/SongConfig.h"

class SongConfigScriptObject {
public:
    static constexpr const char* ResourcePath = "Configs/SongConfig";

    // The authored content, one entry per song; absent when the asset holds none.
    std::optional<std::vector<SongConfigArr>> songConfigArr;
    // Song id -> index in songConfigArr. Built at load, never stored.
    std::unordered_map<int32_t, std::size_t> songConfigDic;

    // The loaded set: loaded on first use, and again after Destroy(). A set that could not be
    // loaded is empty (logged once) and answers every lookup with nothing.
    static SongConfigScriptObject& Instance();
    static void Destroy();

    // The records of song `id`, or null (logged "the songid is not in dic: " + id).
    std::vector<SongConfig>* GetSongConfigArr(int32_t id);

    void InitSongConfigArr(int length);
    void AddSongConfig(int index, int32_t songId, std::vector<SongConfig> configArr);
    // The player's own songs join the loaded set at run time: a chart for `songId` (replacing
    // the one it had), and its removal.
    void PutSongConfig(int32_t songId, std::vector<SongConfig> configArr);
    void RemoveSongConfig(int32_t songId) { songConfigDic.erase(songId); }
    // Rebuilds songConfigDic in array order; stops with an error at a repeated song id.
    void InitSongConfigDic();

    // The stored form, and back. FromText fails (nothing, `error` set) on anything malformed.
    std::string ToText() const;
    static std::unique_ptr<SongConfigScriptObject> FromText(std::string_view text, std::string* error);

private:
    static std::unique_ptr<SongConfigScriptObject>& Held();
};
