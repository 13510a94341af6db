/*
 * Checks the configuration tables and the song, scene and colour lookups built on them, inside a
 * headless game. Some tests read the shipped tables; others overwrite the arrays and dictionaries
 * of the shared ConfigData instance with a few rows whose answers can be worked out by hand. One
 * test points the engine at a folder of damaged tables and follows the failure to the log and the
 * player's tip. The engine configuration is process-wide, so that test has to put it back.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/AppConstant.h"
#include "core/GameRandom.h"
#include "core/MessageManager.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"
#include "data/UserDataManager.h"
#include "services/ConfigData.h"
#include "services/ConfigManager.h"
#include "services/ServiceTestSupport.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "screens/loading/LoadingPanel.h"

namespace {

SongConfigure Song(int id, int lockType) {
    SongConfigure s;
    s.id = id;
    s.songName = "song" + std::to_string(id);
    s.lockType = lockType;
    s.speed = 1.5f;
    return s;
}

// A record with a key, but not a configuration record.
struct NotAConfigure {
    int32_t id = 0;
    static constexpr const char* TypeName = "NotAConfigure";
    static constexpr auto Fields() { return std::make_tuple(PrimeKey("id", &NotAConfigure::id)); }
};

class ConfigDataTest : public ::testing::Test {
protected:
    // Loading takes frames, so the game is stepped until the tables are in, for up to 15 seconds.
    // A timeout is a fatal failure, and GoogleTest then skips the test body instead of running it
    // on missing tables.
    void SetUp() override { ASSERT_TRUE(svctest::StepUntil(t, [] { return ConfigData::Instance().Loaded(); })); }
    // Songs A (free), B (gold), C (advert), D (diamonds), in this order.
    void UseSongs(const std::vector<SongConfigure>& songs) {
        // The array gives the order and the dictionary the lookup by id, so both are replaced
        // together; with only one changed they would describe different songs.
        auto& cd = ConfigData::Instance();
        cd.SongDataArr = songs;
        cd.songConfigureDic.clear();
        for (const auto& s : songs) cd.songConfigureDic[s.id] = s;
    }
    TestHost t;
};

TEST_F(ConfigDataTest, TheShippedTablesLoadAtStartUpInFileOrder) {
    auto& cd = ConfigData::Instance();
    ASSERT_GE(cd.SongDataArr.size(), 10u);
    ASSERT_EQ(cd.songConfigureDic.count(1045), 1u) << "a new player's song";
    // Equal sizes show that no two rows share an id, since a repeated id would take one dictionary
    // entry but two array places.
    EXPECT_EQ(cd.songConfigureDic.size(), cd.SongDataArr.size());
    EXPECT_TRUE(cd.InLocal(1045));
    EXPECT_FALSE(cd.InLocal(1003));
    EXPECT_FALSE(cd.GetSongName(1045).empty());
    for (size_t i = 1; i < cd.SongDataArr.size(); ++i)   // file order is kept in the array
        EXPECT_EQ(cd.GetNextSong(cd.SongDataArr[i - 1].id), cd.SongDataArr[i].id);
    ASSERT_NE(cd.GetSceneConfigureById(1), nullptr);
    EXPECT_FALSE(cd.BlockColorArr.empty());
    // Ids run from 1 without gaps, so index 0 holds id 1.
    for (size_t i = 0; i < cd.BlockColorArr.size(); ++i) EXPECT_EQ(cd.BlockColorArr[i].id, int(i + 1));

    // A table already held answers at once, from the same rows.
    size_t rows = 0;
    ConfigManager::Instance().RegisterConfigCallBack<SongConfigure>([&](const TableOf<SongConfigure>& tb) { rows = tb.size(); });
    EXPECT_EQ(rows, cd.SongDataArr.size());
}

TEST_F(ConfigDataTest, ATableFileThatDoesNotReadKeepsTheTableThatWasThere) {
    auto& cm = ConfigManager::Instance();
    const auto* before = cm.Find<SongConfigure>();
    ASSERT_NE(before, nullptr);
    // The count is copied before the bad loads, so the last check compares against the original
    // table.
    size_t rows = before->size();
    EXPECT_FALSE(cm.SetConfigData<SongConfigure>(""));
    EXPECT_TRUE(t.log().Has(engine::LogType::Error, "the file is null: SongConfigure"));
    EXPECT_FALSE(cm.SetConfigData<SongConfigure>("definitely not a table"));
    EXPECT_TRUE(t.log().HasPrefix(engine::LogType::Error, "the table does not read: SongConfigure"));
    ASSERT_NE(cm.Find<SongConfigure>(), nullptr);
    EXPECT_EQ(cm.Find<SongConfigure>()->size(), rows);

    bool called = false;
    cm.RegisterConfigCallBack<NotAConfigure>([&](const TableOf<NotAConfigure>&) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(t.log().Has(engine::LogType::Error, "the class is not base Configure: NotAConfigure"));
}

// A table file that cannot be read (a folder in its place, a file too large) is logged with its
// name and reaches the caller; the service opens no screen: the loading screen tells the player.
TEST_F(ConfigDataTest, ATableFileThatCannotBeReadIsLoggedByNameAndTheLoadingScreenSaysSo) {
    namespace fs = std::filesystem;
    const engine::AppConfig shipped = engine::Application::Config();
    testweb::TempDir assets;
    const std::string configs = assets.path() + "/StreamingAssets/Configs/";
    fs::create_directory_symlink(shipped.assetsDir + "/Resources", assets.path() + "/Resources");
    fs::create_directories(configs + "song.bytes");
    ASSERT_TRUE(testweb::WriteFile(configs + "scene.bytes", "x"));
    // One byte over the limit is the smallest size that must be refused.
    fs::resize_file(configs + "scene.bytes", engine::FileLimit::Config + 1);
    fs::copy_file(shipped.assetsDir + "/StreamingAssets/Configs/blockcolor.bytes", configs + "blockcolor.bytes");
    engine::AppConfig broken = shipped;
    broken.assetsDir = assets.path();
    engine::Application::Configure(broken);
    AppConstant::Reset();
    // Tables already in memory would hide the broken files, so both services are reset and read
    // again from the new folder.
    ConfigManager::Instance().Dispose();
    ConfigData::ReleaseInstance();

    std::vector<std::string> tips;
    MessageManager::AddListener<std::string>(
        "OnHandleTipMessage", MessageManager::CallBack<std::string>([&](std::string s) { tips.push_back(s); }));
    UIPanelManager::Instance().OpenPanel(PanelType::LoadingPanel);
    bool failed = svctest::StepUntil(t, [&] { return ConfigData::Instance().Failed() && !tips.empty(); });
    // Five more frames give a second tip time to show up before the tips are compared.
    t.Step(5);
    // Restored before the first assertion, because a failed ASSERT leaves the function at once and
    // later tests would inherit the temporary folder.
    engine::Application::Configure(shipped);
    AppConstant::Reset();
    ASSERT_TRUE(failed) << t.log().Dump();
    // Two tables fail, yet the exact comparison allows a single tip.
    EXPECT_EQ(tips, (std::vector<std::string>{LoadingPanel::TablesTip})) << "said once, in the player's words";
    EXPECT_TRUE(t.log().HasPrefix(engine::LogType::Error, "the table SongConfigure cannot be read: cannot read file " +
                                                              configs + "song.bytes: is a folder, not a file"))
        << t.log().Dump();
    EXPECT_TRUE(t.log().HasPrefix(engine::LogType::Error, "the table SceneConfigure cannot be read: cannot read file " +
                                                              configs + "scene.bytes: is larger than "))
        << t.log().Dump();
    EXPECT_FALSE(ConfigData::Instance().BlockColorArr.empty()) << "a sound table still loads";
    // A caller of its own hears of it too, at once now that it is known.
    bool told = false;
    ConfigData::Instance().WhenFailed(CallBack([&] { told = true; }));
    EXPECT_TRUE(told);
}

TEST_F(ConfigDataTest, ResultsListPutsLockedSongsFirstInReverseOrder) {
    UseSongs({Song(1, 0), Song(2, 1), Song(3, 2), Song(4, 3)});
    UserDataManager::Instance().AddSong(3, 0, 0);
    std::vector<int> ids;
    for (const auto& s : ConfigData::Instance().GetSongADArr()) ids.push_back(s.id);
    // Songs 4 and 2 are still locked and come first, in reverse table order; 1 is free and 3 is
    // owned, so they follow in table order.
    EXPECT_EQ(ids, (std::vector<int>{4, 2, 1, 3}));
}

TEST_F(ConfigDataTest, NextSongWrapsToTheFirst) {
    UseSongs({Song(7, 0), Song(8, 0), Song(9, 0)});
    auto& cd = ConfigData::Instance();
    EXPECT_EQ(cd.GetNextSong(7), 8);
    EXPECT_EQ(cd.GetNextSong(9), 7);
    EXPECT_EQ(cd.GetNextSong(12345), 7);
    UseSongs({});
    // With no songs there is no first one to wrap to, hence -1.
    EXPECT_EQ(cd.GetNextSong(7), -1);
}

TEST_F(ConfigDataTest, AdvertSongIsAnUnownedOneOrNone) {
    auto& cd = ConfigData::Instance();
    UseSongs({Song(1, 0), Song(2, 2), Song(3, 2), Song(4, 1)});
    UserDataManager::Instance().AddSong(2, 0, 0);
    GameRandom::Seed(5);
    // Owning song 2 leaves 3 as the only advert song to offer. Twenty draws make a lucky pass
    // unlikely: if 2 were still drawn half the time, all twenty would give 3 about once in a
    // million runs.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(cd.GetADSong(), 3);
    UserDataManager::Instance().AddSong(3, 0, 0);
    EXPECT_EQ(cd.GetADSong(), -1);
    UseSongs({Song(1, 0)});
    EXPECT_EQ(cd.GetADSong(), -1);
}

TEST_F(ConfigDataTest, RandomColourDrawsEveryIdEvenly) {
    auto& cd = ConfigData::Instance();
    cd.BlockColorArr.clear();
    cd.blockColorDic.clear();
    for (int id = 1; id <= 3; ++id) {
        BlockColor c;
        c.id = id;
        c.color = "#00000" + std::to_string(id);
        cd.BlockColorArr.push_back(c);
        cd.blockColorDic[id] = c;
    }
    GameRandom::Seed(11);
    std::map<std::string, int> seen;
    for (int i = 0; i < 3000; ++i) ++seen[cd.GetRandomColor()];
    // A colour that is never drawn has no entry in the map, so the loop below could not notice it.
    ASSERT_EQ(seen.size(), 3u);
    // 3000 draws over 3 colours average 1000 each, with a standard deviation of about 26, so a
    // margin of 120 accepts ordinary chance but not a skewed draw. The fixed seed keeps the counts
    // repeatable.
    for (auto& [color, n] : seen) EXPECT_NEAR(n, 1000, 120) << color;
}

TEST_F(ConfigDataTest, UnknownIdsGetNeutralAnswersAndALogLine) {
    auto& cd = ConfigData::Instance();
    EXPECT_FALSE(cd.InLocal(-5));
    EXPECT_EQ(cd.GetSongName(-5), "");
    EXPECT_EQ(cd.GetSongLV(-5), "");
    EXPECT_EQ(cd.GetSongSpeed(-5), 1.0f);
    EXPECT_EQ(cd.GetSongConfigByID(-5), nullptr);
    EXPECT_EQ(cd.GetSceneByIndex(-5), "");
    EXPECT_EQ(cd.GetBlockByID(-5), -1);
    EXPECT_EQ(cd.GetSceneLockType(-5), -1) << "an unknown scene is not free";
    EXPECT_EQ(cd.GetSceneConfigureById(-5), nullptr);
    EXPECT_TRUE(t.log().Has(engine::LogType::Error, "the song id is not exist: -5"));
    EXPECT_TRUE(t.log().Has(engine::LogType::Error, "the scene id is not exist: -5"));
}

}  // namespace
