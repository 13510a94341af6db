/*
 * Checks what a caller of WebRequest sees for local files, for HTTPS downloads and for transfers
 * that break. Most cases build a Fetch, which sends at once, then call Run to pump until the
 * request is done and compare its result, error text and callback count. Three fixtures supply the
 * sources: a temporary folder, one SongServer shared by its suite, and a new FaultServer for each
 * test. Web is global to the process, so an extra CA set by one test stays until another call
 * replaces it.
 */
#include "engine/web/WebRequest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/web/AssetBundle.h"
#include "engine/web/TestServers.h"
#include "engine/web/Web.h"

using engine::Web;
using engine::WebRequest;
using Kind = engine::WebRequest::Kind;
using namespace testweb;

namespace {

// Sends and pumps until the request is done; counts onDone calls.
struct Fetch {
    std::unique_ptr<WebRequest> req;
    // Lets a test tell a callback that ran once from one that never ran or ran twice.
    int doneCalls = 0;
    Fetch(const std::string& url, Kind kind = Kind::Bytes, float timeout = 0, std::string saveTo = "",
          uint64_t maxBytes = 0) {
        req = WebRequest::Get(url, kind);
        req->timeout = timeout;
        req->saveTo = std::move(saveTo);
        req->maxBytes = maxBytes;
        // The callback holds the address of this Fetch, so the object must stay where it was
        // built. All options are set before Send.
        req->onDone = [this](WebRequest&) { ++doneCalls; };
        req->Send();
    }
    // True means only that the request ended within the time; whether it succeeded is for failed()
    // to say.
    bool Run(double seconds = 15) { return PumpUntil([&] { return req->isDone(); }, seconds); }
};

// ---- local files ----

class WebLocalTest : public ::testing::Test {
protected:
    TempDir dir;
};

TEST_F(WebLocalTest, PlainPathsAndFileAddressesReadTheSameFile) {
    std::string path = dir.path() + "/table.bytes";
    // The explicit length of 5 keeps the zero byte and what follows; built from the literal alone
    // the string would stop after "ab". This shows that bodies are not handled as C strings.
    ASSERT_TRUE(WriteFile(path, std::string("ab\0cd", 5)));
    for (std::string url : {path, "file://" + path}) {
        SCOPED_TRACE(url);
        Fetch f(url);
        ASSERT_TRUE(f.Run());
        EXPECT_FALSE(f.req->failed()) << f.req->error();
        // Local files have no HTTP status, yet a successful read reports 200, so callers can treat
        // both sources alike.
        EXPECT_EQ(f.req->responseCode(), 200);
        EXPECT_EQ(f.req->bytes(), std::string("ab\0cd", 5));
        EXPECT_EQ(f.req->progress(), 1.f);
        EXPECT_EQ(f.doneCalls, 1);
    }
    Fetch text("file://" + path, Kind::Text);
    ASSERT_TRUE(text.Run());
    EXPECT_EQ(text.req->text(), std::string_view("ab\0cd", 5));
}

TEST_F(WebLocalTest, AddressesThatCannotBeReadFailWithAReason) {
    // A missing file, a folder, an empty address and a scheme the layer does not handle. The exact
    // texts are compared, so rewording an error in the layer means changing it here too.
    struct Case {
        std::string url, error;
    } cases[] = {
        {dir.path() + "/missing.mp3", "cannot read file " + dir.path() + "/missing.mp3: No such file or directory"},
        {"file://" + dir.path(), "cannot read file " + dir.path() + ": is a folder, not a file"},
        {"", "empty address"},
        {"ftp://127.0.0.1/song.mp3", "unsupported address scheme"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        Fetch f(c.url);
        // Even an address that is wrong from the start must not finish inside Send, so callers
        // meet one order of events for all failures.
        EXPECT_FALSE(f.req->isDone()) << "results arrive through Pump only";
        ASSERT_TRUE(f.Run());
        EXPECT_TRUE(f.req->failed());
        EXPECT_EQ(f.req->error(), c.error);
        EXPECT_EQ(f.doneCalls, 1);
    }
}

TEST_F(WebLocalTest, AudioClipsDecodeOffTheMainThread) {
    Fetch f("file://" + FixturePath("tone_stereo_44k.mp3"), Kind::AudioClip);
    ASSERT_TRUE(f.Run());
    ASSERT_FALSE(f.req->failed()) << f.req->error();
    ASSERT_TRUE(f.req->audioClip());
    // The clip is named after the file, without folder or extension.
    EXPECT_EQ(f.req->audioClip()->name(), "tone_stereo_44k");
    // Two seconds, converted to the device's rate on the worker as well.
    EXPECT_EQ(f.req->audioClip()->frequency(), 48000);
    // Two seconds at 48000 per second make 96000. The count is per channel; a stereo clip counted
    // by single values would give 192000.
    EXPECT_EQ(f.req->audioClip()->samples(), 96000);
    EXPECT_TRUE(f.req->bytes().empty()) << "the encoded body is not kept beside the clip";
}

// Separates two kinds of trouble: failed() is about getting the bytes, contentError() about making
// sense of them. A caller that checks only failed() would go on with a null result.
TEST_F(WebLocalTest, ABodyThatIsNotTheKindAskedForGivesNoResultAndSaysWhy) {
    std::string path = dir.path() + "/1045.mp3";
    ASSERT_TRUE(WriteFile(path, std::string(4096, '\0')));
    for (Kind kind : {Kind::AudioClip, Kind::AssetBundle, Kind::Manifest}) {
        Fetch f("file://" + path, kind);
        ASSERT_TRUE(f.Run());
        EXPECT_FALSE(f.req->failed()) << "the file was read; only its content is wrong";
        EXPECT_EQ(f.req->responseCode(), 200);
        EXPECT_FALSE(f.req->audioClip());
        EXPECT_FALSE(f.req->assetBundle());
        EXPECT_FALSE(f.req->manifest());
        EXPECT_FALSE(f.req->contentError().empty());
    }
}

TEST_F(WebLocalTest, BundlesAndManifestsArriveParsed) {
    // One file serves both halves: a bundle named Android that holds a manifest in which ui
    // depends on common. Read as Manifest it gives the dependency table, read as AssetBundle the
    // bundle itself.
    std::string manifestPath = dir.path() + "/Android";
    ASSERT_TRUE(WriteFile(manifestPath,
                          engine::AssetBundle::Build("Android", {{"AssetBundleManifest",
                                                                  engine::AssetBundleManifest::Build(
                                                                      {{"ui", {"common"}}, {"common", {}}})}})));
    Fetch manifest(manifestPath, Kind::Manifest);
    ASSERT_TRUE(manifest.Run());
    ASSERT_TRUE(manifest.req->manifest()) << manifest.req->contentError();
    EXPECT_EQ(manifest.req->manifest()->GetAllDependencies("ui"), std::vector<std::string>{"common"});

    Fetch bundle(manifestPath, Kind::AssetBundle);
    ASSERT_TRUE(bundle.Run());
    ASSERT_TRUE(bundle.req->assetBundle());
    EXPECT_EQ(bundle.req->assetBundle()->name(), "Android");
}

TEST_F(WebLocalTest, AnAbortedRequestCallsNothing) {
    Fetch f("file://" + FixturePath("tone_stereo_44k.mp3"), Kind::AudioClip);
    // The constructor of Fetch has already sent the request, so work may be under way. Abort has
    // to settle the state at once, without a Pump.
    f.req->Abort();
    EXPECT_TRUE(f.req->isDone());
    EXPECT_TRUE(f.req->failed());
    EXPECT_EQ(f.req->error(), "aborted");
    // A condition that is never true makes this a plain 0.3 seconds of pumping, time for a late
    // result to show up if one were still to be delivered.
    PumpUntil([] { return false; }, 0.3);
    EXPECT_EQ(f.doneCalls, 0);
    EXPECT_FALSE(f.req->audioClip());
    EXPECT_EQ(Web::ActiveCount(), 0);
}

TEST_F(WebLocalTest, ACallbackMayDestroyItsRequestAndStartAnother) {
    std::string path = dir.path() + "/a.txt";
    ASSERT_TRUE(WriteFile(path, "first"));
    std::unique_ptr<WebRequest> first = WebRequest::Get(path), second;
    // The request is destroyed while its own callback runs, so the layer must not touch it after
    // the call. The body is read through r before the reset, as r dangles afterwards.
    first->onDone = [&](WebRequest& r) {
        EXPECT_EQ(r.text(), "first");
        first.reset();
        second = WebRequest::Get(path);
        second->Send();
    };
    first->Send();
    // `second` stays null until the callback has run, so the condition tests the pointer first.
    ASSERT_TRUE(PumpUntil([&] { return second && second->isDone(); }));
    EXPECT_FALSE(first);
    EXPECT_EQ(second->text(), "first");
}

TEST_F(WebLocalTest, ShutdownFailsRunningRequestsAndTheLayerStartsAgain) {
    auto stalled = WebRequest::Get("http://127.0.0.1:9/never");   // discard port: refused or silent
    stalled->Send();
    // No Pump came between Send and here, so the request cannot have finished any other way:
    // Shutdown itself must end it and set the error.
    Web::Shutdown();
    EXPECT_TRUE(stalled->isDone());
    EXPECT_EQ(stalled->error(), "the web layer shut down");
    // Nothing restarts the layer explicitly; sending a new request is enough.
    Fetch again("file://" + FixturePath("click.wav"));
    ASSERT_TRUE(again.Run());
    EXPECT_FALSE(again.req->failed());
}

TEST(WebExtraCA, AFileWithoutCertificatesIsRefusedAndLogged) {
    TempDir dir;
    // The capture has to exist before the call whose message it should catch.
    engine::LogCapture log;
    std::string path = dir.path() + "/ca.crt";
    WriteFile(path, "not a certificate");
    EXPECT_FALSE(Web::SetExtraCA(path));
    EXPECT_TRUE(log.Has(engine::LogType::Error, "web: cannot use the CA file " + path + ": no certificate in it"))
        << log.Dump();
    EXPECT_FALSE(Web::SetExtraCA(dir.path() + "/missing.crt"));
    // Clears the extra CA, which counts as success and not as a missing file.
    EXPECT_TRUE(Web::SetExtraCA(""));
}

// ---- the song server (nginx over HTTPS) ----

class WebSongServerTest : public ::testing::Test {
protected:
    // The server is started once for the suite, as certificates and nginx take time. A failure is
    // kept in startError, and SetUp then fails each test with the reason. Start puts a fixed
    // prefix before its messages, so an empty startError means success.
    static void SetUpTestSuite() {
        server = new SongServer();
        std::string error;
        if (!server->Start(&error)) {
            startError = error;
            return;
        }
        server->AddSong(1045, ReadFixture("tone_stereo_44k.mp3"));
    }
    static void TearDownTestSuite() {
        // Deleting the server stops it or removes its area, also when Start had failed.
        delete server;
        server = nullptr;
        Web::SetExtraCA("");
    }
    void SetUp() override {
        ASSERT_TRUE(startError.empty()) << startError;
        // Set again before each test because one case takes the CA away.
        ASSERT_TRUE(Web::SetExtraCA(server->caFile()));
    }
    static SongServer* server;
    static std::string startError;
};
SongServer* WebSongServerTest::server = nullptr;
std::string WebSongServerTest::startError;

TEST_F(WebSongServerTest, ASongDownloadsOverVerifiedHttps) {
    // Other cases of the suite fetch the same song: count this case's own.
    const int fetchedBefore = server->RequestCount("/pianosong/1045.mp3");
    // The first download is compared byte for byte, the second decoded into a clip.
    Fetch bytes(server->songUrl(1045));
    ASSERT_TRUE(bytes.Run());
    ASSERT_FALSE(bytes.req->failed()) << bytes.req->error();
    EXPECT_EQ(bytes.req->responseCode(), 200);
    EXPECT_EQ(bytes.req->bytes(), ReadFixture("tone_stereo_44k.mp3"));
    EXPECT_EQ(bytes.req->progress(), 1.f);
    EXPECT_EQ(bytes.doneCalls, 1);

    Fetch clip(server->songUrl(1045), Kind::AudioClip);
    ASSERT_TRUE(clip.Run());
    ASSERT_TRUE(clip.req->audioClip()) << clip.req->error() << clip.req->contentError();
    EXPECT_EQ(clip.req->audioClip()->name(), "1045");
    EXPECT_NEAR(clip.req->audioClip()->length(), 2.0, 1e-6);
    // The log may lag behind, so the call waits until both new lines are there. If 3 requests were
    // logged before, it waits for 5, and 5 - 3 gives the 2 expected.
    EXPECT_EQ(server->RequestCount("/pianosong/1045.mp3", fetchedBefore + 2) - fetchedBefore, 2);
}

TEST_F(WebSongServerTest, AStatusOtherThan200IsAFailure) {
    // No song 7777 was added, so the server answers 404. The body of that answer must not be
    // decoded as a clip.
    Fetch f(server->songUrl(7777), Kind::AudioClip);
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.req->failed());
    EXPECT_EQ(f.req->responseCode(), 404);
    EXPECT_EQ(f.req->error(), "HTTP 404");
    EXPECT_FALSE(f.req->audioClip());
    EXPECT_EQ(f.doneCalls, 1);
}

TEST_F(WebSongServerTest, WithoutTheLocalCATheCertificateIsRejected) {
    // Undoes what SetUp did, so the server's certificate leads to no known CA.
    Web::SetExtraCA("");
    Fetch f(server->songUrl(1045));
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.req->failed());
    EXPECT_NE(f.req->error().find("certificate"), std::string::npos) << f.req->error();
    EXPECT_TRUE(f.req->bytes().empty());
}

