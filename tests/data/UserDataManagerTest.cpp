/*
 * Drives the player record through its manager, its JSON reader and writer, and the encrypted save
 * on disk. A change alters the record in memory and marks it dirty; the write follows later,
 * through Save(), at the end of a frame or when the singletons are reset. The fixture tests run
 * without a frame loop and so save or restart by themselves, while the UserDataSaving tests step a
 * TestHost to see when writes happen and what a failing or unreadable save does. Date rules run
 * against a fixed clock, so no result depends on the real day.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/MessageManager.h"
#include "data/Cipher.h"
#include "data/JsonDataTool.h"
#include "data/UserDataManager.h"
#include "DataFixture.h"
#include "engine/Log.h"
#include "support/TestHost.h"
#include "ui/PanelType.h"
#include "ui/UIPanelManager.h"

namespace {
// Compared as whole text, so key order, indentation and the form of empty lists all count. A new
// field in the record has to be added here at the same position.
const char* kNewRecord = R"({
  "lastSongId": 1045,
  "sceneId": 1,
  "playerId": 1,
  "playGameCount": 0,
  "vibrate": 1,
  "sound": 1,
  "music": 1,
  "totalGold": 0,
  "totalDiamond": 0,
  "playerList": [
    1
  ],
  "sceneList": [],
  "songList": [],
  "newPlayer": 0,
  "levelCount": 0,
  "luckPanelState": 0,
  "signTimestamp": 0,
  "signDay": 0,
  "openSignTimestamp": 0,
  "collectList": [],
  "rateState": 0,
  "rateTimestamp": 0,
  "rotateTimestamp": 0,
  "judgeMode": -1,
  "scrollSpeed": 10,
  "accuracyList": []
})";

class UserDataTest : public DataFixture {
protected:
    std::string SavePath() const { return DataDir() + "/json/corvanite.mavoki"; }
    // The JSON text inside the save file.
    std::string StoredJson() {
        auto bytes = engine::ReadFile(SavePath());
        // ASSERT macros return without a value and cannot be used in a function that returns a
        // string, hence EXPECT followed by an early return.
        EXPECT_TRUE(bytes);
        if (!bytes) return "";
        EXPECT_EQ(bytes->substr(0, 3), "\xEF\xBB\xBF");
        // The three byte order mark bytes are not part of the encrypted text and have to be cut
        // off before decrypting.
        auto json = Cipher::Decrypt(std::string_view(*bytes).substr(3));
        EXPECT_TRUE(json);
        return json.value_or("");
    }
    // Starts the game again on the same folder.
    void Restart() {
        // Changes still pending are written during the reset, which is why callers need no Save()
        // first. Call Instance() again afterwards instead of using a reference taken before.
        SingletonRegistry::ResetAll();
        engine::Prefs::Open(DataDir());
    }
};
}  // namespace

TEST_F(UserDataTest, NewRecordHasTheDefaultsInFieldOrderInBothCopies) {
    UserDataManager& m = UserDataManager::Instance();
    EXPECT_EQ(m.LastSongID(), 1045);
    // The write counter follows the record's own fields.
    std::string stored = kNewRecord;
    // The last two characters are the line break and the closing brace. They make way for the
    // counter, which is 1 because creating the record already wrote it once, without a call to
    // Save().
    stored.replace(stored.size() - 2, 2, ",\n  \"saveCount\": 1\n}");
    EXPECT_EQ(StoredJson(), stored);
    auto bytes = engine::ReadFile(SavePath());
    ASSERT_TRUE(bytes);
    // The preferences hold the same encrypted text as the file, only without the byte order mark.
    EXPECT_EQ(engine::Prefs::GetString("corvanite.mavoki"), bytes->substr(3));
    // The text is the pretty-printed record itself, so the reader takes it back unchanged.
    UserData parsed;
    // A value that differs from the text, so the comparison below fails if the reader leaves the
    // field untouched.
    parsed.totalGold = 99;
    ASSERT_TRUE(FromJsonText(kNewRecord, parsed, nullptr));
    EXPECT_EQ(ToJsonText(parsed), kNewRecord);
}

TEST_F(UserDataTest, ARecordFromBeforeThePlayKeysLoadsWithTheirDefaultsAndKeepsTheBestAccuracy) {
    std::string older = kNewRecord;
    // Cuts the text before judgeMode and closes the object again, which drops scrollSpeed and
    // accuracyList as well, since they come later.
    older = older.substr(0, older.find(",\n  \"judgeMode\"")) + "\n}";
    // 14 is the length of the searched text, quotes, colon, space and digit included. The gold
    // amount shows that the rest of the old record is still read.
    older.replace(older.find("\"totalGold\": 0"), 14, "\"totalGold\": 321");
    UserData d;
    ASSERT_TRUE(FromJsonText(older, d, nullptr));
    EXPECT_EQ(d.totalGold, 321);
    EXPECT_EQ(d.judgeMode, -1);
    EXPECT_EQ(d.scrollSpeed, 10);
    // -1 means that no accuracy is stored for the song, so a first result of 9000 counts as an
    // improvement.
    EXPECT_EQ(d.BestAccuracy(1045), -1);
    EXPECT_TRUE(d.UpdateBestAccuracy(1045, 9000));
    EXPECT_FALSE(d.UpdateBestAccuracy(1045, 8000)) << "a worse run keeps the best";
    EXPECT_TRUE(d.UpdateBestAccuracy(1045, 9500));
    UserData back;
    ASSERT_TRUE(FromJsonText(ToJsonText(d), back, nullptr));
    EXPECT_EQ(back.BestAccuracy(1045), 9500);
}

TEST_F(UserDataTest, WrittenTextIsTheJsonLibrarysPrettyForm) {
    UserData d;
    d.AddSong(1045, 3, 1200);
    d.AddSong(1001, 0, 0);
    d.AddScene(2);
    d.UpdateGold(-7);
    std::string text = ToJsonText(d);
    // ordered_json keeps the keys in the order they were written; the plain json type would sort
    // them and the texts would differ. The record mixes filled lists, empty lists and a negative
    // number to cover each form.
    EXPECT_EQ(text, nlohmann::ordered_json::parse(text).dump(2));
    EXPECT_NE(text.find("\"songList\": [\n    {\n      \"songId\": 1045,\n      \"starCount\": 3,\n      \"score\": 1200\n    },"),
              std::string::npos)
        << text;
}

TEST_F(UserDataTest, ChangesAreWrittenAndSurviveARestart) {
    {
        UserDataManager& m = UserDataManager::Instance();
        m.UpdateGold(120);
        m.UpdateDiamond(7);
        m.AddSong(1045, 2, 900);
        m.AddScene(3);
        // Added twice on purpose: the list read back after the restart must hold 3 once.
        m.AddScene(3);
        m.UpdateCollectList(1001);
        m.UpdateSceneID(3);
        m.UpdateVibrate(0);
        m.UpdateLastSongID(1002);
        m.UpdatePlayGameCount();
        m.UpdateSignTimestamp();
    }
    Restart();
    UserDataManager& m = UserDataManager::Instance();
    EXPECT_EQ(m.TotalGold(), 120);
    EXPECT_EQ(m.TotalDiamond(), 7);
    ASSERT_NE(m.GetSongData(1045), nullptr);
    EXPECT_EQ(m.GetSongData(1045)->score, 900);
    EXPECT_EQ(m.Record().sceneList, (std::vector<int32_t>{3}));
    EXPECT_TRUE(m.HasCollect(1001));
    EXPECT_EQ(m.SceneID(), 3);
    EXPECT_EQ(m.Vibrate(), 0);
    EXPECT_EQ(m.LastSongID(), 1002);
    EXPECT_EQ(m.PlayGameCount(), 1);
    EXPECT_EQ(m.SignDay(), 1);
    EXPECT_NE(m.Record().signTimestamp, 0);
}

TEST_F(UserDataTest, AddSongKeepsTheBestOfEachValue) {
    struct Case {
        const char* what;
        bool owned;
        int star, score;
        int wantStar, wantScore;
    };
    // Owned songs start with 2 stars and 500 points, and the two values are compared separately. A
    // run with 1 star and 900 points therefore leaves 2 and 900, a mix that no single run reached.
    // Negative values of a new song are stored as 0.
    const Case cases[] = {
        {"new song", false, 2, 300, 2, 300},
        {"new song, negative values", false, -1, -50, 0, 0},
        {"fewer stars, higher score", true, 1, 900, 2, 900},
        {"more stars, lower score", true, 3, 10, 3, 500},
        {"both lower", true, 0, 0, 2, 500},
    };
    for (const auto& c : cases) {
        UserData d;
        if (c.owned) d.AddSong(7, 2, 500);
        d.AddSong(7, c.star, c.score);
        ASSERT_EQ(d.songList.size(), 1u) << c.what;
        EXPECT_EQ(d.songList[0].starCount, c.wantStar) << c.what;
        EXPECT_EQ(d.songList[0].score, c.wantScore) << c.what;
    }
}

TEST_F(UserDataTest, ListsAddOnceRemoveFirstAndStillWrite) {
    UserDataManager& m = UserDataManager::Instance();
    m.UpdateCollectList(5);
    m.UpdateCollectList(6);
    // With the file gone, finding it again after Save() proves a fresh write.
    std::filesystem::remove(SavePath());
    m.UpdateCollectList(5);   // already there: unchanged, but the record is written
    EXPECT_TRUE(m.Dirty());
    EXPECT_TRUE(m.Save());
    EXPECT_TRUE(std::filesystem::exists(SavePath()));
    EXPECT_EQ(m.CollectList(), (std::vector<int32_t>{5, 6}));
    // The list is now 5, 6, 5. Removing 5 takes out just the first match and leaves 6, 5.
    m.CollectList().push_back(5);   // callers hold the live list
    m.RemoveCollect(5);
    EXPECT_EQ(m.CollectList(), (std::vector<int32_t>{6, 5}));
    // Player 1 is already in a new record, so this call must not add a second entry.
    m.AddPlayer(1);
    m.AddPlayer(2);
    EXPECT_EQ(m.Record().playerList, (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(m.IsExistPlayer(2));
    EXPECT_FALSE(m.IsExistScene(2));
}

TEST_F(UserDataTest, GoldMessageGoesOutBeforeTheWriteAndBalancesAreNotBounded) {
    UserDataManager& m = UserDataManager::Instance();
    m.UpdateGold(50);
    ASSERT_TRUE(m.Save());
    int calls = 0;
    std::string storedDuringMessage;
    // Reads the save from inside the message. It still holds 50 while the balance in memory is
    // already -50, so listeners must take the balance from the manager and not from the file.
    MessageManager::AddListener("OnHandleGoldMessage", Delegate<>([&] {
                                    ++calls;
                                    storedDuringMessage = StoredJson();
                                }));
    m.UpdateGold(-100);
    EXPECT_EQ(m.TotalGold(), -50);
    EXPECT_NE(storedDuringMessage.find("\"totalGold\": 50,"), std::string::npos);
    ASSERT_TRUE(m.Save());
    EXPECT_NE(StoredJson().find("\"totalGold\": -50,"), std::string::npos);
    m.UpdateDiamond(3);
    // One call came from the gold change and one from the diamond change, which sends the same
    // message. The first UpdateGold happened before the listener was added.
    EXPECT_EQ(calls, 2);
    // The listener refers to local variables of this test and must not outlive it.
    MessageManager::ClearAllMessage();
}

TEST_F(UserDataTest, DayTestIsDueOnAnyOtherLocalDate) {
    // In this notation the sign is reversed: -8 means eight hours ahead of UTC.
    FixedClock clock("CST-8");   // UTC+8, no daylight saving
    struct Case {
        const char* what;
        LocalDateTime record;
        LocalDateTime now;
        bool newDay;
    };
    // The whole date has to be compared, and for difference, not for order. A test for a later
    // date would miss the clock set back from March to February, and a test of the day number
    // alone would miss 5 February 2025 against 5 March 2024.
    const Case cases[] = {
        {"same day, earlier", {2024, 3, 5, 8, 0, 0}, {2024, 3, 5, 23, 59, 0}, false},
        {"next day", {2024, 3, 5, 23, 59, 59}, {2024, 3, 6, 0, 0, 1}, true},
        {"clock set back: 5 March tested on 10 February", {2024, 3, 5, 12, 0, 0}, {2024, 2, 10, 12, 0, 0}, true},
        {"claimed while the clock ran ahead: 10 March tested on 5 March", {2024, 3, 10, 12, 0, 0},
         {2024, 3, 5, 12, 0, 0}, true},
        {"claimed a year ahead, tested on the same day of the month", {2025, 2, 5, 12, 0, 0},
         {2024, 3, 5, 12, 0, 0}, true},
        {"new year", {2023, 12, 31, 12, 0, 0}, {2024, 1, 1, 0, 0, 0}, true},
        {"same day after 2038", {2038, 6, 1, 8, 0, 0}, {2038, 6, 1, 20, 0, 0}, false},
        {"next day after 2038", {2038, 6, 1, 8, 0, 0}, {2038, 6, 2, 0, 0, 1}, true},
    };
    for (const auto& c : cases) {
        clock.Set(c.now.year, c.now.month, c.now.day, c.now.hour, c.now.minute, c.now.second);
        EXPECT_EQ(LocalTime::IsNewDay(LocalTime::ToTimestamp(c.record)), c.newDay) << c.what;
    }
    clock.Set(2024, 3, 5);
    // 0 is what a new record holds, so a feature that was never used is due at once.
    EXPECT_TRUE(LocalTime::IsNewDay(0));
    // The local epoch: 08:00 on 1 January 1970 here.
    LocalDateTime epoch = LocalTime::FromTimestamp(0);
    EXPECT_EQ(epoch.year, 1970);
    EXPECT_EQ(epoch.hour, 8);
}

TEST_F(UserDataTest, TimestampsAreLocalWallClockSeconds) {
    FixedClock clock("CST-8");
    // Now() counts plain Unix seconds: 10:30:15 at UTC+8 is 02:30:15 UTC. The time zone comes in
    // only when FromTimestamp splits the number into date and hour.
    clock.Set(2024, 3, 5, 10, 30, 15);
    // Unix time of 2024-03-05 02:30:15 UTC.
    EXPECT_EQ(LocalTime::Now(), 1709605815);
    LocalDateTime back = LocalTime::FromTimestamp(LocalTime::Now());
    EXPECT_EQ(back.day, 5);
    EXPECT_EQ(back.hour, 10);
    EXPECT_EQ(back.minute, 30);
    EXPECT_EQ(back.second, 15);
}

TEST_F(UserDataTest, DailyFeaturesFollowTheirTimestamps) {
    FixedClock clock("CST-8");
    clock.Set(2024, 6, 1, 9);
    UserDataManager& m = UserDataManager::Instance();
    EXPECT_TRUE(m.SignDayState());
    EXPECT_TRUE(m.IsRotateTimestamp());
    EXPECT_TRUE(m.OpenSignState());
    m.UpdateSignTimestamp();
    m.UpdateRoateTimestamp();
    m.UpdateOpenSignTimestamp();
    clock.Set(2024, 6, 1, 22);
    EXPECT_FALSE(m.SignDayState());
    EXPECT_FALSE(m.IsRotateTimestamp());
    EXPECT_FALSE(m.OpenSignState());
    // Only 15 hours after the claim at 9:00, yet due again: the change of date decides, not a span
    // of 24 hours.
    clock.Set(2024, 6, 2, 0, 0, 1);
    EXPECT_TRUE(m.SignDayState());
    EXPECT_TRUE(m.IsRotateTimestamp());
}

TEST_F(UserDataTest, ClaimsAfter2038AreStoredWholeAndPayOncePerDay) {
    FixedClock clock("CST-8");
    clock.Set(2040, 7, 1, 9);
    UserDataManager& m = UserDataManager::Instance();
    m.UpdateSignTimestamp();
    m.UpdateRoateTimestamp();
    ASSERT_TRUE(m.Save());
    // Past 2^31 seconds: the number is kept whole under its key.
    EXPECT_NE(StoredJson().find("\"signTimestamp\": " + std::to_string(LocalTime::Now())), std::string::npos);
    // A 32-bit field ends at 2147483647, which is reached in January 2038, so the timestamp needs
    // 64 bits in the record, in the text and in the reader.
    EXPECT_GT(m.Record().signTimestamp, int64_t(INT32_MAX));
    Restart();
    clock.Set(2040, 7, 1, 21);
    UserDataManager& again = UserDataManager::Instance();
    EXPECT_FALSE(again.SignDayState());
    EXPECT_FALSE(again.IsRotateTimestamp());
    clock.Set(2040, 7, 2, 7);
    EXPECT_TRUE(again.SignDayState());
}

// Four conditions meet in RateState(): more than 0 games, a count divisible by 5, no reminder
// today and not yet rated. With the count still at 5, the reminder comes back the next day until
// the rating is recorded.
TEST_F(UserDataTest, RatingReminderNeedsAPositiveMultipleOfFiveGames) {
    FixedClock clock("CST-8");
    clock.Set(2024, 6, 1);
    UserDataManager& m = UserDataManager::Instance();
    EXPECT_FALSE(m.RateState());   // 0 games, although 0 is a multiple of 5
    for (int i = 0; i < 4; ++i) m.UpdatePlayGameCount();
    EXPECT_FALSE(m.RateState());
    m.UpdatePlayGameCount();
    EXPECT_TRUE(m.RateState());
    m.UpdateRateTimestamp();
    EXPECT_FALSE(m.RateState());   // reminded today
    clock.Set(2024, 6, 2);
    EXPECT_TRUE(m.RateState());
    m.UpdateRateState(1);
    EXPECT_FALSE(m.RateState());   // rated
}

TEST_F(UserDataTest, ReaderAcceptsAnyOrderAndMissingOrUnknownKeys) {
    UserData d;
    ASSERT_TRUE(FromJsonText(R"({"totalGold":5,"unknown":[1,{"x":2}],"songList":[{"score":9,"songId":3}],
                                 "lastSongId":  7 })",
                             d, nullptr));
    EXPECT_EQ(d.totalGold, 5);
    EXPECT_EQ(d.lastSongId, 7);
    EXPECT_EQ(d.sceneId, 1);                          // missing: new-record value
    EXPECT_EQ(d.playerList, (std::vector<int32_t>{1}));
    ASSERT_EQ(d.songList.size(), 1u);
    EXPECT_EQ(d.songList[0].songId, 3);
    EXPECT_EQ(d.songList[0].starCount, 0);

    // One text for each way to fail, among them a wrong root type, a fraction, a number one above
    // the 32-bit maximum, a wrong list element and a missing closing brace.
    const char* bad[] = {
        "", "[]", "{\"totalGold\": \"5\"}", "{\"totalGold\": 1.5}", "{\"totalGold\": 2147483648}",
        "{\"playerList\": 1}", "{\"playerList\": [null]}", "{\"songList\": [1]}", "{\"sceneId\": 1",
    };
    for (const char* text : bad) {
        UserData r;
        // A marker: the reader may change the caller's record only after the whole text has proved
        // valid.
        r.totalGold = 42;
        std::string error;
        EXPECT_FALSE(FromJsonText(text, r, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_EQ(r.totalGold, 42) << "a failed read leaves the record alone: " << text;
    }
}

TEST_F(UserDataTest, DisposeEmptiesTheListsAndTheNextUseLoadsAgain) {
    UserDataManager& m = UserDataManager::Instance();
    m.UpdateCollectList(9);
    // The 9 was never saved explicitly, so Dispose() has to store pending changes before it
    // empties the lists.
    m.Dispose();
    EXPECT_TRUE(m.HasCollect(9));   // loaded again from the save
}

// In the running game: the record is written once at the end of a frame that changed it.
TEST(UserDataSaving, SeveralChangesInOneFrameAreOneWriteAndEveryChangeIsKept) {
    TestHost t;
    t.Step(2);
    UserDataManager& m = UserDataManager::Instance();
    // Taken after the start-up frames, so the checks below count only the writes that this test
    // causes.
    int64_t writes = JsonDataTool::WriteCount(UserDataManager::FileName);
    // What the end of a run does in one frame.
    m.UpdateGold(120);
    m.UpdateDiamond(100);
    m.UpdatePlayGameCount();
    m.AddSong(1045, 3, 417);
    EXPECT_EQ(JsonDataTool::WriteCount(UserDataManager::FileName), writes) << "nothing is written mid-frame";
    t.Step(1);
    EXPECT_EQ(JsonDataTool::WriteCount(UserDataManager::FileName), writes + 1);
    EXPECT_FALSE(m.Dirty());
    t.Step(3);
    EXPECT_EQ(JsonDataTool::WriteCount(UserDataManager::FileName), writes + 1) << "a quiet frame writes nothing";
    // A change in the last frame is still written at exit.
    m.UpdateGold(1);
    // No frame runs after the last change, so the reset itself has to write it: 120 + 1 = 121.
    SingletonRegistry::ResetAll();
    engine::Prefs::Open(t.dataDir());
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 121);
    EXPECT_EQ(UserDataManager::Instance().GetSongData(1045)->score, 417);
}

TEST(UserDataSaving, AFailingDiskIsRetriedTheRecordKeptAndThePlayerToldOnce) {
    TestHost t;
    t.Step(2);
    std::vector<std::string> tips;
    UserDataManager& m = UserDataManager::Instance();
    UIPanelManager::Instance().OpenPanel(PanelType::TipPanel);
    MessageManager::AddListener("OnHandleTipMessage",
                                MessageManager::CallBack<std::string>([&](std::string s) { tips.push_back(s); }));
    engine::FailWritesForTests(t.dataDir());   // the whole data folder is full
    m.UpdateGold(50);
    t.Step(1);
    EXPECT_TRUE(m.Dirty());
    EXPECT_EQ(m.SaveFailures(), 1);
    EXPECT_TRUE(tips.empty()) << "one failure is not yet worth a word";
    t.Step(120);
    EXPECT_GE(m.SaveFailures(), UserDataManager::kFailuresBeforeTip);
    // A try in every frame would have given 121 failures by now, so the wait between tries must
    // grow or at least span many frames.
    EXPECT_LT(m.SaveFailures(), 10) << "retries back off";
    m.UpdateGold(5);
    t.Step(60);
    EXPECT_EQ(tips, (std::vector<std::string>{UserDataManager::kSaveFailedTip}));
    EXPECT_EQ(m.TotalGold(), 55);
    // The disk recovers: a later frame stores everything.
    engine::FailWritesForTests("");
    // The next try may still be waiting out its delay, so the write is not expected in the very
    // next frame. Success sets the failure count back to 0.
    t.RunUntil([&] { return !m.Dirty(); }, 400, "the record is written once the disk works");
    EXPECT_EQ(m.SaveFailures(), 0);
    SingletonRegistry::ResetAll();
    engine::Prefs::Open(t.dataDir());
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 55);
    EXPECT_EQ(tips.size(), 1u);
}

TEST(UserDataSaving, AnUnreadableSaveIsToldToThePlayerAndNotWrittenOver) {
    TestHost t;
    t.Step(2);
    UserDataManager::Instance().UpdateGold(300);
    t.Step(1);
    // Makes the next access load from disk again. It has to come before the save is replaced,
    // while the 300 gold are already written and nothing is pending.
    UserDataManager::Instance().Dispose();
    const std::string path = JsonDataTool::FilePath(UserDataManager::FileName);
    std::filesystem::remove(path);
    // A directory in place of the file makes the path exist but fail to read. With the preferences
    // copy deleted too, there is nothing to fall back on.
    std::filesystem::create_directories(path);   // no file one can read, and no other copy
    engine::Prefs::DeleteKey(UserDataManager::FileName);
    std::vector<std::string> tips;
    MessageManager::AddListener("OnHandleTipMessage",
                                MessageManager::CallBack<std::string>([&](std::string s) { tips.push_back(s); }));
    // This first access does the loading. It yields the values of a new record, so the game can go
    // on although the save was not read.
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 0);
    t.Step(1);
    EXPECT_EQ(tips, (std::vector<std::string>{UserDataManager::kSaveUnreadableTip}));
    // The change stays in memory only. Over 30 frames neither the path nor the preferences key may
    // be written, so whatever is left of the old save is kept.
    UserDataManager::Instance().UpdateGold(5);
    t.Step(30);
    EXPECT_EQ(tips.size(), 1u) << "not saving is said once, not as a failing disk";
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_FALSE(engine::Prefs::HasKey(UserDataManager::FileName));
}
