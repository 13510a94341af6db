/*
 * Builds chart sets in code, writes them out as text, reads them back through the shared instance
 * and searches them by song id; damaged assets are fed in as raw text. The shared instance keeps
 * handing out the same records once loaded, so an asset has to be in the resource folder before
 * the first lookup. Failed lookups answer null, and the tests read the logged error through
 * LogCapture.
 */
#include <gtest/gtest.h>

#include "data/SongConfigScriptObject.h"
#include "DataFixture.h"
#include "engine/Log.h"

namespace {
// Numbers the notes from 1 and takes posx from id % 4, so the first four notes get -1, 1, 2 and
// -2. The id goes up only after the record is stored.
std::vector<SongConfig> Chart(std::initializer_list<std::pair<float, int>> notes) {
    std::vector<SongConfig> out;
    int id = 1;
    float lanes[] = {-2, -1, 1, 2};
    for (auto [time, type] : notes) out.push_back({id, time, type, lanes[id % 4], 0, 0.5f}), ++id;
    return out;
}

class ChartSetTest : public DataFixture {
protected:
    void Ship(const SongConfigScriptObject& set) { Put(ResourcesDir() + "/Configs/SongConfig.json", set.ToText()); }
};
}  // namespace

TEST_F(ChartSetTest, LoadsFromTheResourceAndHandsOutItsOwnRecords) {
    SongConfigScriptObject set;
    set.InitSongConfigArr(2);
    set.AddSongConfig(0, 1045, Chart({{0.5f, 11}, {1.0f, 31}, {2.0f, 32}}));
    set.AddSongConfig(1, 1001, Chart({{0.25f, 21}, {0.123456789f, 11}}));
    Ship(set);

    SongConfigScriptObject& loaded = SongConfigScriptObject::Instance();
    EXPECT_EQ(&loaded, &SongConfigScriptObject::Instance());
    std::vector<SongConfig>* a = loaded.GetSongConfigArr(1045);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, loaded.GetSongConfigArr(1045));
    ASSERT_EQ(a->size(), 3u);
    EXPECT_EQ((*a)[1].type, 31);
    EXPECT_EQ((*a)[2].time, 2.0f);
    EXPECT_EQ((*a)[0].bpm, 0.5f);
    std::vector<SongConfig>* b = loaded.GetSongConfigArr(1001);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ((*b)[1].time, 0.123456789f);   // floats come back exactly
    EXPECT_EQ((*b)[1].posx, 1.0f);

    engine::LogCapture log;
    EXPECT_EQ(loaded.GetSongConfigArr(99), nullptr);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "the songid is not in dic: 99"));
}

// The second entry for song 1 ends the indexing. The first chart stays (time 1, not 2), and song 3
// is not found although its id is unique, because it comes after the repeat.
TEST_F(ChartSetTest, ARepeatedSongIdStopsTheIndex) {
    SongConfigScriptObject set;
    set.InitSongConfigArr(3);
    set.AddSongConfig(0, 1, Chart({{1, 11}}));
    set.AddSongConfig(1, 1, Chart({{2, 11}}));
    set.AddSongConfig(2, 3, Chart({{3, 11}}));
    engine::LogCapture log;
    set.InitSongConfigDic();
    EXPECT_TRUE(log.Has(engine::LogType::Error, "the songid is repeated in the chart set: 1"));
    ASSERT_NE(set.GetSongConfigArr(1), nullptr);
    EXPECT_EQ((*set.GetSongConfigArr(1))[0].time, 1.0f);
    EXPECT_EQ(set.GetSongConfigArr(3), nullptr);
}

TEST_F(ChartSetTest, MissingOrDamagedAssetAnswersNothingAndNeverCrashes) {
    // Several texts name song 1 itself, so a null answer shows that one bad record rejects the
    // whole set: three values where six fields are declared, or a string as the time. The last id,
    // 5000000000, does not fit in 32 bits.
    const char* texts[] = {
        nullptr,   // no resource at all
        "not json",
        R"({"fields": ["id","time"], "songConfigArr": []})",
        R"({"fields": ["id","time","type","posx","other","bpm"], "songConfigArr": [{"SongID": 1, "ConfigArr": [[1,2,3]]}]})",
        R"({"fields": ["id","time","type","posx","other","bpm"], "songConfigArr": [{"SongID": 1, "ConfigArr": [[1,"x",11,1,0,0.5]]}]})",
        R"({"fields": ["id","time","type","posx","other","bpm"], "songConfigArr": [{"SongID": 5000000000, "ConfigArr": []}]})",
    };
    for (const char* text : texts) {
        // Without dropping the instance, the cached resource and the file, a round could still see
        // the text of the round before.
        SongConfigScriptObject::Destroy();
        engine::Resources::ClearCache();
        std::filesystem::remove(ResourcesDir() + "/Configs/SongConfig.json");
        if (text) Put(ResourcesDir() + "/Configs/SongConfig.json", text);
        engine::LogCapture log;
        EXPECT_EQ(SongConfigScriptObject::Instance().GetSongConfigArr(1), nullptr) << (text ? text : "missing");
        EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, "the chart set could not be loaded: Configs/SongConfig"))
            << log.Dump();
    }
}

TEST_F(ChartSetTest, ContentWithoutSongsOrWithAnEmptyChartFindsNothing) {
    Put(ResourcesDir() + "/Configs/SongConfig.json",
        R"({"fields": ["id","time","type","posx","other","bpm"], "songConfigArr": [{"SongID": 4, "ConfigArr": []}]})");
    engine::LogCapture log;
    EXPECT_EQ(SongConfigScriptObject::Instance().GetSongConfigArr(4), nullptr);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "the chart has no records: 4"));
    SongConfigScriptObject none;
    EXPECT_EQ(none.GetSongConfigArr(4), nullptr);
}

// In the lane order -2, -1, 1, 2 the partner is two places on, wrapping at the end: 1 is at index
// 2 and goes to index 0, which is -2. A value that is no lane comes back unchanged.
TEST(SongConfig, PartnerLanesAreTwoPlacesAway) {
    EXPECT_EQ(PartnerLane(-2), 1);
    EXPECT_EQ(PartnerLane(-1), 2);
    EXPECT_EQ(PartnerLane(1), -2);
    EXPECT_EQ(PartnerLane(2), -1);
    EXPECT_EQ(PartnerLane(0.5f), 0.5f);
}
