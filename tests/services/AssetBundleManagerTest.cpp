/*
 * Exercises AssetBundleManager's downloads against two local servers: one serves songs and is
 * shared by the suite, the other is made anew for each test and answers with chosen sizes,
 * statuses, stalls and drops. Transfers move on as the host steps, so a test starts a request,
 * waits until a callback changes a captured variable, then checks callbacks, request counts and
 * files. For a song that is not shipped, the device copy is tried first and the server second, and
 * what arrives must play and last as long as its chart needs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/MessageManager.h"
#include "core/Settings.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "data/SongConfigScriptObject.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"
#include "services/AssetBundleManager.h"
#include "services/ConfigData.h"
#include "services/ServiceTestSupport.h"

using engine::WebRequest;
using testweb::FaultServer;
using testweb::SongServer;
using testweb::TempDir;

namespace {

constexpr int kServerSong = 1003;   // not shipped: comes from the song server
// The song server outlives each test, so a body added for an id stays. This id is given a body
// that is no song, while 1006 is never added and therefore answers 404.
constexpr int kOtherServerSong = 1004;
constexpr int kThirdServerSong = 1006;

class AssetBundleManagerTest : public ::testing::Test {
protected:
    // The server starts once for the suite. A failed start is kept as text, because each test's
    // SetUp has to report it. As the server is shared, its request counts add up across tests,
    // which is why tests take a count beforehand and compare with that.
    static void SetUpTestSuite() {
        server = new SongServer();
        if (!server->Start(&startError)) return;
        server->AddSong(kServerSong, testweb::ReadFixture("tone_stereo_44k.mp3"));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(startError.empty()) << startError;
        ASSERT_TRUE(faults.Start());
        // The host comes after the song server, whose address and certificate file go into the
        // settings it starts with.
        host = std::make_unique<TestHost>(
            TestHost::Options{true, 1080, 1920, svctest::WriteSongServerSettings(dir, server->baseUrl(), server->caFile())});
        // The tables arrive within the first frames; song lookups need the song table.
        ASSERT_TRUE(svctest::StepUntil(*host, [] { return ConfigData::Instance().Loaded(); }));
        // The test tones are short, and a song shorter than its chart is refused. These three
        // charts are therefore cut to fit, which can only happen once the tables are loaded.
        svctest::FitChartsToTestTones({kServerSong, kOtherServerSong, kThirdServerSong});
        // Collects the tips sent to the player, so that a test can show the service sent none.
        MessageManager::AddListener<std::string>(
            "OnHandleTipMessage", MessageManager::CallBack<std::string>([this](std::string s) { tips.push_back(s); }));
    }
    void TearDown() override {
        // The limit is static and one test lowers it to a second, so it is put back for the tests
        // that follow.
        AssetBundleLoadOperation::timeoutSeconds = 90;
        SongConfigScriptObject::Destroy();   // the authored charts again for later tests
        // Ended here rather than by the destructor, which would destroy tips, the listener's
        // target, before the host.
        host.reset();
    }
    // Steps the host until done holds or the seconds run out, and returns whether it held. Callers
    // assert the result, or a timeout would go unnoticed.
    bool Wait(const std::function<bool()>& done, double seconds = 15) { return svctest::StepUntil(*host, done, seconds); }
    AssetBundleManager& abm() { return AssetBundleManager::Instance(); }
    std::string DeviceFile(int id) { return AssetBundleManager::DeviceSongPath(id); }
    // Changes one field on a copy of the current settings, so the others, such as the certificate
    // file, stay as they were.
    void PointSongServerAt(const std::string& origin) {
        auto v = Settings::Get();
        v.songServer = origin;
        Settings::Set(v);
    }

    static SongServer* server;
    static std::string startError;
    TempDir dir;
    FaultServer faults;
    std::unique_ptr<TestHost> host;
    std::vector<std::string> tips;
};
SongServer* AssetBundleManagerTest::server = nullptr;
std::string AssetBundleManagerTest::startError;

TEST_F(AssetBundleManagerTest, ASecondRequestWhileTheFirstRunsSharesItsResultButNotItsOtherCallbacks) {
    struct Case {
        std::string path;
        bool ok;
    };
    // One address succeeds with 200000 bytes and the other fails with status 500, since sharing
    // has to be right both ways.
    for (const Case& c : {Case{"/bytes/200000", true}, Case{"/status/500", false}}) {
        SCOPED_TRACE(c.path);
        std::string url = faults.url(c.path);
        int firstDone = 0, firstFail = 0, secondDone = 0, secondProgress = 0, secondFail = 0;
        DownObjectPtr first, second;
        abm().DownLoadAsset(url, WebRequest::Kind::Bytes, ObjectCallBack([&](DownObjectPtr o) { ++firstDone, first = o; }),
                            {}, StringCallBack([&](std::string) { ++firstFail; }));
        // Asked before the host steps, so the first request is still running and this one joins
        // it.
        abm().DownLoadAsset(url, WebRequest::Kind::Bytes, ObjectCallBack([&](DownObjectPtr o) { ++secondDone, second = o; }),
                            FloatCallBack([&](float) { ++secondProgress; }), StringCallBack([&](std::string) { ++secondFail; }));
        ASSERT_TRUE(Wait([&] { return firstDone + firstFail > 0; }));
        // A few more frames give a wrongly kept second callback time to show itself.
        host->Step(3);
        EXPECT_EQ(secondProgress, 0);
        EXPECT_EQ(secondFail, 0);
        if (c.ok) {
            EXPECT_EQ(firstDone, 1);
            EXPECT_EQ(secondDone, 1);
            ASSERT_TRUE(first);
            // Both callers get the same object, not two copies.
            EXPECT_EQ(first, second);
            EXPECT_EQ(first->bytes.size(), 200000u);
        } else {
            EXPECT_EQ(firstFail, 1);
            // When the shared request fails, the second caller hears nothing at all: neither its
            // done nor its fail callback runs.
            EXPECT_EQ(secondDone, 0);
            EXPECT_EQ(abm().assetDic.count(url), 0u) << "a failed address is not kept";
        }
    }
    // Four asks for two addresses make two requests.
    EXPECT_EQ(faults.requests(), 2) << "one request per address";
}

TEST_F(AssetBundleManagerTest, ALoadedAddressAnswersWithinTheCall) {
    std::string url = faults.url("/bytes/10");
    bool first = false;
    abm().DownLoadAsset(url, WebRequest::Kind::Bytes, ObjectCallBack([&](DownObjectPtr) { first = true; }));
    ASSERT_TRUE(Wait([&] { return first; }));
    // A finished request leaves the running list, while its result stays in the cache for the next
    // ask.
    EXPECT_TRUE(abm().httpList.empty());
    DownObjectPtr again;
    abm().DownLoadAsset(url, WebRequest::Kind::Bytes, ObjectCallBack([&](DownObjectPtr o) { again = o; }));
    // Checked with no step in between, so the answer must have come inside the call.
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes.size(), 10u);
    EXPECT_EQ(faults.requests(), 1);
}

TEST_F(AssetBundleManagerTest, ASongFromTheServerIsFetchedOnceThenServedFromTheDevice) {
    // A shipped song would never reach the server, and the counts below would mean nothing.
    ASSERT_FALSE(ConfigData::Instance().InLocal(kServerSong));
    std::string path = "/pianosong/" + std::to_string(kServerSong) + ".mp3";
    int before = server->RequestCount(path);
    std::shared_ptr<engine::AudioClip> clip;
    float lastProgress = -1;
    abm().DownLoadSong(kServerSong, AudioClipCallBack([&](std::shared_ptr<engine::AudioClip> c) { clip = c; }),
                       FloatCallBack([&](float p) { lastProgress = p; }));
    ASSERT_TRUE(Wait([&] { return clip != nullptr; }));
    EXPECT_TRUE(clip->loaded());
    EXPECT_GT(clip->length(), 0.5f);
    EXPECT_TRUE(engine::FileExists(DeviceFile(kServerSong)));
    EXPECT_EQ(lastProgress, 1.0f);
    EXPECT_EQ(server->RequestCount(path, before + 1), before + 1);

    // A clip freed by its user leaves an empty clip in the cache: it is read from the device again.
    clip->Destroy();
    std::shared_ptr<engine::AudioClip> reread;
    abm().DownLoadSong(kServerSong, AudioClipCallBack([&](std::shared_ptr<engine::AudioClip> c) { reread = c; }));
    ASSERT_TRUE(Wait([&] { return reread != nullptr; }));
    EXPECT_TRUE(reread->loaded());
    // The count stands where the first download left it, so neither the emptied clip nor the new
    // read caused a request.
    EXPECT_EQ(server->RequestCount(path), before + 1) << "the device copy is used, not the server";
}

TEST_F(AssetBundleManagerTest, ADamagedDeviceCopyIsReplacedOnceFromTheServer) {
    struct Case {
        int id;
        bool serverHasGoodSong;
    };
    // Makes the replacement as bad as the device copy, so the second case shows that the retry
    // ends.
    server->AddSong(kOtherServerSong, "<html>not a song</html>");
    for (const Case& c : {Case{kServerSong, true}, Case{kOtherServerSong, false}}) {
        SCOPED_TRACE(c.id);
        std::string path = "/pianosong/" + std::to_string(c.id) + ".mp3";
        int before = server->RequestCount(path);
        // Empties the manager, so the song is looked for on the device and the planted file is
        // met.
        abm().Dispose();
        ASSERT_TRUE(testweb::WriteFile(DeviceFile(c.id), "damaged bytes"));
        std::shared_ptr<engine::AudioClip> clip;
        std::vector<std::string> fails;
        abm().DownLoadSong(c.id, AudioClipCallBack([&](std::shared_ptr<engine::AudioClip> k) { clip = k; }), {},
                           StringCallBack([&](std::string e) { fails.push_back(e); }));
        ASSERT_TRUE(Wait([&] { return clip || !fails.empty(); }));
        host->Step(5);
        // One fetch is expected in both cases: a good replacement ends the search, and a bad one
        // ends it too, with an error.
        EXPECT_EQ(server->RequestCount(path, before + 1), before + 1) << "fetched once more, no endless retry";
        if (c.serverHasGoodSong) {
            ASSERT_TRUE(clip);
            EXPECT_TRUE(clip->loaded());
            EXPECT_TRUE(fails.empty());
        } else {
            EXPECT_FALSE(clip);
            ASSERT_EQ(fails.size(), 1u);
            EXPECT_NE(fails[0].find(std::to_string(c.id)), std::string::npos) << fails[0];
            EXPECT_FALSE(engine::FileExists(DeviceFile(c.id))) << "a file that is no song is not kept";
        }
    }
}

// A copy cut short, or one the game cannot read, is not kept: moved out of the way (a short one
// deleted) and fetched once more; a second bad copy is refused with the reason.
TEST_F(AssetBundleManagerTest, ACopyCutShortOrUnreadableIsFetchedOnceMore) {
    namespace fs = std::filesystem;
    // Not among the charts fitted in SetUp, so it keeps its full length and the two-second tone is
    // too short for it.
    constexpr int kSong = 1007;   // a full chart, of a song from the server
    // A missing file becomes an empty string, which the next line reports instead of comparing
    // against nothing.
    const std::string real = engine::ReadFile(TestHost::BuildDir() + "/server/songs/1007.mp3").value_or("");
    ASSERT_FALSE(real.empty());
    const std::string tone = testweb::ReadFixture("tone_stereo_44k.mp3");
    enum Copy { Short, Folder, TooLarge };
    struct Case {
        const char* what;
        Copy copy;
        bool serverGood;
    };
    const Case cases[] = {
        {"a device copy cut short", Short, true},
        {"a folder in place of the copy", Folder, true},
        {"a copy over the size limit", TooLarge, true},
        {"cut short, and the server's copy too", Short, false},
    };
    const std::string path = "/pianosong/" + std::to_string(kSong) + ".mp3";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        abm().Dispose();
        const std::string device = DeviceFile(kSong);
        // Clears the whole folder, because an earlier case may have left a .damaged file there
        // that would satisfy this case's check.
        fs::remove_all(fs::path(device).parent_path());
        fs::create_directories(fs::path(device).parent_path());
        // The tone is a readable song but too short for this chart, so in the last case the
        // server's copy fails for the same reason as the device's.
        server->AddSong(kSong, c.serverGood ? real : tone);
        if (c.copy == Folder) {
            // The inner folder makes the path a directory that is not empty, which a plain file
            // removal cannot clear.
            fs::create_directories(device + "/inside");
        } else {
            ASSERT_TRUE(testweb::WriteFile(device, tone));
            // Grows the file to one byte over the limit. It still begins with a good tone, so its
            // size is what rules it out.
            if (c.copy == TooLarge) fs::resize_file(device, engine::FileLimit::Song + 1);
        }
        int before = server->RequestCount(path);
        // A capture for each case, so a line logged by the one before cannot pass the check.
        engine::LogCapture log;
        std::shared_ptr<engine::AudioClip> clip;
        std::vector<std::string> fails;
        abm().DownLoadSong(kSong, AudioClipCallBack([&](std::shared_ptr<engine::AudioClip> k) { clip = k; }), {},
                           StringCallBack([&](std::string e) { fails.push_back(e); }));
        ASSERT_TRUE(Wait([&] { return clip || !fails.empty(); }, 30));
        host->Step(5);
        EXPECT_EQ(server->RequestCount(path, before + 1), before + 1) << "fetched once more, no endless retry";
        // A short copy can be read, so it is not set aside and this line is not expected for it.
        if (c.copy != Short) {
            EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, "the song file 1007 cannot be read, kept aside as " +
                                                                  device + ".damaged and fetched again: "))
                << log.Dump();
            EXPECT_TRUE(fs::exists(device + ".damaged"));
        }
        if (c.serverGood) {
            ASSERT_TRUE(clip) << (fails.empty() ? "" : fails[0]);
            // The tone plays 2.00 s, so more than 60 s proves that the clip came from the real
            // song.
            EXPECT_GT(clip->length(), 60.f);
            EXPECT_TRUE(fails.empty());
            // The replacement is stored under the same device path, byte for byte as the server
            // sent it.
            EXPECT_EQ(engine::ReadFile(device), real);
        } else {
            EXPECT_FALSE(clip);
            ASSERT_EQ(fails.size(), 1u);
            // Compares the beginning only, as rfind with position 0 matches nowhere else. The
            // seconds the chart needs follow and are left open.
            EXPECT_EQ(fails[0].rfind("the song 1007 is cut short: it plays 2.00 s, its chart needs ", 0), 0u) << fails[0];
            EXPECT_FALSE(fs::exists(device)) << "a copy cut short is not kept";
        }
    }
}

// A shipped song shorter than its chart is refused with an error naming its file.
TEST_F(AssetBundleManagerTest, AShippedSongShorterThanItsChartIsRefused) {
    ASSERT_TRUE(ConfigData::Instance().InLocal(1045));
    auto* chart = SongConfigScriptObject::Instance().GetSongConfigArr(1045);
    ASSERT_TRUE(chart && !chart->empty());
    // Moves the last entry to 600 s, beyond the end of the shipped file. The shared chart table is
    // changed in place, and TearDown drops it afterwards.
    chart->back().time = 600;
    engine::LogCapture log;
    std::vector<std::string> fails;
    bool played = false;
    abm().DownLoadSong(1045, AudioClipCallBack([&](std::shared_ptr<engine::AudioClip>) { played = true; }), {},
                       StringCallBack([&](std::string e) { fails.push_back(e); }));
    ASSERT_TRUE(Wait([&] { return played || !fails.empty(); }, 30));
    EXPECT_FALSE(played);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].rfind("the song 1045 is cut short: ", 0), 0u) << fails[0];
    EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, "the shipped song file is shorter than its chart: ")) << log.Dump();
    // The log names the file, whereas the caller's error names the song by its id.
    EXPECT_NE(log.Dump().find("/Song/1045.mp3"), std::string::npos) << log.Dump();
}

TEST_F(AssetBundleManagerTest, ASongFromTheServerThatDoesNotPlayIsNeverStoredNorFetchedTwice) {
    server->AddSong(kOtherServerSong, "<html>not a song</html>");
    std::string path = "/pianosong/" + std::to_string(kOtherServerSong) + ".mp3";
    int before = server->RequestCount(path);
    std::vector<std::string> fails;
    bool done = false;
    abm().DownLoadSong(kOtherServerSong, AudioClipCallBack([&](std::shared_ptr<engine::AudioClip>) { done = true; }), {},
                       StringCallBack([&](std::string e) { fails.push_back(e); }));
    // The condition is evaluated again as the host steps, so a file that appeared and vanished
    // during the wait would still fail the test.
    ASSERT_TRUE(Wait([&] {
        EXPECT_FALSE(engine::FileExists(DeviceFile(kOtherServerSong))) << "never stored, not even for a frame";
        return !fails.empty();
    }));
    host->Step(5);
    EXPECT_FALSE(done);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].rfind("the song 1004 does not play: ", 0), 0u) << fails[0];
    // With no device copy to blame, the bad answer is final: one request and no second try.
    EXPECT_EQ(server->RequestCount(path, before + 1), before + 1);
    // is_empty throws when the folder does not exist, so this also needs the download to have
    // created it.
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(DeviceFile(kOtherServerSong)).parent_path()))
        << "no temporary file is left either";
}

TEST_F(AssetBundleManagerTest, FailedSongDownloadsReachTheCallerOnly) {
    struct Case {
        std::string name, origin, expect;
    };
    // The stalled case ends only by timeout. The usual 90 seconds would outlast the 15 that Wait
    // allows.
    AssetBundleLoadOperation::timeoutSeconds = 1;
    int refused = testweb::FreeLoopbackPort();
    // The song path is added to the origin. For the stall it lands in the query, as in
    // /stall/100000?to=/pianosong/1006.mp3, so the server still sees the stall address. An empty
    // expect means the error's wording is left open, though it must not be empty.
    for (const Case& c : {Case{"missing", server->baseUrl(), "HTTP 404"},
                          Case{"stall", faults.url("/stall/100000?to="), ""},
                          Case{"refused", "https://127.0.0.1:" + std::to_string(refused), ""}}) {
        SCOPED_TRACE(c.name);
        PointSongServerAt(c.origin);
        tips.clear();
        std::vector<std::string> fails;
        bool done = false;
        abm().DownLoadSong(kThirdServerSong, AudioClipCallBack([&](std::shared_ptr<engine::AudioClip>) { done = true; }),
                           {}, StringCallBack([&](std::string e) { fails.push_back(e); }));
        ASSERT_TRUE(Wait([&] { return !fails.empty(); }));
        host->Step(2);
        EXPECT_FALSE(done);
        ASSERT_EQ(fails.size(), 1u);
        EXPECT_FALSE(fails[0].empty());
        if (!c.expect.empty()) {
            EXPECT_EQ(fails[0], c.expect);
        }
        EXPECT_TRUE(tips.empty()) << "the service opens no screen: the caller tells the player";
        EXPECT_FALSE(engine::FileExists(DeviceFile(kThirdServerSong)));
    }
}

TEST_F(AssetBundleManagerTest, DisposeDownRequestCallsNothingAndALaterRequestStartsAfresh) {
    std::string url = faults.url("/stall/100000");
    int calls = 0;
    auto count = ObjectCallBack([&](DownObjectPtr) { ++calls; });
    auto progress = FloatCallBack([&](float) {});
    abm().DownLoadAsset(url, WebRequest::Kind::Bytes, count, progress, StringCallBack([&](std::string) { ++calls; }));
    // The abort has to hit a running transfer, so the test waits until the server has seen the
    // request.
    ASSERT_TRUE(Wait([&] { return faults.requests() == 1; }));
    host->Step(3);
    abm().DisposeDownRequest();
    EXPECT_TRUE(abm().httpList.empty());
    // The unfinished entry must go as well, or the later ask for this address could join a request
    // that no longer runs.
    EXPECT_EQ(abm().assetDic.count(url), 0u);
    // Time for a late callback from the aborted request to arrive, if there were one.
    host->Step(10);
    EXPECT_EQ(calls, 0);

    abm().DownLoadAsset(url, WebRequest::Kind::Bytes, count, {}, StringCallBack([&](std::string) { ++calls; }));
    ASSERT_TRUE(Wait([&] { return faults.requests() == 2; })) << "a new request, not the aborted one";
    // This request stalls as well, so it is ended here instead of running on into TearDown.
    abm().DisposeDownRequest();
}

TEST_F(AssetBundleManagerTest, RemoteFilesLandInTempFileByTheirFileNameOnly) {
    struct Case {
        std::string url, expect;
    };
    std::string temp = engine::Application::persistentDataPath() + "/TempFile/";
    // Only the last part of the path counts, without query or fragment: notes.txt?v=1#x gives
    // notes.txt, and ../../etc/passwd gives passwd inside TempFile. An address ending in a slash
    // or in two dots has no file name and gives an empty path.
    for (const Case& c : {Case{"https://h/a/b/notes.txt?v=1#x", temp + "notes.txt"},
                          Case{"https://h/../../etc/passwd", temp + "passwd"}, Case{"https://h/dir/", ""},
                          Case{"https://h/..", ""}, Case{"", ""}})
        EXPECT_EQ(AssetBundleManager::RemoteFilePath(c.url), c.expect) << c.url;

    bool done = false;
    abm().DownLoadRemoteFile(faults.url("/bytes/321"), CallBack([&] { done = true; }));
    ASSERT_TRUE(Wait([&] { return done; }));
    // The address ends in /bytes/321, so the file is called 321.
    auto bytes = engine::ReadFile(temp + "321");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 321u);

    // A download that breaks leaves the earlier file as it was.
    std::string failed;
    // This address also ends in 321 and so aims at the file just written, which is what puts that
    // file at risk.
    abm().DownLoadRemoteFile(faults.url("/drop/321"), {}, {}, StringCallBack([&](std::string e) { failed = e; }));
    ASSERT_TRUE(Wait([&] { return !failed.empty(); }));
    EXPECT_EQ(engine::ReadFile(temp + "321")->size(), 321u);
}

TEST_F(AssetBundleManagerTest, UseCountsStartAtZero) {
    EXPECT_EQ(abm().IncreaseAsset("ui"), 1);
    EXPECT_EQ(abm().IncreaseAsset("ui"), 2);
    EXPECT_EQ(abm().DecreaseAsset("ui"), 1);
    // A name never counted goes from zero to -1: the count is not held at zero.
    EXPECT_EQ(abm().DecreaseAsset("other"), -1);
}

}  // namespace