TEST_F(WebSongServerTest, ASavedDownloadIsInPlaceWhenTheRequestEnds) {
    TempDir dir;
    // The Song folder does not exist yet; saving has to create it.
    std::string device = dir.path() + "/Song/1045.mp3";
    Fetch save(server->songUrl(1045), Kind::Bytes, 0, device);
    ASSERT_TRUE(save.Run());
    ASSERT_FALSE(save.req->failed()) << save.req->error();
    std::ifstream in(device, std::ios::binary);
    std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(stored, ReadFixture("tone_stereo_44k.mp3"));
    // Saving to a file does not replace the body in memory; the caller gets both.
    EXPECT_EQ(save.req->bytes(), stored);
    EXPECT_FALSE(std::filesystem::exists(device + ".tmp"));

    // A file that cannot be written fails the request: here a folder stands in its place.
    std::filesystem::create_directories(dir.path() + "/Song/1046.mp3");
    Fetch blocked(server->songUrl(1045), Kind::Bytes, 0, dir.path() + "/Song/1046.mp3");
    ASSERT_TRUE(blocked.Run());
    EXPECT_TRUE(blocked.req->failed());
    // rfind with position 0 tests for a prefix. The rest of the message is the system's own reason
    // and is left open.
    EXPECT_EQ(blocked.req->error().rfind("cannot write " + dir.path() + "/Song/1046.mp3: ", 0), 0u)
        << blocked.req->error();
    EXPECT_EQ(blocked.doneCalls, 1);
}

