#include "engine/AsyncWork.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/Time.h"
#include "engine/web/TestServers.h"
#include "engine/web/Web.h"
#include "engine/web/WebRequest.h"

using engine::AsyncWork;
using engine::Time;
using engine::Web;
using engine::WebRequest;

namespace {
class AsyncWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(faults.Start());
        AsyncWork::SetLockstep(true);
    }
    void TearDown() override {
        Web::Shutdown();
        AsyncWork::SetLockstep(false);
        Time::Reset();
    }
    testweb::FaultServer faults;
    testweb::TempDir dir;
};
}  // namespace

// Headless lockstep: whatever the threads do, an answer lands on the frame after the one that
// asked, and answers come in the order they were asked for.
TEST_F(AsyncWorkTest, AnswersLandOnTheNextFrameInTheOrderAsked) {
    ASSERT_TRUE(testweb::WriteFile(dir.path() + "/small.txt", "ok"));
    Time::frameCount = 10;
    std::vector<int> heard;
    // A transfer takes longer than the small file read asked for after it (another thread, too).
    auto slow = WebRequest::Get(faults.url("/bytes/300000"));
    auto fast = WebRequest::Get("file://" + dir.path() + "/small.txt", WebRequest::Kind::Text);
    slow->onDone = [&](WebRequest&) { heard.push_back(0); };
    fast->onDone = [&](WebRequest&) { heard.push_back(1); };
    slow->Send();
    fast->Send();
    ASSERT_TRUE(AsyncWork::WaitForAnswers(30));
    Web::Pump();
    EXPECT_TRUE(heard.empty()) << "answered on the frame that asked";
    EXPECT_EQ(slow->progress(), 0.f);

    Time::frameCount = 11;
    Web::Pump();
    EXPECT_EQ(heard, (std::vector<int>{0, 1}));
    EXPECT_FALSE(slow->failed()) << slow->error();
    EXPECT_EQ(slow->bytes().size(), 300000u);
    EXPECT_EQ(fast->text(), "ok");
}
