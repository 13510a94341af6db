/*
 * Covers moving a save between devices as a JSON file, and the dated history copies that stand in
 * when the stored save is damaged. An export wraps the record with a format name, a version, slots
 * for other parts and a checksum; an import checks all of it before it replaces anything. The
 * tests therefore compare the stored record, the preference copy and the gold in memory before and
 * after each import. The history tests set the clock by hand, since copies are kept by calendar
 * day. Restart drops the manager, so later values come from storage.
 */
#include <gtest/gtest.h>

#include <nettle/sha2.h>

#include <nlohmann/json.hpp>

#include "data/Cipher.h"
#include "data/JsonDataTool.h"
#include "data/SaveHistory.h"
#include "data/SaveTransfer.h"
#include "data/UserDataManager.h"
#include "DataFixture.h"
#include "engine/Log.h"

using Json = nlohmann::ordered_json;

namespace {
constexpr const char* kName = "corvanite.mavoki";

class SaveTransferTest : public DataFixture {
protected:
    // A registered part may hold references to local variables of its test, so the parts are
    // cleared before the next test can export or import.
    void TearDown() override {
        SaveTransfer::ClearParts();
        DataFixture::TearDown();
    }
    std::string SavePath() const { return DataDir() + "/json/" + kName; }
    // Lies outside the data folder, so the exported file outlives the step that deletes that
    // folder to play a new device.
    std::string ExportPath() const { return root_ + "/velmora-save-test.json"; }
    void Restart() {
        SingletonRegistry::ResetAll();
        engine::Prefs::Open(DataDir());
    }
    // The decoded JSON of the save file.
    Json StoredJson() {
        auto bytes = engine::ReadFile(SavePath());
        if (!bytes) return Json();
        // Skips the three-byte mark at the start of the file. A missing file or a text that does
        // not decrypt gives a null value instead of stopping the test.
        auto json = Cipher::Decrypt(std::string_view(*bytes).substr(3));
        return json ? Json::parse(*json) : Json();
    }
    // A record as a long-time player has it: 14 owned songs, favourites, scenes, a sign-in run.
    void PlayALot() {
        UserDataManager& m = UserDataManager::Instance();
        // Songs 1001 to 1014, with the second argument running through 0 to 3. The scores differ
        // for each song, the last being 100 + 37 * 13 = 581, so mixed-up entries would show.
        for (int i = 0; i < 14; ++i) m.AddSong(1001 + i, i % 4, 100 + 37 * i);
        m.UpdateGold(12345);
        m.UpdateDiamond(678);
        m.UpdateCollectList(1003);
        m.UpdateCollectList(1009);
        m.AddScene(3);
        m.UpdateSceneID(3);
        m.UpdateSignTimestamp();
        m.UpdateNewPlayer(1);
        ASSERT_TRUE(m.Save());
    }
    // Gives an edited document a valid checksum, so that an import gets past that check and meets
    // the edit itself. The hash covers the compact text without the checksum member, with the
    // members in their order. The indented result is still accepted, because the spacing is not
    // part of what is hashed.
    static std::string Rechecksummed(Json doc) {
        doc.erase("checksum");
        sha256_ctx ctx;
        sha256_init(&ctx);
        std::string text = doc.dump();
        sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
        uint8_t d[SHA256_DIGEST_SIZE];
        sha256_digest(&ctx, sizeof d, d);
        char hex[2 * SHA256_DIGEST_SIZE + 1];
        // Each pass writes two digits and a terminator, and the next pass overwrites that
        // terminator. The last one lands in the extra byte of hex.
        for (int i = 0; i < SHA256_DIGEST_SIZE; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
        doc["checksum"] = std::string("sha256:") + hex;
        return doc.dump(2);
    }
};
}  // namespace

TEST_F(SaveTransferTest, ExportThenImportGivesBackTheSameStoredRecordHereAndOnAFreshDevice) {
    PlayALot();
    const Json before = StoredJson();
    SaveTransfer::Result out = SaveTransfer::Export(ExportPath());
    ASSERT_TRUE(out.ok) << out.detail;
    EXPECT_EQ(out.songs, 14);
    Json file = Json::parse(*engine::ReadFile(ExportPath()));
    EXPECT_EQ(file["format"], "velmora-save");
    EXPECT_EQ(file["version"], SaveTransfer::Version);
    EXPECT_TRUE(file["offsets"].is_object());          // the slots are always there
    EXPECT_TRUE(file["importedSongs"].is_array());

    // Play on, then take the exported record back.
    UserDataManager::Instance().UpdateGold(-5000);
    // The file holds 14 songs and this is a fifteenth. It must be gone after the import, which
    // replaces the record instead of merging into it.
    UserDataManager::Instance().AddSong(1099, 3, 999);
    ASSERT_TRUE(UserDataManager::Instance().Save());
    SaveTransfer::Result in = SaveTransfer::Import(ExportPath());
    ASSERT_TRUE(in.ok) << in.detail;
    // Compared before the restart as well, to show that the import itself stores the record.
    EXPECT_EQ(StoredJson(), before);
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 12345);
    Restart();
    EXPECT_EQ(StoredJson(), before);
    EXPECT_EQ(UserDataManager::Instance().GetSongData(1014)->score, 100 + 37 * 13);

