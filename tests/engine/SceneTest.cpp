#include "engine/Scene.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/TestHost.h"

using namespace engine;

namespace {

// Counts its updates; on its first update runs `act` once (what a tile or an effect does when it
// goes back to its pool or finishes).
struct Ticker : ComponentOf<Ticker> {
    int updates = 0, lateUpdates = 0;
    std::function<void(Ticker&)> act;
    void Update() override {
        ++updates;
        if (act) std::exchange(act, nullptr)(*this);
    }
    void LateUpdate() override { ++lateUpdates; }
};

// Reads the tickers last in the late-update pass: a root that stays the last one.
struct Reader : ComponentOf<Reader> {
    std::function<void()> read;
    void Update() override { gameObject()->SetAsLastSibling(); }
    void LateUpdate() override { read(); }
};

TestHost::Options EmptyScene() {
    TestHost::Options o;
    o.startGame = false;
    return o;
}

// Containers B, A, C at the root in that order; A holds four tickers.
struct Field {
    SceneObject* b = SceneObject::Create("B");
    SceneObject* a = SceneObject::Create("A");
    SceneObject* c = SceneObject::Create("C");
    Ticker* t[4];
    Field() {
        for (int i = 0; i < 4; ++i) t[i] = SceneObject::Create("T" + std::to_string(i), a)->AddComponent<Ticker>();
    }
};

}  // namespace

TEST(SceneTest, AnObjectLeavingItsListMidUpdateMakesNoSiblingSkipOrRepeat) {
    struct Case {
        const char* name;
        std::function<void(Field&, Ticker&)> act;   // done by ticker 1 in its update
        int expect[4];                              // updates of each ticker in that frame
    } cases[] = {
        {"destroys itself now", [](Field&, Ticker& t) { DestroyImmediate(t.gameObject()); }, {1, 1, 1, 1}},
        {"destroys itself at the frame's end", [](Field&, Ticker& t) { Destroy(t.gameObject()); }, {1, 1, 1, 1}},
        {"moves to a container already walked", [](Field& f, Ticker& t) { t.gameObject()->SetParent(f.b); }, {1, 1, 1, 1}},
        {"moves to a container walked later", [](Field& f, Ticker& t) { t.gameObject()->SetParent(f.c); }, {1, 1, 1, 1}},
        {"moves to the scene root", [](Field&, Ticker& t) { t.gameObject()->SetParent(nullptr); }, {1, 1, 1, 1}},
        {"moves to the front of its list", [](Field&, Ticker& t) { t.gameObject()->SetAsFirstSibling(); }, {1, 1, 1, 1}},
        {"destroys the next sibling now", [](Field& f, Ticker&) { DestroyImmediate(f.t[2]->gameObject()); }, {1, 1, 0, 1}},
        {"destroys the previous sibling now", [](Field& f, Ticker&) { DestroyImmediate(f.t[0]->gameObject()); }, {1, 1, 1, 1}},
        {"destroys its own container now", [](Field& f, Ticker&) { DestroyImmediate(f.a); }, {1, 1, 0, 0}},
        {"moves its container under B", [](Field& f, Ticker&) { f.a->SetParent(f.b); }, {1, 1, 1, 1}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHost host(EmptyScene());
        Field f;
        host.Step();   // every ticker has started
        for (Ticker* t : f.t) t->updates = t->lateUpdates = 0;
        f.t[1]->act = [&](Ticker& t) { c.act(f, t); };
        // Destroyed tickers are freed at the end of the frame: read the counts inside it, after
        // the late updates (every ticker still alive then late-updates once).
        int got[4], late[4];
        bool gone[4];
        SceneObject::Create("Reader")->AddComponent<Reader>()->read = [&] {
            for (int i = 0; i < 4; ++i) {
                got[i] = f.t[i]->updates;
                late[i] = f.t[i]->lateUpdates;
                gone[i] = f.t[i]->gameObject()->destroyed();
            }
        };
        host.Step();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(got[i], c.expect[i]) << "updates of ticker " << i;
            EXPECT_EQ(late[i], gone[i] ? 0 : 1) << "late updates of ticker " << i;
        }
    }
}

