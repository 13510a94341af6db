/*
 * Tests the song-to-chart converter both as whole runs over a temporary song folder and as direct
 * BuildChart calls on made-up onset lists. A scripted analyser replaces listening, so a test fixes
 * the onsets and the tempo and can work out the records in advance. A run takes songs from one
 * folder and writes a CSV per song into the other, and Records() splits that text back into rows
 * for checking. Lanes depend on the seed, so apart from the first note, which is expected in lane
 * -1, they are compared with one another instead of with fixed values.
 */
#include "gameplay/Convert2Song.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "data/ContentBuilder.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/web/TestServers.h"

using engine::LogCapture;
using engine::LogType;
using testweb::ReadFixture;
using testweb::TempDir;

namespace {

// An analyser that hands out a scripted result instead of listening to the song.
class ScriptedAnalyzer : public platform::MusicAnalyzer {
public:
    // Set this before Run(); every song of that run gets the same result.
    platform::AnalysisResult result;
    // Mutable because Analyze() is const. The count shows whether a song reached the analyser at
    // all.
    mutable int calls = 0;
    platform::AnalysisResult Analyze(const platform::MonoSignal&, int) const override {
        ++calls;
        return result;
    }
};

platform::AnalysisResult Result(std::vector<double> onsets, double bpm) {
    platform::AnalysisResult r;
    r.onsets = std::move(onsets);
    // The leading 60 is there to be ignored: with bpm 120 the beat period must come out as 0.5,
    // not 1.0. A bpm of 0 leaves the beats empty, while NaN differs from 0 and so goes in as a
    // tempo.
    if (bpm != 0) r.beats = {{0.0, 60.0}, {1.0, bpm}};   // the last beat's tempo counts
    return r;
}

// Times, lanes and periods stay as text so that tests can check their exact spelling as well as
// their value.
struct Record {
    int id, type;
    std::string time, posx, other, bpm;
};

std::vector<Record> Records(const std::string& text) {
    std::vector<Record> rows;
    std::istringstream in(text);
    std::string line;
    // Drops the header line. An empty text gives no rows and no failure, so callers check the row
    // count themselves.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> c;
        std::stringstream ls(line);
        std::string cell;
        while (std::getline(ls, cell, ',')) c.push_back(cell);
        // A non-fatal check, since ASSERT cannot be used in a function that returns a value. A
        // malformed row fails the test and is left out, which keeps the indexing below in range.
        EXPECT_EQ(c.size(), 6u) << line;
        if (c.size() == 6) rows.push_back({std::stoi(c[0]), std::stoi(c[2]), c[1], c[3], c[4], c[5]});
    }
    return rows;
}

class Convert2SongTest : public ::testing::Test {
protected:
    // Must stay declared above the two paths: members are initialised in declaration order and
    // both paths use it.
    TempDir dir;
    std::string in = dir.path() + "/Song";
    std::string out = dir.path() + "/SongConfigs";
    ScriptedAnalyzer analyzer;

    // Each song is a copy of one real recording. It has to pass as audio, but its sound does not
    // shape the chart, because the analyser is scripted.
    void AddSong(const std::string& name) {
        engine::MakeDirectories(in);
        ASSERT_TRUE(testweb::WriteFile(in + "/" + name, ReadFixture("tone_mono_48k.mp3")));
    }
    // A missing file and an empty one both read as "", so tests that need the difference ask
    // FileExists().
    std::string Chart(const std::string& name) { return engine::ReadFile(out + "/" + name + ".csv").value_or(""); }
    // Each call builds a new converter, so only the files on disk carry over from one run to the
    // next.
    int Run(uint32_t seed = 1) {
        Convert2Song tool(analyzer, in, out, seed);
        return tool.Run();
    }
};

