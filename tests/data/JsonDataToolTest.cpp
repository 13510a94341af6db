/*
 * Checks how the player's record survives crashes, failed writes, damage and unreadable storage.
 * The record is kept twice, as a file below json/ and as a preference under the same name, and
 * UserDataManager chooses between the two when it loads. A typical test saves a known amount of
 * gold, spoils one or both copies while no manager is alive, then asks for the gold again and
 * reads the log to see which path was taken. Restart stands for ending and starting the game, so
 * what a test expects afterwards must have come from storage.
 */
#include <gtest/gtest.h>

#include "data/Cipher.h"
#include "data/JsonDataTool.h"
#include "data/UserDataManager.h"
#include "DataFixture.h"
#include "engine/Log.h"

namespace {
// Both the file name and the preference key, so a change here moves both copies.
constexpr const char* kName = "corvanite.mavoki";

class SaveStorageTest : public DataFixture {
protected:
    std::string SavePath() const { return DataDir() + "/json/" + kName; }
    // Dropping the singletons makes the next Instance() load from storage. This comes before the
    // preferences are reopened, so that anything the manager writes on its way out goes to the old
    // session.
    void Restart() {
        SingletonRegistry::ResetAll();
        engine::Prefs::Open(DataDir());
    }
    // A stored text that decrypts but is no record.
    static std::string NotARecord() { return *Cipher::Encrypt(std::string_view("this is not json")); }
    // Saves a record with this much gold and forgets it.
    void SaveGold(int gold) {
        // UpdateGold adds to the total, so the difference is passed: going from 300 to 400 adds
        // 100. The result is right whatever record was loaded.
        UserDataManager::Instance().UpdateGold(gold - UserDataManager::Instance().TotalGold());
        Restart();
    }
};
}  // namespace

TEST_F(SaveStorageTest, ACrashBeforeTheRenameKeepsTheOldRecord) {
    SaveGold(300);
    // What a crash mid-write leaves: a torn temporary file beside the intact save.
    Put(SavePath() + ".tmp", "\xEF\xBB\xBFtorn");
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 300);
    // The next save has to succeed although the torn temporary file is still lying there.
    UserDataManager::Instance().UpdateGold(1);
    Restart();
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 301);
}

TEST_F(SaveStorageTest, AFailedFileWriteIsReportedAndTheNewerPreferenceCopyWinsAtTheNextStart) {
    SaveGold(300);
    // Kept to show below that the failed write left the file's bytes as they were and that the
    // later start changed them.
    auto before = engine::ReadFile(SavePath());
    engine::FailWritesForTests(SavePath());   // a full disk for the save file only
    engine::LogCapture log;
    UserDataManager::Instance().UpdateGold(5);
    EXPECT_FALSE(UserDataManager::Instance().Save());
    EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, "the save file could not be written: ")) << log.Dump();
    EXPECT_EQ(engine::ReadFile(SavePath()), before);
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 305);   // the game goes on in memory
    // The preference holds the encrypted text without the three leading bytes of the file, so it
    // can be decrypted as it is.
    auto pref = Cipher::Decrypt(engine::Prefs::GetString(kName));
    ASSERT_TRUE(pref);
    // The comma after the number keeps a longer one such as 3050 from matching.
    EXPECT_NE(pref->find("\"totalGold\": 305,"), std::string::npos);
    // The process ends before the disk recovers: the preference copy is the newer one.
    SingletonRegistry::ResetAll();   // its last write at exit fails too
    // Writing is allowed again only after the reset. Otherwise the manager's last write could
    // bring the file up to 305 and there would be nothing to restore.
    engine::FailWritesForTests("");
    engine::Prefs::Open(DataDir());
    engine::LogCapture next;
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 305);
    EXPECT_TRUE(next.Has(engine::LogType::Log,
                         "the preference copy of the save is newer than the file, restored from it corvanite.mavoki"))
        << next.Dump();
    // ... and the file is refreshed from it, so the next start agrees.
    EXPECT_NE(engine::ReadFile(SavePath()), before);
    Restart();
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 305);
}

