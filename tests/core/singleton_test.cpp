/*
 * Pins down when singletons and the per-frame callback registry come into being, and when they go
 * away. A plain singleton is made on the first use of Instance and dropped by
 * SingletonRegistry::ResetAll, while component singletons live on scene objects and are tested
 * under a TestHost. The callback tests register ticks on local counters, advance frames with Step
 * and compare run counts, so the expected numbers add up over the steps before them.
 */
#include <gtest/gtest.h>

#include "core/MonoUpdateManager.h"
#include "core/Singleton.h"
#include "engine/Scene.h"
#include "support/TestHost.h"

using namespace engine;

namespace {
// Init runs inside the first Instance call, so asking for Instance there could recurse or build a
// second object. self and inits record which object came back and how often Init ran.
class Reentrant : public Singleton<Reentrant> {
public:
    void Init() override {
        ++inits;
        self = &Instance();   // reaching Instance from Init gets the object being made
    }
    void Dispose() override {}
    int inits = 0;
    Reentrant* self = nullptr;
};

class PlacedService : public MonoSingleton<PlacedService> {
public:
    const char* TypeName() const override { return "PlacedService"; }
    void Init() override { ++inits; }
    int inits = 0;
};

struct Counter {
    int runs = 0;
    void Tick() { ++runs; }
};

// Removes its own registration from inside the call, which changes the callback list while the
// registry is working through it.
struct SelfRemover {
    int runs = 0;
    void Tick() {
        ++runs;
        MonoUpdateManager::RemoveUpdate(CallBack(this, &SelfRemover::Tick));
    }
};
}  // namespace

TEST(Singleton, InitReachingInstanceGetsTheSameObjectOnce) {
    Reentrant& r = Reentrant::Instance();
    EXPECT_EQ(r.self, &r);
    EXPECT_EQ(r.inits, 1);
    EXPECT_EQ(&Reentrant::Instance(), &r);
    SingletonRegistry::ResetAll();
    EXPECT_FALSE(Reentrant::Exists());
}

TEST(MonoSingleton, APlacedComponentIsFoundAndReused) {
    TestHost t({false, 1080, 1920, ""});
    SceneObject* placed = SceneObject::Create("Services");
    PlacedService* svc = placed->AddComponent<PlacedService>();
    EXPECT_EQ(PlacedService::Instance(), svc);
    EXPECT_EQ(svc->inits, 1);
    // Reuse must not also leave an extra root named after the class, which is what a missing
    // component would get.
    for (auto& r : Scene::Get().roots()) EXPECT_NE(r->name(), "PlacedService");
}

TEST(MonoSingleton, MissingComponentGetsAnObjectNamedAfterTheClass) {
    TestHost t({false, 1080, 1920, ""});
    MonoUpdateManager* m = MonoUpdateManager::Instance();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->gameObject()->name(), "MonoUpdateManager");
    EXPECT_EQ(MonoUpdateManager::Instance(), m);
}

TEST(MonoUpdateManager, TwiceRunsTwiceAndOneRemovalLeavesOne) {
    TestHost t({false, 1080, 1920, ""});
    Counter c;
    MonoUpdateManager::RegisterUpdate(CallBack(&c, &Counter::Tick));
    MonoUpdateManager::RegisterUpdate(CallBack(&c, &Counter::Tick));
    t.Step();
    EXPECT_EQ(c.runs, 2);
    // A freshly built callback for the same object and method removes a registration.
    MonoUpdateManager::RemoveUpdate(CallBack(&c, &Counter::Tick));
    t.Step();
    EXPECT_EQ(c.runs, 3);
    Counter other;
    MonoUpdateManager::RemoveUpdate(CallBack(&other, &Counter::Tick));   // not registered: no change
    t.Step();
    EXPECT_EQ(c.runs, 4);
}

TEST(MonoUpdateManager, RemovalWhileRunningTakesEffectNextFrame) {
    TestHost t({false, 1080, 1920, ""});
    SelfRemover s;
    Counter after;
    MonoUpdateManager::RegisterUpdate(CallBack(&s, &SelfRemover::Tick));
    MonoUpdateManager::RegisterUpdate(CallBack(&after, &Counter::Tick));
    t.Step();
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(after.runs, 1);   // the rest of this frame's list still ran
    t.Step();
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(after.runs, 2);
}

TEST(MonoUpdateManager, DestroyingTheRegistryEmptiesItsLists) {
    TestHost t({false, 1080, 1920, ""});
    Counter before, late, after;
    MonoUpdateManager::RegisterUpdate(CallBack(&before, &Counter::Tick));
    MonoUpdateManager::RegisterLateUpdate(CallBack(&late, &Counter::Tick));
    t.Step();
    EXPECT_EQ(before.runs, 1);
    EXPECT_EQ(late.runs, 1);
    // Destroy is deferred: the frame that follows still runs both lists, which is why before and
    // late end at 2 and not at 1.
    Destroy(MonoUpdateManager::Instance()->gameObject());
    t.Step();   // destroyed at the end of this frame
    EXPECT_FALSE(MonoUpdateManager::Exists());
    // Registering after the destruction builds a new registry with empty lists, so before and late
    // stay at 2 while after gets both frames of Step(2).
    MonoUpdateManager::RegisterUpdate(CallBack(&after, &Counter::Tick));
    EXPECT_TRUE(MonoUpdateManager::Exists());
    t.Step(2);
    EXPECT_EQ(before.runs, 2);
    EXPECT_EQ(late.runs, 2);
    EXPECT_EQ(after.runs, 2);
}
