/*
 * Plays particle bursts and flying reward icons in a test host and steps frames to chosen moments
 * of their lives. EffectManager keeps its effects by type, and GamePoolManager holds the scene
 * objects behind them. An object parked at the hide position counts as free, so the tests follow a
 * cycle of playing, running out, parking and being taken again. Both managers are reached through
 * Instance() and fill up as effects play, so the exact counts hold only when a test starts with
 * empty lists.
 */
#include <gtest/gtest.h>

#include "core/Common.h"
#include "engine/Scene.h"
#include "engine/SceneObject.h"
#include "engine/ui/ParticleSystem.h"
#include "gameplay/EffectManager.h"
#include "support/TestHost.h"
#include "ui/GamePoolManager.h"

using namespace engine;

namespace {
// Has to equal the host's frame rate, because the waits below turn seconds into frames with it: 92
// frames stand for 1.02 s.
constexpr int kFps = 90;

class EffectManagerTest : public ::testing::Test {
protected:
    void SetUp() override { t.Step(); }
    // Adding 0.5 rounds to the nearest frame, so a product that lands just under a whole number
    // does not lose one.
    void Seconds(float s) { t.Step(int(s * kFps + 0.5f)); }
    static SceneObject* ObjectOf(const Effect& e) { return e.effectTrans.Get() ? e.effectTrans->gameObject() : nullptr; }
    // Compares squared lengths, so anything within 2 units of the hide position counts as parked.
    // The effect's transform must still exist.
    static bool Parked(const Effect& e) { return (e.effectTrans->position() - Common::HidePos).SqrLength() <= 4; }
    TestHost t;
};
}  // namespace

TEST_F(EffectManagerTest, OverlappingBurstsEachGetAnObjectAndAFinishedOneIsReused) {
    auto& effects = EffectManager::Instance();
    const Color tint{0.2f, 0.8f, 1, 1};
    effects.PlayEffect(EffectPoolType::BlockEffect, {1, -3, 0}, 1.0f, tint);
    Seconds(0.5f);
    effects.PlayEffect(EffectPoolType::BlockEffect, {-2, -3, 0}, 1.0f, tint);
    auto& list = effects.effectDic[EffectPoolType::BlockEffect];
    ASSERT_EQ(list.size(), 2u);
    // The list holds pointers, so these references stay good when later plays add entries.
    Effect& first = *list[0];
    Effect& second = *list[1];
    ASSERT_NE(ObjectOf(first), nullptr);
    EXPECT_NE(ObjectOf(first), ObjectOf(second));
    EXPECT_EQ(ObjectOf(first)->parent(), Common::EffectTrans()->gameObject());
    EXPECT_NEAR(first.effectTrans->position().x, 1, 1e-3);
    EXPECT_NEAR(first.effectTrans->position().y, -3, 1e-3);
    ASSERT_FALSE(first.particles.empty());
    EXPECT_EQ(first.particles[0]->startColor, tint);

    // Now about 1.05 s into the first play and 0.55 s into the second, so just one of the two has
    // ended.
    Seconds(0.55f);   // the first has played its second
    EXPECT_FALSE(first.IsPlaying());
    EXPECT_TRUE(second.IsPlaying());
    // Parked at the world hide position, so its pool counts it free again.
    EXPECT_TRUE(Parked(first));
    EXPECT_EQ(first.particles[0]->particleCount(), 0u);
    // Asking the pool does not claim the object: the play below still gets this same one, and the
    // pool stays at two.
    EXPECT_EQ(GamePoolManager::Instance().GetEffectObjByType(EffectPoolType::BlockEffect), ObjectOf(first));

    SceneObject* reused = ObjectOf(first);
    effects.PlayEffect(EffectPoolType::BlockEffect, {0, -3, 0}, 1.0f, tint);
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(first.IsPlaying());
    EXPECT_EQ(ObjectOf(first), reused);
    EXPECT_EQ(GamePoolManager::Instance().effectDic[EffectPoolType::BlockEffect].size(), 2u);
}