TEST_F(SaveStorageTest, AnOlderPreferenceCopyIsRefreshedFromTheFile) {
    SaveGold(300);
    // Putting the text for 300 back after 400 was saved gives two sound copies that disagree, with
    // the file the newer one.
    std::string older = engine::Prefs::GetString(kName);
    SaveGold(400);
    engine::Prefs::SetString(kName, older);
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 400);
    auto file = engine::ReadFile(SavePath());
    ASSERT_TRUE(file);
    // The file is a three-byte UTF-8 mark followed by the same encrypted text as the preference,
    // hence the skip of 3.
    EXPECT_EQ(engine::Prefs::GetString(kName), file->substr(3));
}

TEST_F(SaveStorageTest, DamagedFileFallsBackToASoundPreferenceCopy) {
    SaveGold(300);
    // The mark and the encryption are in order here, so the damage shows only when the decrypted
    // text is parsed.
    Put(SavePath(), "\xEF\xBB\xBF" + NotARecord());
    engine::LogCapture log;
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 300);
    EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, "the save file is damaged, kept aside as " + SavePath() + ".damaged"))
        << log.Dump();
    // The bytes set aside must be exactly the damaged ones.
    EXPECT_EQ(engine::ReadFile(SavePath() + ".damaged"), "\xEF\xBB\xBF" + NotARecord());
    // The sound record is back in the file.
    Restart();
    engine::LogCapture quiet;
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 300);
    EXPECT_EQ(quiet.Count(engine::LogType::Error), 0) << quiet.Dump();
}

TEST_F(SaveStorageTest, BothCopiesDamagedKeepsBothAsideAndStartsANewRecord) {
    SaveGold(300);
    // The two copies fail at different stages: the file is not even Base64, while the preference
    // decrypts but holds no record.
    Put(SavePath(), "garbage that is not Base64");
    engine::Prefs::SetString(kName, NotARecord());
    engine::LogCapture log;
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 0);
    EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, "the save file is damaged, kept aside as ")) << log.Dump();
    EXPECT_TRUE(log.HasPrefix(engine::LogType::Error,
                              "the preference copy of the save is damaged, kept aside under corvanite.mavoki.damaged"));
    EXPECT_TRUE(log.Has(engine::LogType::Error, "no sound copy of the save is left, a new record is started corvanite.mavoki"));
    EXPECT_EQ(engine::ReadFile(SavePath() + ".damaged"), "garbage that is not Base64");
    EXPECT_EQ(engine::Prefs::GetString("corvanite.mavoki.damaged"), NotARecord());
    // The new record is stored; a second damage keeps the first one aside too.
    Restart();
    Put(SavePath(), "again");
    // An empty preference leaves nothing to fall back on, so the damaged file alone decides this
    // start.
    engine::Prefs::SetString(kName, "");
    // The value does not matter; the call makes the manager load and so meet the damage.
    UserDataManager::Instance().TotalGold();
    EXPECT_TRUE(std::filesystem::exists(SavePath() + ".damaged-2"));
    EXPECT_EQ(engine::ReadFile(SavePath() + ".damaged"), "garbage that is not Base64");
}

