#pragma once
// The chart generation tool: turns every song "*.mp3" of the song folder into a chart of tap and
// long tiles in four lanes, one comma-separated file per song (id,time,type,posx,other,bpm), the
// source of the charts the game ships. An authoring tool: nothing in the game reaches it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/MusicAnalyzer.h"

namespace engine {
class AudioClip;
}

// How a song's chart is made: its difficulty thins the onsets by strength (easy keeps notes half
// a beat apart, normal a third, hard all that fit the lanes), and its speed factor sets how long
// a tap tile (480 units) covers its lane: the beat period / speed seconds.
enum class ChartLevel { Easy, Normal, Hard };
struct ChartStyle {
    ChartLevel level = ChartLevel::Hard;
    double speed = 1;
};
// The song table's level names: "easy", "normal", anything else is hard.
ChartLevel ChartLevelOf(const std::string& level);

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

    // The chart text for onsets (their strengths, one each, optional) and a beat period: the
    // first note a tap in lane -1; attacks within 30 ms are one chord, of at most two tiles in
    // two lanes; no lane twice in a row nor one whose tile still covers it (a note that finds no
    // lane is left out); a long tile where nothing sounds for more than two beats after a note.
    std::string BuildChart(const std::vector<double>& onsets, double beatPeriod,
                           const std::vector<double>& strengths = {}, ChartStyle style = {});

    // The style of each song by its file name without extension (the song id); songs not named
    // get the default style.
    void SetStyles(std::map<std::string, ChartStyle> styles) { styles_ = std::move(styles); }

    const std::string& SongPath() const { return songPath; }
    const std::string& SongConfigPath() const { return songConfigPath; }

private:
    void OnAnalysisDone(const platform::AnalysisResult& result);
    void NextFile();
    // A random lane free at `time` and not among `avoid` (a lane bit set); -1 when none is.
    int FreeLane(unsigned avoid, double time, const double (&freeAt)[4]);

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

    std::map<std::string, ChartStyle> styles_;
    std::mt19937 random_;
    int listener_ = 0;
    int failures_ = 0;
    bool done_ = false;
};
