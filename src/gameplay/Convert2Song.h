#pragma once
// The chart generation tool: turns every song "*.mp3" of the song folder into a chart of tap and
// long tiles in four lanes, one comma-separated file per song (id,time,type,posx,other,bpm), the
// source of the charts the game ships. An authoring tool: nothing in the game reaches it.
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/MusicAnalyzer.h"

namespace engine {
class AudioClip;
}

class Convert2Song {
public:
    // Folders as the game's data folders give them: the songs of "<read-only data>/Song/", the
    // charts into "<parent of the data path>/SongConfigs/". Empty means that default.
    // Without a seed the lane choices differ from run to run.
    Convert2Song(platform::MusicAnalyzer& analyzer, std::string inputDir = {}, std::string outputDir = {},
                 std::optional<uint32_t> seed = std::nullopt);
    ~Convert2Song();
    Convert2Song(const Convert2Song&) = delete;
    Convert2Song& operator=(const Convert2Song&) = delete;

    // Set-up, then every file in turn until the last; returns the number of songs that could
    // not be converted (not audio, nothing found in it, or not written).
    int Run();

    void Awake();
    void Start();
    // Converts the file at downIndex; false once every file has been dealt with.
    bool ConvertNext();

    // The chart text for onsets and a beat period (the first onset a tap in lane -1, no lane
    // twice in a row nor one still holding a tile, a long tile where the gap to the next onset
    // is at least 1.2 beats).
    std::string BuildChart(const std::vector<double>& onsets, double beatPeriod);

    const std::string& SongPath() const { return songPath; }
    const std::string& SongConfigPath() const { return songConfigPath; }

private:
    void OnAnalysisDone(const platform::AnalysisResult& result);
    void NextFile();
    int NextLane(int previous, double time, const double (&freeAt)[4]);

    platform::MusicAnalyzer* analyzer;
    std::optional<platform::AnalysisResult> analysis;
    std::string songPath;
    std::string songConfigPath;
    int32_t downIndex = 0;
    std::vector<std::string> fileArr;
    std::string songName;
    std::string stringBuilder;
    std::shared_ptr<engine::AudioClip> downLoadClip;
    float posArr[4] = {-2, -1, 1, 2};

    std::mt19937 random_;
    int listener_ = 0;
    int failures_ = 0;
    bool done_ = false;
};