// A copy the game cannot read now is no damaged copy: it is neither kept aside nor written over,
// and with no other sound copy the session runs without saving.
TEST_F(SaveStorageTest, AnUnreadableCopyIsNeitherKeptAsideNorReplaced) {
    namespace fs = std::filesystem;
    // A folder in place of a file exists but cannot be read as one; a file over the size limit is
    // refused although its record is intact.
    enum Fault { FileIsAFolder, FileTooLarge, PrefsIsAFolder };
    struct Case {
        const char* what;
        Fault fault;
        bool otherCopy;   // the preference copy for a file fault, the file for a preferences fault
    };
    // Each fault is tried with and without a sound second copy.
    const Case cases[] = {
        {"save file a folder, preference copy sound", FileIsAFolder, true},
        {"save file too large, preference copy sound", FileTooLarge, true},
        {"save file a folder, no preference copy", FileIsAFolder, false},
        {"save file too large, no preference copy", FileTooLarge, false},
        {"preferences a folder, save file sound", PrefsIsAFolder, true},
        {"preferences a folder, no save file", PrefsIsAFolder, false},
    };
    const std::string prefs = DataDir() + "/prefs.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the last case left, including folders standing where files belong.
        fs::remove_all(DataDir());
        Restart();
        SaveGold(300);
        // Both stored texts are taken before the fault is made, so the mending step can put them
        // back unchanged.
        const std::string good = *engine::ReadFile(SavePath());
        const std::string goodPrefs = *engine::ReadFile(prefs);
        if (c.fault == PrefsIsAFolder) {
            fs::remove(prefs);
            fs::create_directories(prefs);
            if (!c.otherCopy) fs::remove(SavePath());
        } else {
            fs::remove(SavePath());
            if (c.fault == FileIsAFolder) {
                fs::create_directories(SavePath());
            } else {
                Put(SavePath(), good);
                // One byte above the limit, which is the smallest size that is too large.
                fs::resize_file(SavePath(), engine::FileLimit::Save + 1);
            }
            if (!c.otherCopy) engine::Prefs::DeleteKey(kName);
        }
        engine::LogCapture log;
        // SaveGold ended in a restart and no manager has been made since, so nothing can write
        // over the fault before this load.
        Restart();
        EXPECT_EQ(UserDataManager::Instance().TotalGold(), c.otherCopy ? 300 : 0) << log.Dump();
        // Saving is off exactly when no sound copy could be read, since a new record could then
        // replace one that is merely out of reach.
        EXPECT_EQ(UserDataManager::Instance().SavingOff(), !c.otherCopy);
        EXPECT_FALSE(fs::exists(SavePath() + ".damaged"));
        EXPECT_FALSE(fs::exists(prefs + ".damaged"));
        const std::string said = c.fault == PrefsIsAFolder
                                     ? "the preferences file could not be read, so it is not written this session: "
                                     : "the save file could not be read: " + SavePath() + ": ";
        EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, said)) << log.Dump();
        if (c.otherCopy) {
            EXPECT_FALSE(log.Has(engine::LogType::Error, "the save could not be read, so this session's progress is not saved: corvanite.mavoki"));
            // The game goes on saving into what it can write.
            UserDataManager::Instance().UpdateGold(1);
            // The result is not checked, as one of the two places may still be unwritable. What
            // counts is that 300 plus 1 is found after the restart.
            UserDataManager::Instance().Save();
            Restart();
            EXPECT_EQ(UserDataManager::Instance().TotalGold(), 301);
            continue;
        }
        EXPECT_TRUE(log.Has(engine::LogType::Error, "the save could not be read, so this session's progress is not saved: corvanite.mavoki"))
            << log.Dump();
        // The 7 changes the total in memory only; the final check for 300 shows that it reached
        // neither copy.
        UserDataManager::Instance().UpdateGold(7);
        EXPECT_FALSE(UserDataManager::Instance().Save());
        Restart();   // nor is anything written at exit
        // Mended: the stored record is all there.
        if (c.fault == PrefsIsAFolder) {
            EXPECT_TRUE(fs::is_directory(prefs));
            fs::remove(prefs);
            Put(prefs, goodPrefs);
        } else {
            // A new record would be an ordinary file of less than 4096 bytes. The folder fails the
            // first condition and the oversized file the second.
            EXPECT_FALSE(fs::is_regular_file(SavePath()) && fs::file_size(SavePath()) < 4096) << "not written over";
            EXPECT_FALSE(engine::Prefs::HasKey(kName));
            // Works for the folder and for the oversized file alike.
            fs::remove_all(SavePath());
            Put(SavePath(), good);
        }
        Restart();
        EXPECT_EQ(UserDataManager::Instance().TotalGold(), 300);
    }
}

TEST_F(SaveStorageTest, AMissingFileIsRestoredFromASoundPreferenceCopy) {
    SaveGold(300);
    std::filesystem::remove(SavePath());
    engine::LogCapture log;
    EXPECT_EQ(UserDataManager::Instance().TotalGold(), 300);
    // Logged as information, not as an error, because nothing was lost.
    EXPECT_TRUE(log.Has(engine::LogType::Log, "the save file is missing, restored from the preference copy corvanite.mavoki"));
    EXPECT_TRUE(std::filesystem::exists(SavePath()));
}

TEST_F(SaveStorageTest, FirstStartWritesANewRecordQuietly) {
    engine::LogCapture log;
    // Reading a value is enough to create and store the record. 1045 is the song a new record
    // starts with.
    EXPECT_EQ(UserDataManager::Instance().LastSongID(), 1045);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0) << log.Dump();
    EXPECT_TRUE(std::filesystem::exists(SavePath()));
    EXPECT_FALSE(engine::Prefs::GetString(kName).empty());
}