TEST(SceneTest, ComponentsAndObjectsAddedOrRemovedMidUpdate) {
    TestHost host(EmptyScene());
    SceneObject* obj = SceneObject::Create("Obj");
    auto* first = obj->AddComponent<Ticker>();
    auto* second = obj->AddComponent<Ticker>();
    auto* third = obj->AddComponent<Ticker>();
    host.Step();
    // The second removes itself at once, the first adds a component and a child: the third still
    // runs, and what was added runs in the same frame (as before).
    Ticker* added = nullptr;
    Ticker* child = nullptr;
    second->act = [](Ticker& t) { DestroyImmediate(&t); };
    first->act = [&](Ticker& t) {
        added = t.gameObject()->AddComponent<Ticker>();
        child = SceneObject::Create("Child", t.gameObject())->AddComponent<Ticker>();
    };
    host.Step();
    EXPECT_EQ(first->updates, 2);
    EXPECT_EQ(third->updates, 2);
    ASSERT_TRUE(added && child);
    EXPECT_EQ(added->updates, 1);
    EXPECT_EQ(child->updates, 1);
    // A root created during the walk runs in the same frame too.
    Ticker* root = nullptr;
    third->act = [&](Ticker&) { root = SceneObject::Create("Late root")->AddComponent<Ticker>(); };
    host.Step();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->updates, 1);
    EXPECT_EQ(third->updates, 3);
}

// Only what has per-frame work is walked: the tally of each object follows its components being
// added, switched off and on, moved, copied and destroyed, and a component is never hidden by it.
TEST(SceneTest, TheFrameWalksOnlyWhereAComponentHasPerFrameWork) {
    TestHost host(EmptyScene());
    SceneObject* field = SceneObject::Create("Field");
    SceneObject* idle = SceneObject::Create("Idle", field);
    for (int i = 0; i < 50; ++i) SceneObject::Create("Tile", idle);   // a transform each, nothing per frame
    SceneObject* busy = SceneObject::Create("Busy", field);
    Ticker* ticker = busy->AddComponent<Ticker>();
    EXPECT_EQ(field->frameWork(), 1);
    EXPECT_EQ(idle->frameWork(), 0);
    host.Step();
    EXPECT_EQ(ticker->updates, 1);

    ticker->SetEnabled(false);
    EXPECT_EQ(field->frameWork(), 0);
    host.Step();
    EXPECT_EQ(ticker->updates, 1);
    ticker->SetEnabled(true);
    host.Step();
    EXPECT_EQ(ticker->updates, 2);

    // Moved under the idle branch, it keeps running and the branch is walked for it.
    busy->SetParent(idle->GetChild(7));
    EXPECT_EQ(idle->frameWork(), 1);
    EXPECT_EQ(field->frameWork(), 1);
    host.Step();
    EXPECT_EQ(ticker->updates, 3);

    // Added mid-frame to an object of the idle branch, a component runs in that same frame.
    Ticker* late = nullptr;
    ticker->act = [&](Ticker&) { late = idle->GetChild(40)->AddComponent<Ticker>(); };
    host.Step();
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->updates, 1);
    EXPECT_EQ(field->frameWork(), 2);

    // A copy brings its own tally; destroying takes it away again.
    SceneObject* copy = Scene::Get().Instantiate(*idle, field);
    EXPECT_EQ(copy->frameWork(), 2);
    EXPECT_EQ(field->frameWork(), 4);
    Ticker* copied = copy->GetComponentInChildren<Ticker>();
    const int before = copied->updates;   // copied with the rest of its settings
    host.Step();
    EXPECT_EQ(copied->updates, before + 1);
    Destroy(copy);
    DestroyImmediate(late);
    host.Step();
    EXPECT_EQ(field->frameWork(), 1);
    EXPECT_EQ(idle->frameWork(), 1);
    DestroyImmediate(busy);
    EXPECT_EQ(field->frameWork(), 0);
}