    // Another device: a new player's folder takes the same record.
    SingletonRegistry::ResetAll();
    // The manager is already gone, so nothing it writes on leaving can land in the new folder.
    std::filesystem::remove_all(DataDir());
    engine::MakeDirectories(DataDir());
    engine::Prefs::Open(DataDir());
    // Makes sure the new folder starts empty, so the gold seen later can only come from the
    // import.
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 0);
    ASSERT_TRUE(SaveTransfer::Import(ExportPath()).ok);
    EXPECT_EQ(StoredJson(), before);
    Restart();
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 12345);
}

TEST_F(SaveTransferTest, ABadFileIsRefusedWithItsTipAndChangesNothing) {
    PlayALot();
    ASSERT_TRUE(SaveTransfer::Export(ExportPath()).ok);
    const std::string good = *engine::ReadFile(ExportPath());
    Json doc = Json::parse(good);
    Json newer = doc;
    // With its checksum renewed below, this file can be refused only for its version.
    newer["version"] = SaveTransfer::Version + 1;
    Json badRecord = doc;
    // Text where a number belongs. The renewed checksum is right, so the refusal has to come from
    // reading the record.
    badRecord["save"]["totalGold"] = "lots";
    std::string flipped = good;
    // The replaced text, "totalGold": 12345 with its quotes, is 18 characters long. The JSON stays
    // valid and only the checksum no longer fits.
    flipped.replace(flipped.find("\"totalGold\": 12345"), 18, "\"totalGold\": 99345");
    struct Case {
        const char* what;
        std::string text;
        const char* tip;
    } cases[] = {
        {"a changed value", flipped, SaveTransfer::DamagedTip},
        {"cut short", good.substr(0, good.size() / 2), SaveTransfer::DamagedTip},
        {"cut just before the end", good.substr(0, good.rfind('}')), SaveTransfer::DamagedTip},
        {"empty", "", SaveTransfer::DamagedTip},
        {"a newer version", Rechecksummed(newer), SaveTransfer::NewerTip},
        {"a record that does not parse", Rechecksummed(badRecord), SaveTransfer::DamagedTip},
        {"no checksum", [&] { Json d = doc; d.erase("checksum"); return d.dump(2); }(), SaveTransfer::DamagedTip},
        {"some other JSON", R"({"songs": [1, 2, 3]})", SaveTransfer::NotASaveTip},
    };
    UserDataManager::Instance().UpdateGold(1);   // differs from the file
    ASSERT_TRUE(UserDataManager::Instance().Save());
    // Taken after the extra gold is saved, so a refused import that wrote anything to either copy
    // would show as a difference.
    const auto stored = engine::ReadFile(SavePath());
    const std::string pref = engine::Prefs::GetString(kName);
    for (const Case& c : cases) {
        Put(ExportPath(), c.text);
        SaveTransfer::Result r = SaveTransfer::Import(ExportPath());
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.tip, c.tip) << c.what << ": " << r.detail;
        EXPECT_EQ(engine::ReadFile(SavePath()), stored) << c.what;
        EXPECT_EQ(engine::Prefs::GetString(kName), pref) << c.what;
        EXPECT_EQ(UserDataManager::Instance().TotalGold(), 12346) << c.what;
        // A refused import must not leave a change waiting for the next save either.
        EXPECT_FALSE(UserDataManager::Instance().Dirty()) << c.what;
    }
    // A file that is not there has a tip of its own, apart from the one for damage.
    EXPECT_EQ(SaveTransfer::Import(root_ + "/no-such-file.json").tip, std::string(SaveTransfer::UnreadableTip));
}

