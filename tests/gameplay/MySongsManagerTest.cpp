/*
 * Follows a player's own MP3 through naming, charting, listing, playing, removal and transfer in a
 * save. The first tests call the naming and charting functions directly; the later ones start the
 * whole program headless on a fresh temporary data folder, several times over, so that files on
 * disk carry the state from one start to the next. Results are read from singletons and captured
 * log lines, and from the data folder once a host has shut down.
 */
#include "gameplay/MySongsManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/GameHost.h"
#include "app/PlayFlag.h"
#include "data/SongConfigScriptObject.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/web/TestServers.h"
#include "gameplay/GameCtrl.h"
#include "services/ConfigData.h"
#include "support/TestHost.h"

namespace fs = std::filesystem;
using engine::LogType;

namespace {

// Both slash styles end the folder part and the extension goes in either case. Control characters,
// quotes, commas and broken UTF-8 bytes are dropped, and a name left blank gets a default. The
// limit is 40 characters, not bytes: the last case has 43 three-byte characters and keeps 40 whole
// ones.
TEST(MySongs, SongNamesComeFromTheFileNameAlone) {
    struct Case {
        std::string file, name;
    };
    std::vector<Case> cases{
        {"/home/p/Music/My Song.mp3", "My Song"},
        {"C:\\Users\\p\\夜曲.MP3", "夜曲"},
        {"../../etc/passwd", "passwd"},
        {"a\x01\x1b[31mb,\"c\".mp3", "a[31mbc"},
        {"broken\xff\xfe utf8.mp3", "broken utf8"},
        {"   .mp3", "我的歌曲"},
        {std::string(60, 'x') + ".mp3", std::string(40, 'x')},
        {"一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三.mp3",
         "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十"},
    };
    for (const auto& c : cases) EXPECT_EQ(mysongs::SongName(c.file), c.name) << c.file;
}

// The bytes decide, not the extension. A refused file gives a tip and an empty chart, and sound
// that decodes can still be refused for being silent or having no beat.
TEST(MySongs, FilesThatAreNoSongGetATip) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* tip;
    };
    std::vector<Case> cases{
        {"text named .mp3", "just some words, no sound at all\n", mysongs::TipNotMp3},
        {"a WAV named .mp3", testweb::ReadFixture("click.wav"), mysongs::TipNotMp3},
        {"silence", testweb::ReadFixture("silence_2s.mp3"), mysongs::TipSilent},
        {"one tone, no beat", testweb::ReadFixture("tone_stereo_44k.mp3"), mysongs::TipNoBeat},
    };
    for (const auto& c : cases) {
        auto out = mysongs::ChartImportedSong(c.bytes, 1);
        EXPECT_EQ(out.tip, c.tip) << c.what;
        EXPECT_TRUE(out.chart.empty()) << c.what;
    }
}

// The program as the player starts it, on one data folder across starts: `frames` headless
// frames, importing `importFile` and playing it with the bot when asked.
class MySongsGame {
public:
    // `play`: -1 plays nothing, PlayFlag::Imported the imported song, or a song id.
    MySongsGame(const std::string& dataDir, const std::string& importFile, int frames, int play) {
        HostOptions o;
        o.headless = true;
        o.dataDir = dataDir;
        o.assetsDir = TestHost::BuildDir() + "/assets";
        o.importFile = importFile;
        o.frames = frames;
        // With -1 both playSong and autoplay keep their defaults, so the program just runs its
        // frames.
        if (play != -1) {
            o.playSong = play;
            o.autoplay = true;
        }
        std::string error;
        // The constructor does the whole run, but the host stays up until the destructor, so a
        // test can query the singletons in between. A test must check `started` itself, because a
        // failed start only records a failure here.
        started = host.Start(o, &error);
        EXPECT_TRUE(started) << error;
        engine::Log::SetConsoleEnabled(false);
        if (started) {
            EXPECT_EQ(host.Run(), 0);
        }
    }
    ~MySongsGame() { host.Shutdown(); }
    GameHost host;
    bool started = false;
};

std::string FreshDir(const char* what) {
    // The random suffix keeps test processes running at the same time out of each other's folders.
    auto dir = fs::temp_directory_path() / (std::string("velmora-") + what + "-" + std::to_string(std::random_device()()));
    fs::create_directories(dir);
    return dir.string();
}

std::vector<std::string> FilesUnder(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception; the test of refused files relies on that.
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), dir).string());
    // Directory order is unspecified, so sorting is what makes comparison with a fixed list
    // possible.
    std::sort(files.begin(), files.end());
    return files;
}

