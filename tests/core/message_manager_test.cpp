/*
 * Drives the static message bus with handlers of several signatures and checks what they received
 * and what was logged. A name takes the signature of its first listener; later listeners and
 * broadcasts have to match it, and a mismatch is logged and dropped, not thrown. Because the bus
 * outlives a test, the fixture empties it after each one.
 */
#include <gtest/gtest.h>

#include "core/MessageManager.h"
#include "engine/Log.h"

using engine::LogCapture;
using engine::LogType;

namespace {
// One handler per payload shape, all writing to the same list as text, so a single comparison
// covers arrival and order. A float is stored in hundredths: 0.5 becomes "50".
struct Listener {
    std::vector<std::string> got;
    void OnText(std::string s) { got.push_back(s); }
    void OnFloat(float f) { got.push_back(std::to_string(int(f * 100))); }
    void OnNone() { got.push_back("none"); }
    void OnScore(int a, int b) { got.push_back(std::to_string(a) + "/" + std::to_string(b)); }
    void OnThree(int, int, int) { got.push_back("three"); }
};

class MessageBus : public ::testing::Test {
protected:
    // The listeners are registered by address and belong to the test, so no entry may survive into
    // the next one.
    void TearDown() override { MessageManager::ClearAllMessage(); }
    LogCapture log;
    Listener l;
};
}  // namespace

TEST_F(MessageBus, BroadcastsInRegistrationOrderBeforeReturning) {
    Listener second;
    MessageManager::AddListener("OnHandleTipMessage", &l, &Listener::OnText);
    MessageManager::AddListener("OnHandleTipMessage", &second, &Listener::OnText);
    MessageManager::AddListener("OnHandleTipMessage", &l, &Listener::OnText);   // twice runs twice
    // A string literal reaches handlers that take std::string, just as the explicit std::string in
    // the next test does.
    MessageManager::BroadMessage("OnHandleTipMessage", "金币不足");
    EXPECT_EQ(l.got, (std::vector<std::string>{"金币不足", "金币不足"}));
    EXPECT_EQ(second.got, (std::vector<std::string>{"金币不足"}));
    MessageManager::AddListener("OnHandleScore", &l, &Listener::OnScore);
    MessageManager::BroadMessage("OnHandleScore", 42, -1);
    EXPECT_EQ(l.got.back(), "42/-1");
    EXPECT_EQ(log.Count(LogType::Error), 0) << log.Dump();
}

TEST_F(MessageBus, MisuseLogsTheFixedTexts) {
    // Nobody listens.
    MessageManager::BroadMessage("OnHandleGoldMessage");
    EXPECT_TRUE(log.Has(LogType::Error, "the message name is not exist: " "OnHandleGoldMessage"));

    // A listener of another type is refused and the first ones stay.
    MessageManager::AddListener("OnHandleDownLoad", &l, &Listener::OnText);
    MessageManager::AddListener("OnHandleDownLoad", &l, &Listener::OnFloat);
    EXPECT_TRUE(log.Has(LogType::Error, "the messageName is exist: " "OnHandleDownLoad"));
    MessageManager::BroadMessage("OnHandleDownLoad", std::string("still text"));
    EXPECT_EQ(l.got, (std::vector<std::string>{"still text"}));

    // Payloads that do not match the listeners.
    MessageManager::BroadMessage("OnHandleDownLoad", 0.5f);
    MessageManager::BroadMessage("OnHandleDownLoad");
    // Two bad broadcasts, one with a float and one with nothing, log the same text twice, and the
    // list keeps its single entry.
    EXPECT_EQ(log.CountText("the call Back is null, the callBack type is not same: " "OnHandleDownLoad"), 2);
    EXPECT_EQ(l.got.size(), 1u);
}

TEST_F(MessageBus, RemovingTheLastListenerForgetsTheName) {
    MessageManager::AddListener("OnHandleBloodMessage", &l, &Listener::OnNone);
    MessageManager::RemoveListener("OnHandleBloodMessage", &l, &Listener::OnNone);
    MessageManager::BroadMessage("OnHandleBloodMessage");
    EXPECT_TRUE(log.Has(LogType::Error, "the message name is not exist: " "OnHandleBloodMessage"));
    EXPECT_TRUE(l.got.empty());
}

TEST_F(MessageBus, RemovingUnderAMissingNameLogsByArity) {
    MessageManager::RemoveListener("Gone0", &l, &Listener::OnNone);
    MessageManager::RemoveListener("Gone1", &l, &Listener::OnText);
    MessageManager::RemoveListener("Gone2", &l, &Listener::OnScore);
    MessageManager::RemoveListener("Gone3", &l, &Listener::OnThree);
    // The wording depends on the number of parameters: the text for two has no colon, and removing
    // a handler with three logs nothing, which is why Gone3 is absent. The comparison covers the
    // whole list, so an extra error fails too.
    EXPECT_EQ(log.Texts(LogType::Error),
              (std::vector<std::string>{"the message name is not exist: " "Gone0", "the message name is not exist: " "Gone1",
                                        "the message name is not exist " "Gone2"}));
}

TEST_F(MessageBus, AListenerAddedDuringABroadcastWaitsForTheNextOne) {
    Listener late;
    // Runs on both broadcasts and so adds the late listener twice. The second addition also waits,
    // which is why "b" arrives once and not twice.
    MessageManager::CallBack<std::string> adder([&](std::string) {
        MessageManager::AddListener("OnHandleTipMessage", &late, &Listener::OnText);
    });
    MessageManager::AddListener("OnHandleTipMessage", adder);
    MessageManager::BroadMessage("OnHandleTipMessage", "a");
    EXPECT_TRUE(late.got.empty());
    MessageManager::BroadMessage("OnHandleTipMessage", "b");
    EXPECT_EQ(late.got, (std::vector<std::string>{"b"}));
}
