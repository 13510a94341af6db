// The shipped content: the tables and charts in content/ meet what the game needs of them, and
// the built files of this build tree read back to the same rows.
#include <gtest/gtest.h>

#include <limits>

#include <map>
#include <set>

#include "data/ContentBuilder.h"
#include "data/SongConfigScriptObject.h"
#include "DataFixture.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"

using BuiltContentTest = DataFixture;

namespace {
// The folders are fixed at compile time by the build, so the tests do not depend on the directory
// they are started from.
const std::string kTables = std::string(VELMORA_SOURCE_DIR) + "/content/tables";
const std::string kCharts = std::string(VELMORA_SOURCE_DIR) + "/content/charts";
const std::string kBuiltAssets = std::string(VELMORA_BUILD_DIR) + "/assets";

// Reads one sheet from its CSV source. Google Test's ASSERT macros need a function returning void,
// so a failed read is recorded with EXPECT and an empty table is returned; the caller then goes on
// and fails its own checks.
template <class T>
TableOf<T> Source(const char* sheet) {
    std::vector<std::string> errors;
    auto t = content::ReadTableSource<T>(kTables + "/" + sheet + ".csv", &errors);
    EXPECT_TRUE(t) << ::testing::PrintToString(errors);
    return t.value_or(TableOf<T>{});
}
}  // namespace

TEST(Content, SongTableCoversEveryKindOfSong) {
    auto songs = Source<SongConfigure>("song");
    std::vector<std::string> errors;
    EXPECT_TRUE(content::CheckSongs(songs, &errors)) << ::testing::PrintToString(errors);
    EXPECT_GE(songs.size(), 12u);
    EXPECT_TRUE(songs.Contains(1045));
    std::set<int> locks, local;
    std::set<std::string> signs, levels;
    for (const auto& [id, s] : songs) {
        locks.insert(s.lockType);
        // Anything but 1 counts as not local and is folded to 0, so the set can be compared with
        // {0, 1} whatever other values the column holds.
        local.insert(s.inLocal == 1);
        signs.insert(s.songSign);
        levels.insert(s.level);
    }
    // An exact comparison: a lock type missing from the table fails, and so does a new one. The
    // signs and levels below are only required to be present, so others may be added there.
    EXPECT_EQ(locks, (std::set<int>{0, 1, 2, 3}));
    EXPECT_EQ(local, (std::set<int>{0, 1}));   // some ship, the others come from the song server
    for (const char* sign : {"recommend", "new", "hot"}) EXPECT_TRUE(signs.count(sign)) << sign;
    for (const char* level : {"easy", "normal", "hard"}) EXPECT_TRUE(levels.count(level)) << level;
    EXPECT_EQ(songs.Find(1045)->lockType, 0);   // a new player's first song is free
}

TEST(Content, SceneAndColourTablesAreComplete) {
    auto scenes = Source<SceneConfigure>("scene");
    auto colors = Source<BlockColor>("blockcolor");
    std::vector<std::string> errors;
    EXPECT_TRUE(content::CheckScenes(scenes, &errors)) << ::testing::PrintToString(errors);
    EXPECT_TRUE(content::CheckBlockColors(colors, &errors)) << ::testing::PrintToString(errors);
    EXPECT_GE(scenes.size(), 6u);
    EXPECT_TRUE(scenes.Contains(6));   // the scene that colours tiles at random
    std::set<int> locks;
    for (const auto& [id, s] : scenes) locks.insert(s.lockType);
    // The scenes use the same four lock types as the songs, and again each has to occur.
    EXPECT_EQ(locks, (std::set<int>{0, 1, 2, 3}));
    EXPECT_GE(colors.size(), 6u);
}