TEST_F(Convert2SongTest, FourOnsetsMakeATapALongTileAndTwoTaps) {
    AddSong("1045.mp3");
    analyzer.result = Result({0.5, 1.0, 3.0, 3.2}, 120);
    LogCapture log;
    EXPECT_EQ(Run(), 0);
    auto rows = Records(Chart("1045"));
    // Four onsets give five records because the onset at 3.0 counts twice, as the end of the long
    // tile and as a tap of its own.
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[size_t(i)].id, i + 1);
        EXPECT_EQ(rows[size_t(i)].other, "0");
        // Despite its name the column holds the beat period in seconds: 60 / 120 = 0.500.
        EXPECT_EQ(rows[size_t(i)].bpm, "0.500");
    }
    EXPECT_EQ(rows[0].time, "0.5");
    EXPECT_EQ(rows[0].type, 11);
    EXPECT_EQ(rows[0].posx, "-1");
    // Nothing sounds for more than two beats after 1.0: a long tile from 1.0 to 3.0 in one lane, not -1.
    EXPECT_EQ(rows[1].time, "1");
    EXPECT_EQ(rows[1].type, 31);
    EXPECT_EQ(rows[2].time, "3");
    EXPECT_EQ(rows[2].type, 32);
    EXPECT_EQ(rows[1].posx, rows[2].posx);
    EXPECT_NE(rows[1].posx, "-1");
    // 3.0 is still its own tap, in another lane; then 3.2.
    EXPECT_EQ(rows[3].time, "3");
    EXPECT_EQ(rows[3].type, 11);
    EXPECT_NE(rows[3].posx, rows[1].posx);
    EXPECT_EQ(rows[4].time, "3.2");
    EXPECT_EQ(rows[4].type, 11);
    EXPECT_NE(rows[4].posx, rows[3].posx);
    EXPECT_TRUE(log.Has(LogType::Log, "1045  is ok"));
    EXPECT_TRUE(log.Has(LogType::Log, "Done"));
}

TEST_F(Convert2SongTest, ChartTextIsExactWhateverTheNumbers) {
    // Header, floats in their shortest exact form, the beat period with three decimals; one
    // seed gives one text.
    Convert2Song tool(analyzer, in, out, 7u);
    // The period is 60 / 97 = 0.6186 s, written as 0.619, so two beats last about 1.237 s. The gap
    // of 1.13 s after the first onset stays below that, and the one of 10.77 s after the second
    // makes the long tile.
    std::string text = tool.BuildChart({0.1, 1.2345678, 12.000001, 12.5}, 60.0 / 97);
    auto rows = Records(text);
    ASSERT_EQ(rows.size(), 5u);
    // Lanes are copied from the output because they vary with the seed. Using the start's lane for
    // record 3 also checks that the long tile ends in the lane where it began.
    std::string expected = "id,time,type,posx,other,bpm\n1,0.1,11,-1,0,0.619\n2,1.2345678,31," + rows[1].posx +
                           ",0,0.619\n3,12.000001,32," + rows[1].posx + ",0,0.619\n4,12.000001,11," + rows[3].posx +
                           ",0,0.619\n5,12.5,11," + rows[4].posx + ",0,0.619\n";
    EXPECT_EQ(text, expected);
    for (const auto& r : rows) EXPECT_TRUE(r.posx == "-2" || r.posx == "-1" || r.posx == "1" || r.posx == "2") << r.posx;
    Convert2Song again(analyzer, in, out, 7u);
    EXPECT_EQ(again.BuildChart({0.1, 1.2345678, 12.000001, 12.5}, 60.0 / 97), text);
}

TEST_F(Convert2SongTest, LanesNeverRepeatNorOverlapAndTheFirstOnsetIsNeverALongStart) {
    std::vector<double> onsets{0.0};   // a long gap follows the first onset
    // The first gap of 10 s is far beyond two beats, which are 1.0 s here, yet the first note must
    // stay a tap. After it the gaps are half a beat, with one of exactly two beats at each seventh
    // step.
    for (int i = 0; i < 400; ++i) onsets.push_back(onsets.back() + (i == 0 ? 10.0 : i % 7 == 0 ? 1.0 : 0.25));
    Convert2Song tool(analyzer, in, out, 3u);
    auto rows = Records(tool.BuildChart(onsets, 0.5));
    ASSERT_GT(rows.size(), 400u);
    EXPECT_EQ(rows[0].type, 11);
    EXPECT_EQ(rows[0].posx, "-1");
    std::map<std::string, int> used;
    // A lane not seen before reads as 0, so its first note passes the overlap check.
    std::map<std::string, double> freeAt;   // a tap tile is a beat (0.5 s) tall
    std::string previous;
    for (size_t i = 0; i < rows.size(); ++i) {
        ++used[rows[i].posx];
        const double t = std::stod(rows[i].time);
        if (rows[i].type == 32) {
            EXPECT_EQ(rows[i].posx, rows[i - 1].posx);   // a long end sits in its start's lane
            // The lane is free again at the long end. The previous lane is left as it was, so a
            // tap at that same instant still has to go elsewhere.
            freeAt[rows[i].posx] = t;
            continue;
        }
        EXPECT_NE(rows[i].posx, previous) << "record " << rows[i].id;
        // Notes a quarter beat or more apart always find a lane whose tile has gone.
        EXPECT_GE(t, freeAt[rows[i].posx] - 1e-6) << "record " << rows[i].id << " overlaps in lane " << rows[i].posx;
        // A long start sets nothing here, because its end is the next record and frees the lane.
        if (rows[i].type == 11) freeAt[rows[i].posx] = t + 0.5;
        previous = rows[i].posx;
    }
    EXPECT_EQ(used.size(), 4u);
    Convert2Song other(analyzer, in, out, 4u);
    EXPECT_NE(other.BuildChart(onsets, 0.5), tool.BuildChart(onsets, 0.5));
}

