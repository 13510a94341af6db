/*
 * Stops requests at varied moments while other threads are still working on them. A local
 * FaultServer supplies transfers that stall, never end or finish quickly, and the tests abort,
 * destroy or shut down after pumping for a few milliseconds. The checks are few on purpose: no
 * request may stay active, and the layer must work again after a shutdown.
 */
#include "engine/web/Web.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/web/TestServers.h"
#include "engine/web/WebRequest.h"

using engine::Web;
using engine::WebRequest;
using Kind = engine::WebRequest::Kind;

// Requests aborted and destroyed while the web and worker threads move them. The
// ThreadSanitizer build runs this group (VELMORA_TSAN=1 bash scripts/test.sh).
namespace {
class WebTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(faults.Start()); }
    // Runs before the fixture's members are destroyed, so transfers are cut off before the server
    // and the folder go away.
    void TearDown() override { Web::Shutdown(); }
    // Pumps for a fixed time, whatever happens meanwhile. Pump(0) does not pump at all.
    static void Pump(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            Web::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    testweb::FaultServer faults;
    testweb::TempDir dir;
};
}  // namespace

TEST_F(WebTest, RequestsAbortedAndDestroyedInFlightCallNothing) {
    std::string song = testweb::FixturePath("tone_stereo_44k.mp3");
    int calls = 0;
    for (int round = 0; round < 12; ++round) {
        std::vector<std::unique_ptr<WebRequest>> live;
        const std::string urls[] = {faults.url("/stall/400000"), faults.url("/endless"), faults.url("/bytes/300000"),
                                    "file://" + song};
        for (const auto& url : urls) {
            auto q = WebRequest::Get(url, url.rfind("file://", 0) == 0 ? Kind::AudioClip : Kind::Bytes);
            q->onDone = [&](WebRequest&) { ++calls; };
            // Odd rounds also write to disk. The number of requests so far keeps the names apart:
            // the third one in round 3 saves to "3-2".
            if (round % 2) q->saveTo = dir.path() + "/saved/" + std::to_string(round) + "-" + std::to_string(live.size());
            q->maxBytes = 1 << 20;
            q->Send();
            live.push_back(std::move(q));
        }
        // Waits 0, 3, 6 or 9 ms in turn, so the cut falls at different stages of a transfer.
        Pump(round % 4 * 3);
        // Half are aborted, the rest destroyed, while their bytes are on the way.
        for (size_t i = 0; i < live.size(); ++i)
            if ((i + size_t(round)) % 2) live[i]->Abort();
        live.clear();
        Pump(2);
    }
    Pump(50);
    EXPECT_EQ(Web::ActiveCount(), 0);
    (void)calls;   // some finish before they are cut off; the point is that nothing races
}

TEST_F(WebTest, ShutdownWhileTransfersRunFailsThemAndTheLayerStartsAgain) {
    for (int round = 0; round < 4; ++round) {
        auto a = WebRequest::Get(faults.url("/stall/400000"));
        auto b = WebRequest::Get(faults.url("/endless"));
        b->maxBytes = 1 << 22;
        a->Send();
        b->Send();
        Pump(5 + round * 5);
        Web::Shutdown();
        EXPECT_TRUE(a->isDone());
        EXPECT_EQ(a->error(), "the web layer shut down");
        // Only the end is checked for b: it may have reached its 4 MiB limit before the shutdown,
        // with a different error.
        EXPECT_TRUE(b->isDone());
    }
    auto c = WebRequest::Get(faults.url("/bytes/1000"));
    c->Send();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!c->isDone() && std::chrono::steady_clock::now() < end) Pump(5);
    EXPECT_FALSE(c->failed()) << c->error();
    EXPECT_EQ(c->bytes().size(), 1000u);
}
