/*
 * Checks the object pools and the sprite atlas cache, including what they log when a
 * configuration, template or atlas is missing. A pool has no take or return call here: an object
 * counts as free while it lies near Common::HidePos, so a user claims it by moving it away and
 * gives it back by moving it there. The pool creates a new object only when it finds no free one.
 * The atlas test writes its own files, then deletes them to show that later requests are served
 * from memory.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "core/Common.h"
#include "engine/Application.h"
#include "engine/Scene.h"
#include "engine/SpriteAtlas.h"
#include "engine/Texture.h"
#include "support/FixtureTemplate.h"
#include "support/TestHost.h"
#include "ui/AtlasManager.h"
#include "ui/GamePoolManager.h"

using namespace engine;
using engine::LogType;

namespace {
class Pools : public ::testing::Test {
protected:
    void SetUp() override {
        t.Step();
        auto& cfg = PoolConfigScriptObject::Instance();
        // Assigning replaces whatever the shared configuration held. Block is listed twice to show
        // that the first entry wins, and UIGold points at a template that does not exist.
        cfg.configArr = {{PoolType::Block, tile.path}, {PoolType::Block, other.path}, {PoolType::UIGold, "Pool/NoSuchIcon"}};
        cfg.effectArr = {{EffectPoolType::BlockEffect, burst.path}};
    }
    TestHost t;
    FixtureTemplate tile{R"({"name": "Tile", "rect": {"size": [270, 480]}})"};
    FixtureTemplate other{R"({"name": "OtherTile"})"};
    FixtureTemplate burst{R"({"name": "Burst"})"};
};
}  // namespace

TEST_F(Pools, AnObjectIsFreeWithinTwoUnitsOfTheHidePosition) {
    auto& pools = GamePoolManager::Instance();
    SceneObject* a = pools.GetObjByPoolType(PoolType::Block);
    ASSERT_NE(a, nullptr);
    // The first configuration of the type is used; the copy is parked under the tile container.
    EXPECT_EQ(a->name(), "Tile");
    EXPECT_EQ(a->parent(), Common::BlockTrans()->gameObject());
    EXPECT_EQ(a->transform()->localPosition(), Common::HidePos);
    EXPECT_EQ(a->transform()->localScale(), (Vector3{1, 1, 1}));

    EXPECT_EQ(pools.GetObjByPoolType(PoolType::Block), a);   // not moved away: still free
    // One unit off on two axes is a distance of about 1.41, within the limit of 2. Two and one
    // units off give about 2.24, so the next position counts as taken.
    a->transform()->SetLocalPosition({5001, 5001, 5000});     // squared distance 2
    EXPECT_EQ(pools.GetObjByPoolType(PoolType::Block), a);
    a->transform()->SetLocalPosition({5002, 5001, 5000});     // squared distance 5: in use
    SceneObject* b = pools.GetObjByPoolType(PoolType::Block);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    EXPECT_EQ(pools.poolDic[PoolType::Block].size(), 2u);
    b->transform()->SetLocalPosition({0, 0, 0});
    a->transform()->SetLocalPosition(Common::HidePos);        // given back
    EXPECT_EQ(pools.GetObjByPoolType(PoolType::Block), a);

    // Destroying the pool destroys its objects at once; the next request starts a fresh pool.
    Handle<SceneObject> ha(a), hb(b);
    pools.DestroyPool(PoolType::Block);
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hb);
    // Uses count because operator[] would create the very entry that must be absent.
    EXPECT_EQ(pools.poolDic.count(PoolType::Block), 0u);
    SceneObject* fresh = pools.GetObjByPoolType(PoolType::Block);
    ASSERT_NE(fresh, nullptr);
    // The old object is destroyed and its address may be reused, so the ids are compared.
    EXPECT_NE(fresh->GetInstanceID(), ha.id());
    EXPECT_EQ(pools.poolDic[PoolType::Block].size(), 1u);
    EXPECT_EQ(t.log().Count(LogType::Error), 0) << t.log().Dump();
}

TEST_F(Pools, EffectsAreParkedUnderTheEffectContainerAndTestedInTheWorld) {
    auto& pools = GamePoolManager::Instance();
    SceneObject* e = pools.GetEffectObjByType(EffectPoolType::BlockEffect);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parent(), Common::EffectTrans()->gameObject());
    // Set as a world position, because that is what the effect pool tests; the tile pool above
    // goes by the local one.
    e->transform()->SetPosition({5001, 5001, 5000});
    EXPECT_EQ(pools.GetEffectObjByType(EffectPoolType::BlockEffect), e);
    e->transform()->SetPosition({5002, 5001, 5000});
    SceneObject* f = pools.GetEffectObjByType(EffectPoolType::BlockEffect);
    EXPECT_NE(f, e);

    // Effects destroyed elsewhere leave the pool's list only through ClearDestroyObj.
    DestroyImmediate(e);
    // The destroyed effect still occupies its place in the list, so the size says nothing about
    // how many are alive.
    EXPECT_EQ(pools.effectDic[EffectPoolType::BlockEffect].size(), 2u);
    pools.ClearDestroyObj(EffectPoolType::BlockEffect);
    EXPECT_EQ(pools.effectDic[EffectPoolType::BlockEffect].size(), 1u);
    // Dispose empties the tile family only.
    pools.GetObjByPoolType(PoolType::Block);
    pools.Dispose();
    EXPECT_TRUE(pools.poolDic.empty());
    EXPECT_EQ(pools.effectDic.size(), 1u);
}

TEST_F(Pools, MissingConfigurationsAndTemplatesYieldNothing) {
    auto& pools = GamePoolManager::Instance();
    EXPECT_EQ(pools.GetObjByPoolType(PoolType::UIDiamond), nullptr);
    EXPECT_EQ(pools.GetEffectObjByType(EffectPoolType::FingerEffect), nullptr);
    // Tiles and effects log the same text when no configuration matches, hence one line from each
    // request.
    EXPECT_EQ(t.log().CountText("the poolClassConfig is null=========="), 2);
    EXPECT_EQ(pools.GetObjByPoolType(PoolType::UIGold), nullptr);
    EXPECT_TRUE(t.log().Has(LogType::Error, "the path obj is null, check the path: Pool/NoSuchIcon"));
    // A template that fails to load must not leave an empty pool behind.
    EXPECT_EQ(pools.poolDic.count(PoolType::UIGold), 0u);
}

TEST(PoolConfig, ReadsTypesByNameOrNumberAndSkipsDamagedRecords) {
    LogCapture log;
    PoolConfigScriptObject cfg;
    ASSERT_TRUE(cfg.Read(R"({"configArr": [{"poolType": "LongBlock", "templatePath": "Pool/A"}, {"poolType": 9, "templatePath": "x"},
                                            {"poolType": 3, "templatePath": "Pool/B"}, {"poolType": "Block"}],
                             "effectArr": [{"effectType": "FingerEffect", "templatePath": "Pool/C"}]})", nullptr));
    // The first and third records remain, and the number 3 reads as UIDiamond. Type 9 is not
    // accepted, and the Block record has no templatePath.
    ASSERT_EQ(cfg.configArr.size(), 2u);
    EXPECT_EQ(cfg.GetConfigByType(PoolType::UIDiamond)->templatePath, "Pool/B");
    EXPECT_EQ(cfg.GetConfigByType(EffectPoolType::FingerEffect)->templatePath, "Pool/C");
    EXPECT_EQ(cfg.GetConfigByType(PoolType::Block), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 2) << log.Dump();
}

TEST(AtlasManager, LoadsAnAtlasOnceAndHandsOutItsSprites) {
    TestHost t({false, 1080, 1920, ""});
    std::string dir = Application::resourcesPath() + "/Atlas";
    std::filesystem::create_directories(dir);
    // The process id keeps test runs going on at the same time from overwriting or deleting each
    // other's files in the shared resources folder.
    std::string base = dir + "/UiTest" + std::to_string(::getpid());
    std::string name = "UiTest" + std::to_string(::getpid());
    ASSERT_TRUE(Texture(8, 4).SavePNG(base + ".png"));
    std::ofstream(base + ".json") << R"({"sprites": [{"name": "Dot", "x": 2, "y": 0, "w": 2, "h": 2}]})";

    auto& atlases = AtlasManager::Instance();
    auto dot = atlases.LoadSprite(name, "Dot");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->rect.width, 2);
    // The file counts y from the top, the sprite from the bottom: texture height 4, less y 0, less
    // sprite height 2, gives 2.
    EXPECT_EQ(dot->rect.y, 2);   // y from the bottom of the texture
    // The files go: a second request must not need them.
    std::filesystem::remove(base + ".png");
    std::filesystem::remove(base + ".json");
    EXPECT_EQ(atlases.LoadSprite(name, "Dot"), dot);
    EXPECT_EQ(atlases.LoadSprite(name, "Nope"), nullptr);
    // The dictionary has one entry per atlas, so asking for an unknown sprite adds nothing.
    EXPECT_EQ(atlases.spriteDic.size(), 1u);

    // A missing atlas is reported once and stays missing.
    EXPECT_EQ(atlases.LoadSprite("NoSuchAtlas", "x"), nullptr);
    // Asks for a different sprite, yet the count below stays at one: the failure is remembered for
    // the atlas, not for the sprite.
    EXPECT_EQ(atlases.LoadSprite("NoSuchAtlas", "y"), nullptr);
    EXPECT_EQ(t.log().CountText("the atlas is missing: Atlas/NoSuchAtlas"), 1);
    atlases.Dispose();
    EXPECT_TRUE(atlases.spriteDic.empty());
}