// Rebuilds a chart in the form LaneOverlaps() takes. The "other" column is set to 0 and not read
// from the text.
std::vector<SongConfig> Parse(const std::string& text) {
    std::vector<SongConfig> chart;
    for (const auto& r : Records(text))
        chart.push_back({r.id, std::stof(r.time), r.type, std::stof(r.posx), 0, std::stof(r.bpm)});
    return chart;
}

TEST_F(Convert2SongTest, ChartsStayReadableAtEveryLevelAndSpeed) {
    // Sixteenths at 120 bpm with a loud note on every beat, three-note chords every bar, a long
    // rest, and a note held 1.5 beats.
    std::vector<double> onsets, strengths;
    double t = 0.5;
    // 160 notes of 0.125 s cover 20 s, or 40 beats, with a loud note at every fourth step. The
    // chord notes follow their main note by 5 and 12 ms, so the onsets stay in ascending order.
    for (int i = 0; i < 160; ++i, t += 0.125) {
        onsets.push_back(t);
        strengths.push_back(i % 4 == 0 || i == 159 ? 10 : 1);   // the last one rings into the rest
        if (i % 16 == 8)
            for (double d : {0.005, 0.012}) {
                onsets.push_back(t + d);
                strengths.push_back(2);
            }
    }
    // The last sixteenth is at 20.375 and these notes fall at 22.5, 23.25 and 23.75. Only the
    // first gap, 2.125 s, exceeds two beats, so exactly one long tile is expected. The gap of 0.75
    // s must not make another.
    for (double d : {2.0, 0.75, 0.5}) {   // a rest of four beats, then 1.5 beats
        onsets.push_back(t += d);
        strengths.push_back(5);
    }
    std::map<ChartLevel, size_t> tiles;
    for (ChartLevel level : {ChartLevel::Easy, ChartLevel::Normal, ChartLevel::Hard})
        for (double speed : {0.8, 1.0, 1.4}) {
            SCOPED_TRACE(::testing::Message() << "level " << int(level) << ", speed " << speed);
            Convert2Song tool(analyzer, in, out, 5u);
            auto chart = Parse(tool.BuildChart(onsets, 0.5, strengths, {level, speed}));
            ASSERT_FALSE(chart.empty());
            EXPECT_EQ(content::LaneOverlaps(chart, float(speed)), 0);
            std::map<float, int> atOnce;
            std::set<float> beatsKept;
            int longs = 0;
            for (size_t i = 0; i < chart.size(); ++i) {
                // Long ends are kept out of the count below, since an end shares its time with the
                // tap that follows and would look like a second tile.
                if (chart[i].type == 32) {
                    ++longs;
                    EXPECT_GT(chart[i].time - chart[i - 1].time, 1.0f);   // held over two beats
                    continue;
                }
                ++atOnce[chart[i].time];
                // Beats lie at 0.5, 1.0, 1.5 and so on. The added 1e-4 keeps a time rounded just
                // under a beat from wrapping to almost 0.5. For example 1.0 leaves 0.0001 and
                // counts, while 0.625 leaves 0.1251 and does not.
                if (std::fmod(chart[i].time - 0.5f + 1e-4f, 0.5f) < 1e-3f) beatsKept.insert(chart[i].time);
            }
            for (const auto& [time, count] : atOnce) EXPECT_LE(count, level == ChartLevel::Easy ? 1 : 2) << time;
            EXPECT_EQ(longs, 1);
            EXPECT_EQ(chart.back().type, 11);
            // The loud notes on the beat survive any thinning.
            EXPECT_GE(beatsKept.size(), 40u);
            // Levels are compared at a single speed, so that only the level differs between the
            // counts.
            if (speed == 1.4) tiles[level] = chart.size();
        }
    EXPECT_LT(tiles[ChartLevel::Easy], tiles[ChartLevel::Normal]);
    EXPECT_LT(tiles[ChartLevel::Normal], tiles[ChartLevel::Hard]);
}

