/*
 * Exercises file reading, atomic writing, preferences recovery and JSON nesting limits against a
 * real temporary directory. The fixture makes a fresh directory for each test and removes it
 * afterwards, so a test may leave pipes, links and damaged files behind. Expected error texts are
 * compared with what the engine reports. The last test needs no files and feeds one deeply nested
 * text to several readers in turn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "data/Cipher.h"
#include "data/SongConfigScriptObject.h"
#include "data/UserData.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Prefs.h"
#include "engine/SceneObject.h"
#include "engine/Template.h"
#include "engine/web/AssetBundle.h"
#include "ui/PanelConfigScriptObject.h"
#include "ui/PoolConfigScriptObject.h"

namespace fs = std::filesystem;

namespace {
class FileUtilTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array.
    void SetUp() override {
        char pattern[] = "/tmp/velmora-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Preferences are process-wide, so they are closed before the directory under them goes;
        // the error_code form of remove_all keeps a failed cleanup from throwing.
        engine::Prefs::Close();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string dir_;
};

// Builds an object holding `levels` nested arrays: Deep(2) gives {"x": [[]]}. The brackets
// balance, so the text is valid JSON at any depth.
std::string Deep(int levels) { return "{\"x\": " + std::string(levels, '[') + std::string(levels, ']') + "}"; }
}  // namespace

TEST_F(FileUtilTest, OnlyRegularFilesWithinTheLimitAreReadWithoutBlocking) {
    Write(Path("ok.json"), "{}");
    ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", Path("endless"));
    fs::create_directory(Path("folder"));
    Write(Path("big"), std::string(2000, 'x'));
    // Opening a pipe with no writer would block and /dev/zero never ends, so both must be turned
    // away by file type, not by reading. The link is judged by its target.
    const std::pair<std::string, std::string> cases[] = {
        {"pipe", "is not a regular file"},
        {"endless", "is not a regular file"},
        {"folder", "is a folder, not a file"},
        {"big", "is larger than 1000 bytes"},
        {"missing", "No such file or directory"},
    };
    for (auto& [name, why] : cases) {
        std::string error;
        EXPECT_FALSE(engine::ReadFile(Path(name), 1000, &error)) << name;
        EXPECT_EQ(error, why) << name;
    }
    EXPECT_EQ(engine::ReadFile(Path("ok.json"), 1000), "{}");
}

TEST_F(FileUtilTest, WritesNeverFollowALinkPlantedBesideTheFileAndLeaveNoTemporaryFile) {
    std::string victim = Path("victim");
    Write(victim, "precious");
    std::string target = Path("prefs.json");
    // The old fixed temporary name, and a few guesses at new ones, point at the victim.
    fs::create_symlink(victim, target + ".tmp");
    fs::create_symlink(victim, target + ".tmp-000000");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(engine::AtomicWriteFile(target, "new " + std::to_string(i), nullptr, false));
    EXPECT_EQ(engine::ReadFile(victim), "precious");
    EXPECT_EQ(engine::ReadFile(target), "new 2");
    EXPECT_EQ(Names(), (std::vector<std::string>{"prefs.json", "prefs.json.tmp", "prefs.json.tmp-000000", "victim"}));
    // A write that fails leaves nothing behind either.
    engine::FailWritesForTests(target);
    std::string error;
    EXPECT_FALSE(engine::AtomicWriteFile(target, "lost", &error, false));
    engine::FailWritesForTests("");
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(engine::ReadFile(target), "new 2");
    EXPECT_EQ(Names().size(), 4u);
}

TEST_F(FileUtilTest, APreferencesFileDamagedTwiceKeepsBothCopies) {
    Write(Path("prefs.json"), "{ first damage");
    engine::LogCapture log;
    engine::Prefs::Open(dir_);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "the preferences file is damaged, kept aside as " + Path("prefs.json.damaged") +
                                                    ": not a JSON object"))
        << log.Dump();
    engine::Prefs::SetInt("a", 1);
    // Valid JSON, but an array: the preferences need an object at the top, so this counts as
    // damage too. The second Open must pick a new name for it rather than overwrite the first
    // copy.
    Write(Path("prefs.json"), "[\"second damage\"]");
    engine::Prefs::Open(dir_);
    EXPECT_EQ(engine::ReadFile(Path("prefs.json.damaged")), "{ first damage");
    EXPECT_EQ(engine::ReadFile(Path("prefs.json.damaged-2")), "[\"second damage\"]");
    EXPECT_FALSE(engine::Prefs::HasKey("a"));
    EXPECT_TRUE(engine::Prefs::SetInt("b", 2));
}

TEST_F(FileUtilTest, APreferencesFileThatIsNoFileIsMovedAsideWithoutHanging) {
    // Each round puts a different obstacle at the same path: a pipe, a link to an endless device,
    // then a regular file nested too deep. The numbered copies pile up, so round 2 ends as
    // .damaged-3.
    for (int round = 0; round < 3; ++round) {
        fs::remove(Path("prefs.json"));   // what the previous round wrote
        if (round == 0) {
            ASSERT_EQ(mkfifo(Path("prefs.json").c_str(), 0600), 0);
        }
        if (round == 1) fs::create_symlink("/dev/zero", Path("prefs.json"));
        if (round == 2) Write(Path("prefs.json"), Deep(70000));
        engine::LogCapture log;
        engine::Prefs::Open(dir_);
        EXPECT_EQ(log.Count(engine::LogType::Error), 1) << log.Dump();
        EXPECT_TRUE(engine::Prefs::SetInt("k", round));
        // status follows links, so this also shows the path no longer leads to the device.
        EXPECT_EQ(fs::status(Path("prefs.json")).type(), fs::file_type::regular);
    }
    EXPECT_EQ(fs::status(Path("prefs.json.damaged")).type(), fs::file_type::fifo);
    // is_symlink looks at the link itself: it was moved, not followed.
    EXPECT_TRUE(fs::is_symlink(Path("prefs.json.damaged-2")));
    EXPECT_TRUE(fs::exists(Path("prefs.json.damaged-3")));
}

TEST_F(FileUtilTest, EveryReaderOfOutsideJsonRefusesDeepNesting) {
    std::string deep = Deep(70000);
    std::string error;
    UserData record;
    EXPECT_FALSE(FromJsonText(deep, record, &error));
    // The object is level 1 and its six opening bytes precede the arrays, so the 100th bracket is
    // byte 106 and level 101, the first beyond the limit.
    EXPECT_EQ(error, "nested deeper than 100 levels at byte 106");
    // Cleared before the next reader so text left by the one before cannot satisfy its check.
    error.clear();
    EXPECT_FALSE(engine::Template::Parse(deep, "Panel/Deep.json", &error));
    EXPECT_EQ(error, "Panel/Deep.json: not valid JSON: nested deeper than 100 levels at byte 106");
    error.clear();
    EXPECT_FALSE(PanelConfigScriptObject().Read(deep, &error));
    EXPECT_NE(error.find("nested deeper than 100 levels"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(PoolConfigScriptObject().Read(deep, &error));
    EXPECT_NE(error.find("nested deeper than 100 levels"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(SongConfigScriptObject::FromText(deep, &error));
    EXPECT_NE(error.find("nested deeper than 100 levels"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(engine::AssetBundleManifest::Parse(deep, &error));
    EXPECT_NE(error.find("nested deeper than 100 levels"), std::string::npos) << error;
}