// ---- faults nginx cannot make ----

class WebFaultTest : public ::testing::Test {
protected:
    // Each test gets its own server, so requests() starts from zero.
    void SetUp() override { ASSERT_TRUE(faults.Start()); }
    FaultServer faults;
};

TEST_F(WebFaultTest, BrokenTransfersFailWithTheNetworksReason) {
    struct Case {
        std::string url;
        float timeout;
        // Looked for as a part of the message. "onnect" leaves out the first letter so that both
        // "Connect" and "connect" match.
        std::string errorPart;
    } cases[] = {
        {faults.url("/drop/100000"), 0, "transfer closed"},
        {faults.url("/stall/100000"), 0.5f, "timed out"},
        {"http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/pianosong/1.mp3", 0, "onnect"},
        {faults.url("/status/503"), 0, "HTTP 503"},
    };
    TempDir dir;
    for (auto& c : cases) {
        SCOPED_TRACE(c.url);
        // All cases save to the same path, so a file left by one of them would also fail the ones
        // after it.
        Fetch f(c.url, Kind::AudioClip, c.timeout, dir.path() + "/Song/1.mp3");
        ASSERT_TRUE(f.Run());
        EXPECT_TRUE(f.req->failed());
        EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Song/1.mp3")) << "a broken download is never stored";
        EXPECT_NE(f.req->error().find(c.errorPart), std::string::npos) << f.req->error();
        EXPECT_FALSE(f.req->audioClip());
        EXPECT_EQ(f.doneCalls, 1);
    }
}