TEST(Content, EverySongHasAPlayableChart) {
    auto songs = Source<SongConfigure>("song");
    std::vector<int32_t> ids;
    for (const auto& [id, s] : songs) ids.push_back(id);
    std::vector<std::string> errors;
    auto text = content::BuildChartSet(kCharts, ids, &errors);
    ASSERT_TRUE(text) << ::testing::PrintToString(errors);
    auto set = SongConfigScriptObject::FromText(*text, nullptr);
    ASSERT_TRUE(set);
    // A set made by FromText is prepared by this call before charts are looked up by id; the tests
    // that use Instance() do not make it themselves.
    set->InitSongConfigDic();
    for (int32_t id : ids) {
        auto* chart = set->GetSongConfigArr(id);
        ASSERT_NE(chart, nullptr) << id;
        EXPECT_GE(chart->size(), 30u) << id;
        // A chart that ends on the end record of a long tile fails here, even if the chart check
        // itself accepts it.
        EXPECT_EQ(chart->back().type, 11) << id << ": a run ends on the last-built tile, a tap";
    }
}

TEST(Content, ChartCheckNamesWhatBreaksTheGame) {
    struct Case {
        const char* what;
        std::vector<SongConfig> chart;
        const char* expect;
    };
    // In each record the second value is the time, the third the type, the fourth the lane and the
    // last the beat period that messages call bpm. Each case breaks one rule. Infinity has its own
    // case because it is greater than zero, so a mere sign check would accept it.
    const Case cases[] = {
        {"empty", {}, "at least one record"},
        {"no beat period", {{1, 1, 11, 1, 0, 0}}, "bpm"},
        {"time goes down", {{1, 2, 11, 1, 0, 0.5f}, {2, 1, 11, 2, 0, 0.5f}}, "must not go down"},
        {"bad lane", {{1, 1, 11, 3, 0, 0.5f}}, "posx"},
        {"end without start", {{1, 1, 32, 1, 0, 0.5f}}, "without a start"},
        {"open start", {{1, 1, 31, 1, 0, 0.5f}}, "without an end"},
        {"endless beat", {{1, 1, 11, 1, 0, std::numeric_limits<float>::infinity()}}, "bpm"},
        {"long tile of no length", {{1, 1, 31, 1, 0, 0.5f}, {2, 1, 32, 1, 0, 0.5f}}, "end after its start"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> errors;
        EXPECT_FALSE(content::CheckChart("c", c.chart, &errors)) << c.what;
        ASSERT_FALSE(errors.empty()) << c.what;
        // Only the first message is compared, so a case has to break its rule before any other
        // problem is reported.
        EXPECT_NE(errors[0].find(c.expect), std::string::npos) << c.what << ": " << errors[0];
    }
    std::vector<std::string> errors;
    // Starts and ends pair up by type: 31 with 32 and 33 with 34. One pair may therefore be open
    // inside the other, and records may share a time, since only going down is refused.
    EXPECT_TRUE(content::CheckChart("nested", {{1, 1, 31, 1, 0, 0.5f}, {2, 1, 33, 2, 0, 0.5f}, {3, 2, 34, 2, 0, 0.5f},
                                               {4, 2, 32, 1, 0, 0.5f}},
                                    &errors));
}

TEST(Content, TableChecksRejectBrokenRows) {
    TableOf<BlockColor> colors;
    colors.InsertOrAssign(1, BlockColor{{}, 1, "#FFFFFF"});
    colors.InsertOrAssign(3, BlockColor{{}, 3, "red"});
    std::vector<std::string> errors;
    EXPECT_FALSE(content::CheckBlockColors(colors, &errors));
    // Ids 1 and 3 leave out 2, and "red" is not in the # form. Getting both messages shows that
    // the check goes on after its first finding.
    EXPECT_EQ(errors.size(), 2u);   // the gap and the colour text

    TableOf<SceneConfigure> scenes;
    scenes.InsertOrAssign(2, SceneConfigure{{}, 2, 1, 0, "i", "s", "n", "p", 2, "#000000"});
    // The colour check left two messages in the list, which would spoil the count below.
    errors.clear();
    EXPECT_FALSE(content::CheckScenes(scenes, &errors));   // no price, no scene 1
    EXPECT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
}

// The files this build tree made from the content, read the way the game reads them.
TEST_F(BuiltContentTest, BuiltTablesAndChartSetReadBack) {
    auto song = engine::ReadFile(kBuiltAssets + "/StreamingAssets/Configs/song.bytes");
    if (!song) GTEST_SKIP() << "the content of this build tree is not built";
    std::string error;
    // The current settings are kept so they can be put back below. The built tables are read under
    // the shipped settings file, which therefore has to be loaded before the first ReadTableFile
    // or Decrypt.
    SettingsValues values = Settings::Get();
    ASSERT_TRUE(Settings::Load(std::string(VELMORA_SOURCE_DIR) + "/assets/settings.json", "", "", &error)) << error;
    auto songs = ReadTableFile<SongConfigure>(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(song->data()), song->size()), &error);
    ASSERT_TRUE(songs) << error;
    auto source = Source<SongConfigure>("song");
    ASSERT_EQ(songs->size(), source.size());
    // Rows are compared by position, not by key, so a change of order between source and built
    // file fails as well.
    for (std::size_t i = 0; i < source.size(); ++i) {
        EXPECT_EQ(songs->at(i).first, source.at(i).first);
        EXPECT_EQ(songs->at(i).second.songName, source.at(i).second.songName);
        EXPECT_EQ(songs->at(i).second.speed, source.at(i).second.speed);
    }
    for (const char* sheet : {"scene", "blockcolor"}) {
        auto bytes = engine::ReadFile(kBuiltAssets + "/StreamingAssets/Configs/" + sheet + ".bytes");
        ASSERT_TRUE(bytes) << sheet;
        // For these two sheets only the decryption is checked; their rows are not read. The span
        // views the memory of bytes, which must stay alive during the call.
        auto plain = Cipher::Decrypt(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        EXPECT_TRUE(plain) << sheet;
    }
    Settings::Set(values);

    engine::AppConfig config = engine::Application::Config();
    config.assetsDir = kBuiltAssets;
    engine::Application::Configure(config);
    // Capturing starts before the chart set is asked for, so an error logged while it is fetched
    // is counted even when a chart is still returned.
    engine::LogCapture log;
    ASSERT_NE(SongConfigScriptObject::Instance().GetSongConfigArr(1045), nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0) << log.Dump();
}

// Every song of the table has its built audio, and its chart fits it: notes from the first
// second to the ring-out, none after the audio ends.
TEST_F(BuiltContentTest, EverySongHasAudioThatItsChartFits) {
    if (!engine::FileExists(kBuiltAssets + "/StreamingAssets/Configs/song.bytes"))
        GTEST_SKIP() << "the content of this build tree is not built";
    auto songs = Source<SongConfigure>("song");
    std::vector<int32_t> ids;
    for (const auto& [id, s] : songs) ids.push_back(id);
    std::vector<std::string> errors;
    auto text = content::BuildChartSet(kCharts, ids, &errors);
    ASSERT_TRUE(text) << ::testing::PrintToString(errors);
    std::string error;
    auto set = SongConfigScriptObject::FromText(*text, &error);
    ASSERT_TRUE(set) << error;
    set->InitSongConfigDic();
    for (const auto& [id, s] : songs) {
        SCOPED_TRACE(id);
        // A song shipped with the game is looked for in the streaming assets, the others in the
        // server's song folder of the same build, so both outputs have to exist.
        const std::string path = s.inLocal == 1
            ? kBuiltAssets + "/StreamingAssets/Song/" + std::to_string(id) + ".mp3"
            : std::string(VELMORA_BUILD_DIR) + "/server/songs/" + std::to_string(id) + ".mp3";
        auto bytes = engine::ReadFile(path);
        ASSERT_TRUE(bytes) << path;
        auto clip = engine::AudioClip::Decode(*bytes, std::to_string(id), &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_GE(clip->length(), 50.f);
        EXPECT_LE(clip->length(), 160.f);
        auto* chart = set->GetSongConfigArr(id);
        ASSERT_NE(chart, nullptr);
        EXPECT_GT(chart->front().time, 0.2f);                  // after the lead-in
        // Together with the last check this sets a window for the final record: in a clip of 100 s
        // it must lie between 90 and 99.5 s.
        EXPECT_LE(chart->back().time, clip->length() - 0.5f);   // the last tile is heard
        // and the chart runs to the song's end: a slow song's last chord may ring for a bar and
        // its tail (2.6 s + 4 s after the last strike at 70 bpm)
        EXPECT_GE(chart->back().time, clip->length() - 10.f);
    }
}

// The charts this build tree ships, as the game reads them: no tile starts in a lane that a tile
// before it still covers at the song's speed, and no more than two tiles fall at one instant.
TEST_F(BuiltContentTest, ShippedChartsHaveNoTilesOverlappingInALane) {
    if (!engine::FileExists(kBuiltAssets + "/StreamingAssets/Configs/song.bytes"))
        GTEST_SKIP() << "the content of this build tree is not built";
    engine::AppConfig config = engine::Application::Config();
    config.assetsDir = kBuiltAssets;
    engine::Application::Configure(config);
    for (const auto& [id, song] : Source<SongConfigure>("song")) {
        SCOPED_TRACE(id);
        auto* chart = SongConfigScriptObject::Instance().GetSongConfigArr(id);
        ASSERT_NE(chart, nullptr);
        // The overlap depends on the song's speed, so the same chart can pass for one song and
        // fail after its speed is lowered.
        EXPECT_EQ(content::LaneOverlaps(*chart, song.speed), 0);
        // Keyed by the exact float time, so only records with identical times count as one
        // instant. Ends of long tiles are left out because they start nothing, and double types
        // count as two tiles; a double together with a tap makes 3 and fails.
        std::map<float, int> atOnce;
        for (const auto& r : *chart)
            if (r.type != SongNoteType::LongEnd && r.type != SongNoteType::DoubleLongEnd)
                atOnce[r.time] += r.type == SongNoteType::DoubleTap || r.type == SongNoteType::DoubleLongStart ? 2 : 1;
        for (const auto& [time, count] : atOnce) EXPECT_LE(count, 2) << "at " << time;
    }
}

TEST(Content, LaneOverlapsCountTilesStartingUnderTheOneBefore) {
    // Fills in only what matters for overlaps; the beat period is fixed at 0.5 s.
    auto rec = [](float time, int type, float lane) { return SongConfig{0, time, type, lane, 0, 0.5f}; };
    struct Case {
        const char* what;
        std::vector<SongConfig> chart;
        float speed;
        int overlaps;
    };
    // The numbers fit a tap that covers its lane for the beat period divided by the speed. At
    // speed 1 a tap at 1 lasts until 1.5, so one at 1.5 only touches it and one at 1.4 overlaps.
    // At 0.8 it lasts 0.625 s, until 1.625, and the tap at 1.5 falls under it. A double tap in
    // lane 1 also covers lane -2. Two taps under one long tile count as two, so the first does not
    // end its cover.
    std::vector<Case> cases{
        {"taps a beat apart in one lane touch", {rec(1, 11, 1), rec(1.5f, 11, 1)}, 1, 0},
        {"closer taps overlap", {rec(1, 11, 1), rec(1.4f, 11, 1)}, 1, 1},
        {"a slower song's tiles are longer", {rec(1, 11, 1), rec(1.5f, 11, 1)}, 0.8f, 1},
        {"other lanes never overlap", {rec(1, 11, 1), rec(1.1f, 11, 2), rec(1.2f, 11, -1)}, 1, 0},
        {"a long tile covers its lane to its end",
         {rec(1, 31, 1), rec(3, 32, 1), rec(2, 11, 1), rec(3, 11, 1)}, 1, 1},
        {"a double tap covers its partner lane", {rec(1, 21, 1), rec(1.2f, 11, -2)}, 1, 1},
        {"a long tile covers every tap under it", {rec(1, 31, 2), rec(5, 32, 2), rec(2, 11, 2), rec(4, 11, 2)}, 1, 2},
    };
    // Index 4 is the long tile that covers its lane to its end, written with its end record ahead
    // of the taps and put into time order here. A case added before it shifts the index, and this
    // would then sort the wrong chart.
    std::sort(cases[4].chart.begin(), cases[4].chart.end(), [](auto& a, auto& b) { return a.time < b.time; });
    for (const auto& c : cases) EXPECT_EQ(content::LaneOverlaps(c.chart, c.speed), c.overlaps) << c.what;
}