TEST_F(EffectManagerTest, PreparedBurstsWaitParkedAndThePlaysOfARunReuseThem) {
    auto& effects = EffectManager::Instance();
    effects.Prepare(EffectPoolType::BlockEffect, 3);
    auto& list = effects.effectDic[EffectPoolType::BlockEffect];
    ASSERT_EQ(list.size(), 3u);
    for (auto& e : list) {
        EXPECT_FALSE(e->IsPlaying());
        EXPECT_TRUE(Parked(*e));
    }
    // The number is a minimum total, not an amount to add, so asking for 2 with 3 present changes
    // nothing.
    effects.Prepare(EffectPoolType::BlockEffect, 2);   // never fewer than there are
    EXPECT_EQ(list.size(), 3u);

    const Color tint{1, 0.5f, 0, 1};
    // No frame passes between these plays, so all three are running at once and none can reuse
    // another's object.
    for (int i = 0; i < 3; ++i) effects.PlayEffect(EffectPoolType::BlockEffect, {float(i), -3, 0}, 1.0f, tint);
    EXPECT_EQ(list.size(), 3u) << "three at once fit the prepared ones";
    for (auto& e : list) EXPECT_TRUE(e->IsPlaying());
    effects.PlayEffect(EffectPoolType::BlockEffect, {0, -3, 0}, 1.0f, tint);
    EXPECT_EQ(list.size(), 4u) << "a fourth at once still gets its own";
}

TEST_F(EffectManagerTest, AReplayIsNotCutShortByTheEndOfThePlayBefore) {
    Effect e(EffectPoolType::BlockEffect, {0, 0, 0}, 1.0f);
    Seconds(0.8f);
    // The first play would end at 1.0 s. Restarting at 0.8 s moves the end to 1.8 s, so the effect
    // must still run at 1.3 s and be parked at 1.9 s.
    e.PlayParticleState(true, {1, 0, 0}, 1.0f);
    Seconds(0.5f);   // past the first play's end
    EXPECT_TRUE(e.IsPlaying());
    EXPECT_FALSE(Parked(e));
    Seconds(0.6f);
    EXPECT_FALSE(e.IsPlaying());
    EXPECT_TRUE(Parked(e));
}

TEST_F(EffectManagerTest, StopAndDisposeParkOrDestroyEverything) {
    auto& effects = EffectManager::Instance();
    effects.PlayEffect(EffectPoolType::FingerEffect, {0, 0, 0}, 0);   // plays until stopped
    Seconds(2);
    Effect& finger = *effects.effectDic[EffectPoolType::FingerEffect][0];
    EXPECT_TRUE(finger.IsPlaying());
    effects.StopEffect(EffectPoolType::FingerEffect);
    EXPECT_FALSE(finger.IsPlaying());
    EXPECT_TRUE(Parked(finger));

    effects.PlayEffect(EffectPoolType::BlockEffect, {0, 0, 0}, 1.0f, Color::White());
    // The handle turns empty once its object is destroyed, where a plain pointer would dangle and
    // could not be tested.
    Handle<SceneObject> burst(ObjectOf(*effects.effectDic[EffectPoolType::BlockEffect][0]));
    // Empties the dictionary, so the finger reference taken above must not be used after this
    // call.
    effects.Dispose();
    EXPECT_TRUE(effects.effectDic.empty());
    EXPECT_FALSE(burst);
    // Uses count() because indexing with [] would itself insert an entry for the type.
    EXPECT_EQ(GamePoolManager::Instance().effectDic.count(EffectPoolType::BlockEffect), 0u);
    Seconds(1.2f);   // the disposed play's end finds nothing to do
    effects.PlayEffect(EffectPoolType::BlockEffect, {0, 0, 0}, 1.0f, Color::White());
    EXPECT_TRUE(ObjectOf(*effects.effectDic[EffectPoolType::BlockEffect][0]) != nullptr);
}