TEST_F(WebFaultTest, ProgressFollowsTheBodyAndAbortEndsTheTransfer) {
    Fetch f(faults.url("/stall/200000"));
    // The first half may arrive in several pieces on a busy machine: wait for all of it.
    ASSERT_TRUE(PumpUntil([&] { return f.req->downloadedBytes() >= 100000u; }));
    // 100000 of the announced 200000 bytes have arrived and the server sends no more, so the value
    // holds still at 0.5 while it is checked.
    EXPECT_FLOAT_EQ(f.req->progress(), 0.5f);
    EXPECT_EQ(f.req->downloadedBytes(), 100000u);
    EXPECT_FALSE(f.req->isDone());
    EXPECT_EQ(Web::ActiveCount(), 1);
    f.req->Abort();
    EXPECT_EQ(f.req->error(), "aborted");
    // The count drops within Abort itself, before any further Pump.
    EXPECT_EQ(Web::ActiveCount(), 0);
    PumpUntil([] { return false; }, 0.2);
    EXPECT_EQ(f.doneCalls, 0);
    // A request destroyed mid-transfer goes quietly too.
    auto gone = WebRequest::Get(faults.url("/stall/1000"));
    gone->Send();
    PumpUntil([] { return false; }, 0.1);
    // Destroyed without an Abort before it; the destructor alone has to withdraw the transfer.
    gone.reset();
    EXPECT_EQ(Web::ActiveCount(), 0);
}