TEST_F(Convert2SongTest, ASecondRunConvertsNothing) {
    AddSong("1001.mp3");
    AddSong("1002.mp3");
    analyzer.result = Result({0.5, 1.0, 1.5}, 120);
    EXPECT_EQ(Run(), 0);
    const std::string first = Chart("1001");
    ASSERT_FALSE(first.empty());
    analyzer.calls = 0;
    // The script and the seed both change, so a song converted again would show in its chart as
    // well as in the call count.
    analyzer.result = Result({2.0}, 90);
    LogCapture log;
    EXPECT_EQ(Run(2), 0);
    EXPECT_EQ(analyzer.calls, 0);
    EXPECT_TRUE(log.Has(LogType::Log, "the file is already exist : 1001.csv"));
    EXPECT_TRUE(log.Has(LogType::Log, "the file is already exist : 1002.csv"));
    EXPECT_TRUE(log.Has(LogType::Log, "Done"));
    EXPECT_EQ(Chart("1001"), first);
}

TEST_F(Convert2SongTest, AFileThatIsNotAudioIsSkippedAndTheRestConverted) {
    AddSong("1001.mp3");
    engine::MakeDirectories(in);
    ASSERT_TRUE(testweb::WriteFile(in + "/1002.mp3", "this is no song"));
    AddSong("1003.mp3");
    ASSERT_TRUE(testweb::WriteFile(in + "/notes.txt", "not a song file"));
    analyzer.result = Result({0.5, 1.0}, 100);
    LogCapture log;
    EXPECT_EQ(Run(), 1);
    EXPECT_TRUE(log.Has(LogType::Error, "the song is not audio : 1002.mp3")) << log.Dump();
    EXPECT_FALSE(Chart("1001").empty());
    EXPECT_FALSE(Chart("1003").empty());
    EXPECT_FALSE(engine::FileExists(out + "/1002.csv"));
    EXPECT_FALSE(engine::FileExists(out + "/notes.csv"));
    // Two calls for four files: the text posing as an mp3 is rejected before analysis, and
    // notes.txt is passed over without an error.
    EXPECT_EQ(analyzer.calls, 2);
}

TEST_F(Convert2SongTest, SongsWithoutOnsetsOrBeatGetNoChart) {
    struct Case {
        const char* name;
        platform::AnalysisResult result;
        const char* line;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<Case> cases{
        {"no onsets", Result({}, 120), "the song has no onsets : 1045"},
        {"no beats", Result({0.5, 1.0}, 0), "the song has no beat : 1045"},
        {"tempo not a number", Result({0.5, 1.0}, nan), "the song has no beat : 1045"},
        {"tempo infinite", Result({0.5, 1.0}, inf), "the song has no beat : 1045"},
        {"tempo below 0", Result({0.5, 1.0}, -120), "the song has no beat : 1045"},
    };
    // One song serves all the cases. This works only while no chart is written, because an
    // existing CSV would make the next run skip the song.
    AddSong("1045.mp3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        analyzer.result = c.result;
        // Each case has its own capture, since four of them expect the same line.
        LogCapture log;
        EXPECT_EQ(Run(), 1);
        EXPECT_TRUE(log.Has(LogType::Error, c.line)) << log.Dump();
        EXPECT_TRUE(log.Has(LogType::Log, "Done"));
        // No file, not even a header: the next run tries the song again.
        EXPECT_FALSE(engine::FileExists(out + "/1045.csv"));
    }
}

TEST_F(Convert2SongTest, AnEmptySongFolderFinishesCleanly) {
    LogCapture log;
    // An empty folder is logged as an error but does not count as a failed song, so the result
    // stays 0.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(log.Has(LogType::Error, "the song folder is empty : " + in + "/")) << log.Dump();
    EXPECT_TRUE(log.Has(LogType::Log, "Done"));
    EXPECT_TRUE(std::filesystem::is_directory(out));   // both folders are made
}

}  // namespace