namespace {
// A paying screen's button the icons fly from.
SceneObject* MakeStart(const char* name) {
    SceneObject* obj = SceneObject::Create(name, Common::ThirdLayerObj());
    obj->transform()->SetAnchoredPosition({-300, 600});
    return obj;
}
}  // namespace

TEST_F(EffectManagerTest, RewardIconsScatterFlyAndLandThenTheCallbackComes) {
    SceneObject* start = MakeStart("GoldBtn");
    const Vector3 target{3, 8, 0};
    int done = 0;
    // The callback follows the number of icons, not their landing: all three are down at 1.0 s,
    // but it comes at 3 * 0.2 + 0.5 = 1.1 s. In flight the icons are children of the start button,
    // and on landing they return to the pool's parent.
    EffectManager::Instance().PlayDiamondEffect(start->transform(), target, 3, [&] { ++done; }, PoolType::UIGold);
    auto& pool = GamePoolManager::Instance().poolDic[PoolType::UIGold];
    ASSERT_EQ(pool.size(), 3u);
    for (auto& icon : pool) EXPECT_EQ(icon->parent(), start);

    t.Step(92);   // 1.02 s: the third left at 0.2 s and landed 0.8 s later
    for (auto& icon : pool) {
        EXPECT_EQ(icon->parent(), Common::BlockTrans()->gameObject());   // back under its pool
        EXPECT_EQ(icon->transform()->localPosition(), Common::HidePos);
        EXPECT_FALSE(icon->activeSelf());
    }
    // 98 frames in all, after the last landing but still short of the callback.
    t.Step(6);    // 1.09 s
    EXPECT_EQ(done, 0);
    t.Step(3);    // 1.12 s: past 3 × 0.2 + 0.5
    EXPECT_EQ(done, 1);
    EXPECT_EQ(GamePoolManager::Instance().GetObjByPoolType(PoolType::UIGold), pool[0].Get());
}

TEST_F(EffectManagerTest, AFlightFromAScreenClosedOnTheWayStillCredits) {
    SceneObject* start = MakeStart("SignBtn");
    int done = 0;
    EffectManager::Instance().PlayDiamondEffect(start->transform(), {0, 8, 0}, 5, [&] { ++done; }, PoolType::UIDiamond);
    Seconds(0.3f);
    DestroyImmediate(start);   // the screen went, taking the icons still in the air
    // Five icons put the callback at 5 * 0.2 + 0.5 = 1.5 s. This wait reaches 1.8 s, so the credit
    // must have arrived without the button.
    Seconds(1.5f);
    EXPECT_EQ(done, 1);

    // The pool forgets what was destroyed and hands out live icons again.
    SceneObject* again = GamePoolManager::Instance().GetObjByPoolType(PoolType::UIDiamond);
    ASSERT_NE(again, nullptr);
    for (auto& icon : GamePoolManager::Instance().poolDic[PoolType::UIDiamond]) EXPECT_TRUE(icon.Get() != nullptr);

    // Icons that landed before their screen went are kept and reused.
    SceneObject* second = MakeStart("LuckBtn");
    EffectManager::Instance().PlayDiamondEffect(second->transform(), {0, 8, 0}, 2, [&] { ++done; }, PoolType::UIDiamond);
    // Two icons land by 0.9 s, which is also when their callback is due. They no longer belong to
    // the button when it is destroyed, so the pool keeps its size.
    Seconds(1.2f);
    size_t kept = GamePoolManager::Instance().poolDic[PoolType::UIDiamond].size();
    DestroyImmediate(second);
    t.Step();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(GamePoolManager::Instance().poolDic[PoolType::UIDiamond].size(), kept);
    for (auto& icon : GamePoolManager::Instance().poolDic[PoolType::UIDiamond]) EXPECT_TRUE(icon.Get() != nullptr);
}