TEST_F(SaveTransferTest, AFileOfTheFirstVersionMigrates) {
    PlayALot();
    ASSERT_TRUE(SaveTransfer::Export(ExportPath()).ok);
    Json old = Json::parse(*engine::ReadFile(ExportPath()));
    // Version 0 had neither slot, so both are removed, and the checksum is renewed to match the
    // smaller document.
    old["version"] = 0;
    old.erase("offsets");
    old.erase("importedSongs");
    Put(ExportPath(), Rechecksummed(old));
    // Brings the gold to 0, so the 12345 below must come from the file.
    UserDataManager::Instance().UpdateGold(-12345);
    SaveTransfer::Result r = SaveTransfer::Import(ExportPath());
    ASSERT_TRUE(r.ok) << r.detail;
    EXPECT_NE(r.detail.find("version 0"), std::string::npos);
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 12345);
}

TEST_F(SaveTransferTest, PartsAreCarriedAndTakenOnlyAfterTheWholeFileIsChecked) {
    // The part reads this variable by reference at each export, so changing it later changes what
    // the next file carries.
    std::string kept = R"({"speaker":{"audio":12.5}})";
    std::vector<std::string> applied;
    // Refuses a text that contains "bad" and gives the reason, which must come back in the detail
    // of the import.
    auto check = [](std::string_view json, std::string* error) {
        if (json.find("bad") == std::string_view::npos) return true;
        *error = "a bad route";
        return false;
    };
    // The four members are the key in the file, the source for an export, the check, and the step
    // that takes the part over.
    SaveTransfer::RegisterPart({SaveTransfer::OffsetsKey, [&] { return kept; }, check,
                                [&](std::string_view json, std::string*) {
                                    applied.emplace_back(json);
                                    return true;
                                }});
    PlayALot();
    ASSERT_TRUE(SaveTransfer::Export(ExportPath()).ok);
    // The part sits in the file as JSON of its own, not as a quoted string.
    EXPECT_EQ(Json::parse(*engine::ReadFile(ExportPath()))["offsets"]["speaker"]["audio"], 12.5);
    ASSERT_TRUE(SaveTransfer::Import(ExportPath()).ok);
    ASSERT_EQ(applied.size(), 1u);
    // Compared as parsed values, since the spacing may differ from the text that was handed in.
    EXPECT_EQ(Json::parse(applied[0]), Json::parse(kept));

    // A part that cannot be taken refuses the whole file: the record stays as it is.
    kept = R"({"bad":{}})";
    // The export succeeds even with this part, so it is the import that has to turn it down.
    ASSERT_TRUE(SaveTransfer::Export(ExportPath()).ok);
    UserDataManager::Instance().UpdateGold(1);
    SaveTransfer::Result r = SaveTransfer::Import(ExportPath());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.detail.find("a bad route"), std::string::npos);
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 12346);
    // Still the one call from the first import: the refused part was not applied.
    EXPECT_EQ(applied.size(), 1u);
}

TEST_F(SaveTransferTest, ExportIntoAFolderNamesTheFileByDateAndImportFindsTheNewest) {
    FixedClock clock("UTC");
    clock.Set(2026, 12, 24);
    engine::MakeDirectories(root_ + "/out");
    EXPECT_TRUE(SaveTransfer::Export(root_ + "/out").ok);
    clock.Set(2026, 12, 25);
    SaveTransfer::Result r = SaveTransfer::Export(root_ + "/out");
    EXPECT_EQ(r.path, root_ + "/out/velmora-save-2026-12-25.json");
    EXPECT_EQ(SaveTransfer::NewestIn(root_ + "/out"), r.path);
    // A folder that does not exist gives an empty path, not an error.
    EXPECT_EQ(SaveTransfer::NewestIn(root_ + "/nothing-here"), "");
}

