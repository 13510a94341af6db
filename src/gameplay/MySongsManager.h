#pragma once
// The player's own songs: MP3 files the player brings (dropped on the window, or --import),
// kept under the data folder, charted on a worker thread and listed under 我的歌曲 beside the
// song table's songs, with their own best score and stars (the save's song list, as any song).
//
// Files, all under the writable data folder:
//   Song/{id}.mp3       the copy of the player's file (where a run finds a song's device copy)
//   MySongs/{id}.csv    its chart, made by the chart tool at the normal level and speed 1
//   MySongs/songs.json  the list: {"songs": [{"id", "name", "bpm", "tiles", "seconds", "hash"}]}
// An import stores nothing until the song has been decoded and charted; a file that is not an
// MP3, longer than ten minutes, over 32 MB, silent or without a beat gets a tip and leaves no trace. The same
// file imported again is the song it already is (its bytes' hash), charted once.
//
// Main thread only, except ChartImportedSong, which the worker runs.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Delegate.h"
#include "core/Singleton.h"
#include "data/SongConfig.h"

namespace mysongs {

constexpr int32_t FirstId = 900001;
constexpr uint64_t MaxBytes = 32u << 20;
constexpr double MaxSeconds = 600;

// A song name from a file name as the player's system gave it: no folders, no extension, no
// control characters or path separators, at most 40 characters; "我的歌曲" when nothing is left.
std::string SongName(const std::string& fileName);

// What the worker makes of one file's bytes: a chart, or the tip that tells the player why not.
struct Charted {
    std::string tip;                 // empty on success
    std::string why;                 // for the log
    std::string chartText;           // the chart file (id,time,type,posx,other,bpm)
    std::vector<SongConfig> chart;
    double bpm = 0;
    double seconds = 0;
    int tiles = 0;
};
// Decodes (MP3 only), checks and charts a song; `progress` (optional) goes from 0 to 1.
Charted ChartImportedSong(std::string_view bytes, uint32_t seed, std::atomic<float>* progress = nullptr);

// Tips the player sees.
extern const char* const TipNotMp3;
extern const char* const TipTooLong;
extern const char* const TipTooBig;
extern const char* const TipSilent;
extern const char* const TipNoBeat;
extern const char* const TipNoFile;
extern const char* const TipBusy;
extern const char* const TipNotStored;
extern const char* const TipDropHint;

}  // namespace mysongs

class MySongsManager : public Singleton<MySongsManager> {
public:
    struct Song {
        int32_t id = 0;
        std::string name;
        double bpm = 0;
        int tiles = 0;
        double seconds = 0;
        std::string hash;
    };

    void Init() override;
    // Waits for a running import and forgets the list.
    void Dispose() override;
    ~MySongsManager() override;

    // Starts importing the file at `path` (the download screen shows the progress); false when
    // it cannot start (a tip says why). The result is logged and reported to the listeners.
    bool Import(const std::string& path);
    bool Busy() const { return job_ != nullptr; }

    // The song the last import made or found (-1 before one finished); whether it failed.
    int32_t LastImported() const { return lastImported_; }
    bool LastFailed() const { return lastFailed_; }
    // Whether the player's songs are in the song table yet (a frame after the tables load).
    bool Listed() const { return registered_; }

    // The player's songs, oldest first (read from the data folder on first use).
    const std::vector<Song>& Songs();
    bool IsMySong(int32_t id);
    // Removes the song and its files; false for an id that is not the player's.
    bool Remove(int32_t id);

    // A saved record carries the player's songs without their MP3s: each song's entry and its
    // chart. CarriedJson gives them (a JSON array of {id, name, bpm, tiles, seconds, hash,
    // chart}); CheckCarried says whether such an array can be taken; TakeCarried stores the
    // charts and lists every song whose MP3 is on this device; the others wait in
    // "MySongs/carried/{id}.json" for the player's file. Registered with SaveTransfer on Init.
    std::string CarriedJson();
    static bool CheckCarried(std::string_view json, std::string* error);
    bool TakeCarried(std::string_view json, std::string* error);

    // Called whenever the list changed (an import finished, a song was removed).
    void SetChangedListener(CallBack listener) { changed_ = std::move(listener); }

    // Per frame: lists the songs once the song table is there, and finishes an import.
    void OnUpdaten();
    // A headless run's lockstep: blocks until the import under way is charted, or `deadline`
    // (engine wall clock) passes; false then.
    bool WaitForImport(double deadline) const;

private:
    struct Job;
    void Load();
    void Register(const Song& song, std::vector<SongConfig> chart);
    bool WriteList(std::string* error);
    void Finish();
    void Fail(const std::string& tip, const std::string& why);

    std::vector<Song> songs_;
    bool loaded_ = false;
    bool registered_ = false;
    std::shared_ptr<Job> job_;
    std::thread worker_;
    int32_t lastImported_ = -1;
    bool lastFailed_ = false;
    float shownProgress_ = -1;
    CallBack update_;
    CallBack changed_;
};