TEST_F(WebFaultTest, RedirectsMayOnlyGoToHttps) {
    TempDir dir;
    std::string target = dir.path() + "/Song/1.mp3";
    // The target is a plain http address on this same server. Had the redirect been followed, a
    // second connection would have been counted there.
    Fetch f(faults.url("/redirect?to=" + faults.url("/bytes/10")), Kind::Bytes, 0, target);
    ASSERT_TRUE(f.Run());
    EXPECT_TRUE(f.req->failed());
    EXPECT_EQ(f.req->error(), "a redirect may only go to https");
    EXPECT_EQ(faults.requests(), 1) << "the plain address is never asked";
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/Song")) << "nothing is stored";
}

TEST_F(WebFaultTest, BodiesOverTheLimitFailAndLeaveNothingBehind) {
    struct Case {
        std::string path;
        uint64_t limit;
        // True where the announced length alone is over the limit: the request must then fail
        // before any of the body counts as downloaded. Without a length, up to `limit` bytes may
        // arrive first.
        bool beforeTheBody;
    } cases[] = {
        {"/declare/5000000000", 1 << 20, true},   // a 5 GB length is refused on the header
        {"/endless", 1 << 20, false},             // no length: stopped at the limit
        {"/bytes/2000", 1000, true},
    };
    TempDir dir;
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The 10 second timeout ends an endless body should the limit not stop it, and the test
        // then fails on the error text.
        Fetch f(faults.url(c.path), Kind::Bytes, 10, dir.path() + "/Song/1.mp3", c.limit);
        ASSERT_TRUE(f.Run());
        EXPECT_TRUE(f.req->failed());
        EXPECT_EQ(f.req->error(), "the response is larger than " + std::to_string(c.limit) + " bytes");
        EXPECT_LE(f.req->downloadedBytes(), c.beforeTheBody ? 0u : c.limit);
        EXPECT_TRUE(f.req->bytes().empty());
        // The folder may or may not have been created by the time the limit struck. Both are fine
        // as long as no file is in it.
        if (std::filesystem::exists(dir.path() + "/Song")) {
            EXPECT_TRUE(std::filesystem::is_empty(dir.path() + "/Song")) << "no temporary file is left";
        }
    }
    // Ties the limits used when the caller sets none to the shared constants for each kind of
    // file.
    EXPECT_EQ(WebRequest::DefaultLimit(Kind::AudioClip), engine::FileLimit::Song);
    EXPECT_EQ(WebRequest::DefaultLimit(Kind::AssetBundle), engine::FileLimit::Bundle);
    EXPECT_EQ(WebRequest::DefaultLimit(Kind::Text), engine::FileLimit::Config);
}

}  // namespace