TEST_F(SaveTransferTest, HistoryKeepsOneGoodCopyADayAndTheNewestFive) {
    FixedClock clock("UTC");
    UserDataManager& m = UserDataManager::Instance();
    // Each day adds 30 gold. The first save of day 7 therefore holds 6 * 30 + 10 = 190, and that
    // of day 6 holds 5 * 30 + 10 = 160.
    for (int day = 1; day <= 7; ++day) {
        clock.Set(2026, 12, day);
        for (int k = 0; k < 3; ++k) {   // three saves a day, one copy
            m.UpdateGold(10);
            ASSERT_TRUE(m.Save());
        }
    }
    // Newest first; the copies of the first two days have been dropped.
    EXPECT_EQ(SaveHistory::Dates(),
              (std::vector<std::string>{"2026-12-07", "2026-12-06", "2026-12-05", "2026-12-04", "2026-12-03"}));
    UserData copy;
    std::string date;
    ASSERT_TRUE(SaveHistory::LoadNewest(copy, &date));
    EXPECT_EQ(date, "2026-12-07");
    EXPECT_EQ(copy.totalGold, 190);   // the first save of that day
    // A damaged newest copy gives way to the one before it.
    Put(SaveHistory::Folder() + "2026-12-07.mavoki", "\xEF\xBB\xBFnot a copy");
    engine::LogCapture log;
    // The damaged copy is passed over and the call still succeeds, with the date telling which
    // copy was used.
    ASSERT_TRUE(SaveHistory::LoadNewest(copy, &date));
    EXPECT_EQ(date, "2026-12-06");
    EXPECT_EQ(copy.totalGold, 160);
}

TEST_F(SaveTransferTest, ADamagedSaveWaitsForTheChoiceAndRestoresTheNewestGoodCopy) {
    FixedClock clock("UTC");
    clock.Set(2026, 12, 24);
    UserDataManager::Instance().UpdateGold(500);
    ASSERT_TRUE(UserDataManager::Instance().Save());
    Restart();
    // The good copy dates from the 24th and the damage is met on the 25th, so a history copy of
    // the 25th could come only from the new record.
    clock.Set(2026, 12, 25);
    Put(SavePath(), "damaged");
    // Both copies have to be spoiled, or the load would restore the sound one and offer nothing.
    engine::Prefs::SetString(kName, "also damaged");
    engine::LogCapture log;
    UserDataManager& m = UserDataManager::Instance();
    EXPECT_EQ(m.TotalGold(), 0);
    EXPECT_TRUE(m.StartedOverDamaged());
    EXPECT_TRUE(m.RestorePending());
    // The new record's saves do not push the good copies out while the offer waits.
    m.UpdateGold(1);
    ASSERT_TRUE(m.Save());
    EXPECT_EQ(SaveHistory::Dates(), std::vector<std::string>{"2026-12-24"});
    std::string date;
    // Puts the copy in place of the new record, gives back its date and ends the waiting offer.
    ASSERT_TRUE(m.RestoreFromHistory(&date));
    EXPECT_EQ(date, "2026-12-24");
    EXPECT_EQ(m.TotalGold(), 500);
    EXPECT_FALSE(m.RestorePending());
    EXPECT_TRUE(log.Has(engine::LogType::Log, "the save record is restored from the history copy of 2026-12-24"));
    Restart();
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 500);
    EXPECT_FALSE(UserDataManager::Instance().RestorePending());
}

TEST_F(SaveTransferTest, AnUnreadableSaveIsNeitherOfferedBackNorWrittenOverByAnImport) {
    PlayALot();
    ASSERT_TRUE(SaveTransfer::Export(ExportPath()).ok);
    // Ends the running manager first, so it cannot write to the save path once the folder stands
    // there.
    Restart();
    std::filesystem::remove(SavePath());
    std::filesystem::create_directories(SavePath());   // there, but no file one can read
    // Leaves no second copy to load from, which is what turns saving off.
    engine::Prefs::SetString(kName, "");
    UserDataManager& m = UserDataManager::Instance();
    EXPECT_TRUE(m.SavingOff());
    // The save may be whole but out of reach, so no older copy is offered in its place.
    EXPECT_FALSE(m.RestorePending());
    SaveTransfer::Result r = SaveTransfer::Import(ExportPath());
    EXPECT_FALSE(r.ok);
    // The exported file is sound; the import fails because the record cannot be stored, and the
    // tip has to say so.
    EXPECT_EQ(r.tip, SaveTransfer::WriteFailedTip);
    EXPECT_TRUE(std::filesystem::is_directory(SavePath()));
}