// Three starts share one data folder: the first imports and plays the song, the second plays it by
// id, and the third meets the same file again and then removes the song. Each start sits in its
// own block so that its host is shut down before the next one opens the folder.
TEST(MySongs, AnImportedSongIsChartedOnceListedAfterARestartAndRemovable) {
    const std::string dir = FreshDir("mysongs");
    const std::string mp3 = dir + "/Ode to Joy (mine).mp3";
    auto song = engine::ReadFile(TestHost::BuildDir() + "/assets/StreamingAssets/Song/1045.mp3");
    ASSERT_TRUE(song);
    ASSERT_TRUE(testweb::WriteFile(mp3, *song));
    const std::string data = dir + "/data";
    {
        // Declared before the game so that it is already capturing during start-up, which happens
        // in the game's constructor.
        engine::LogCapture log;
        // 6750 frames, enough for the bot to reach the "run end" line searched for below.
        MySongsGame game(data, mp3, 90 * 75, PlayFlag::Imported);
        ASSERT_TRUE(game.started);
        EXPECT_EQ(MySongsManager::Instance().LastImported(), mysongs::FirstId);
        bool imported = false, played = false;
        for (const auto& line : log.Texts(LogType::Log)) {
            // rfind with position 0 tests for a prefix. Only the stable parts of the line are
            // matched, as the measured tempo may vary slightly.
            imported |= line.rfind("import: Ode to Joy (mine) as song 900001, ", 0) == 0 && line.find(" BPM") != std::string::npos;
            played |= line.rfind("run end: song 900001, ", 0) == 0 && line.find(", miss 0,") != std::string::npos;
        }
        EXPECT_TRUE(imported) << log.Dump();
        EXPECT_TRUE(played) << log.Dump();
        const SongConfigure* record = ConfigData::Instance().GetSongConfigByID(mysongs::FirstId);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->songName, "Ode to Joy (mine)");
        EXPECT_EQ(record->lockType, 0);   // the player's own: free
        auto* chart = SongConfigScriptObject::Instance().GetSongConfigArr(mysongs::FirstId);
        ASSERT_NE(chart, nullptr);
        EXPECT_GT(chart->size(), 50u);
        // `bpm` holds seconds per beat, so 0.5 means 120 beats a minute; detection may be off by
        // one per cent.
        EXPECT_NEAR(60.0 / chart->front().bpm, 120.0, 1.2);
    }
    // Read after the game's block has closed, so this is what shutdown left on disk.
    EXPECT_EQ(FilesUnder(data + "/MySongs"), (std::vector<std::string>{"900001.csv", "songs.json"}));
    EXPECT_TRUE(engine::FileExists(data + "/Song/900001.mp3"));
    {
        // A start without --import plays it by its id, as any song.
        engine::LogCapture log;
        MySongsGame game(data, "", 600, mysongs::FirstId);
        EXPECT_FALSE(log.HasPrefix(LogType::Error, "the song id is not exist")) << log.Dump();
        // 600 frames are too few to finish the song, so a run that really began is still going.
        EXPECT_EQ(GameCtrl::Instance().GameState, GameState::GameRunning);
    }
    {
        // The next start lists it; the same file again is the song it already is, not charted twice.
        engine::LogCapture log;
        MySongsGame game(data, mp3, 60, -1);
        EXPECT_TRUE(log.Has(LogType::Log, "my songs: 1 listed")) << log.Dump();
        EXPECT_TRUE(log.Has(LogType::Log, "import: Ode to Joy (mine) is already song 900001")) << log.Dump();
        EXPECT_FALSE(log.HasPrefix(LogType::Log, "import: Ode to Joy (mine) as song"));
        EXPECT_NE(ConfigData::Instance().GetSongConfigByID(mysongs::FirstId), nullptr);
        // The second call finds nothing left to remove and must say so rather than succeed again.
        EXPECT_TRUE(MySongsManager::Instance().Remove(mysongs::FirstId));
        EXPECT_FALSE(MySongsManager::Instance().Remove(mysongs::FirstId));
        EXPECT_EQ(ConfigData::Instance().songConfigureDic.count(mysongs::FirstId), 0u);
    }
    // An absent songs.json passes too, since value_or turns it into an empty string; what matters
    // is that the id is gone.
    EXPECT_EQ(engine::ReadFile(data + "/MySongs/songs.json").value_or("").find("900001"), std::string::npos);
    EXPECT_FALSE(engine::FileExists(data + "/Song/900001.mp3"));
    EXPECT_FALSE(engine::FileExists(data + "/MySongs/900001.csv"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(MySongs, AFileThatIsNoSongStoresNothing) {
    const std::string dir = FreshDir("mysongs-bad");
    const std::string data = dir + "/data";
    ASSERT_TRUE(testweb::WriteFile(dir + "/notes.mp3", "shopping list: milk, eggs\n"));
    ASSERT_TRUE(testweb::WriteFile(dir + "/song.wav", testweb::ReadFixture("click.wav")));
    // The data folder is shared by all three cases, so anything one of them stored would show in
    // the checks after the loop. The last file is never written, which covers a path that cannot
    // be read.
    for (const char* file : {"notes.mp3", "song.wav", "missing.mp3"}) {
        SCOPED_TRACE(file);
        engine::LogCapture log;
        // --play imported then has nothing to play and the game goes on.
        MySongsGame game(data, dir + "/" + file, 120, PlayFlag::Imported);
        EXPECT_TRUE(MySongsManager::Instance().LastFailed());
        EXPECT_TRUE(log.HasPrefix(LogType::Error, "import failed: ")) << log.Dump();
        EXPECT_TRUE(MySongsManager::Instance().Songs().empty());
        EXPECT_FALSE(log.HasPrefix(LogType::Log, "run end:"));
    }
    EXPECT_FALSE(fs::exists(data + "/MySongs"));
    EXPECT_TRUE(FilesUnder(data + "/Song").empty());
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace

TEST(MySongs, ACarriedSaveTakesThePlayersSongsChartsAlongButNotTheirMp3s) {
    const std::string dir = FreshDir("mysongs-carried");
    const std::string data = dir + "/data", file = dir + "/velmora-save.json";
    auto chart = engine::ReadFile(std::string(VELMORA_SOURCE_DIR) + "/content/charts/1045.csv");
    auto mp3 = engine::ReadFile(TestHost::BuildDir() + "/assets/StreamingAssets/Song/1045.mp3");
    ASSERT_TRUE(chart && mp3);
    fs::create_directories(data + "/MySongs");
    fs::create_directories(data + "/Song");
    ASSERT_TRUE(testweb::WriteFile(data + "/MySongs/900001.csv", *chart));
    ASSERT_TRUE(testweb::WriteFile(data + "/Song/900001.mp3", *mp3));
    // A hand-written listing stands for an earlier import, so no charting is needed here.
    ASSERT_TRUE(testweb::WriteFile(data + "/MySongs/songs.json",
                                   R"({"songs": [{"id": 900001, "name": "mine", "bpm": 120.0, "tiles": 113,
                                       "seconds": 60.5, "hash": "0123456789abcdef"}]})"));
    // One full program start that either writes the save file or reads it back, returning the
    // program's exit status. The host is shut down before returning, so the caller can inspect or
    // delete files in the data folder.
    auto transfer = [&](bool out) {
        HostOptions o;
        o.headless = true;
        o.dataDir = data;
        o.assetsDir = TestHost::BuildDir() + "/assets";
        (out ? o.exportSave : o.importSave) = file;
        GameHost host;
        std::string error;
        EXPECT_TRUE(host.Start(o, &error)) << error;
        int status = host.Run();
        host.Shutdown();
        return status;
    };
    ASSERT_EQ(transfer(true), 0);
    // The opening brace after the bracket shows that the list holds an entry; an empty list would
    // not match.
    EXPECT_NE(engine::ReadFile(file).value_or("").find("\"importedSongs\": [\n    {"), std::string::npos);

    // Back on a device that lost the player's songs: the chart returns and the song is listed
    // where its MP3 is; without its MP3 it waits for the file.
    fs::remove_all(data + "/MySongs");
    // Only the MySongs folder was deleted. The MP3 is still under Song, so the song can be listed
    // again at once.
    ASSERT_EQ(transfer(false), 0);
    EXPECT_EQ(engine::ReadFile(data + "/MySongs/900001.csv"), chart);
    EXPECT_NE(engine::ReadFile(data + "/MySongs/songs.json").value_or("").find("900001"), std::string::npos);
    fs::remove_all(data + "/MySongs");
    fs::remove(data + "/Song/900001.mp3");
    ASSERT_EQ(transfer(false), 0);
    EXPECT_EQ(engine::ReadFile(data + "/MySongs/900001.csv"), chart);
    // With the MP3 gone as well, the record is parked under carried and no songs.json appears, so
    // the song is not listed without its sound.
    EXPECT_TRUE(engine::FileExists(data + "/MySongs/carried/900001.json"));
    EXPECT_FALSE(engine::FileExists(data + "/MySongs/songs.json"));
    std::error_code ec;
    fs::remove_all(dir, ec);
}
