#pragma once
// One tile of the running song: a tap tile or a long (hold) tile, wrapped around a pooled scene
// object in the tile container. Tiles sit still inside the container; the container scrolls.
// A tile judges a tap against the dead line, fades when hit, grows its hold indicator while a
// long tile is held, and reports a miss once it has left the bottom of the screen unhit.
// Units: canvas units (y up, the container's origin at the bottom of the screen) and seconds.
// Main thread only.
#include <cstdint>

#include "core/Delegate.h"
#include "data/SongConfig.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "platform/tween/Tween.h"

namespace engine {
class SceneObject;
class RectTransform;
class Image;
class BoxCollider2D;
}  // namespace engine

// How a tap was judged (None: too early to count, the tile is hit without score).
enum class BlockJudge : int32_t { None = 0, Perfect = 1, Great = 2, Cool = 3, Miss = 4 };

class BlockBase {
public:
    static constexpr float TapLength = 480;    // a tap tile's height
    static constexpr float LaneWidth = 270;
    static constexpr float LeadTime = 1.2f;    // a chart time's tile meets y = 1.2 s of travel
    static constexpr float TapReach = 0.1f;    // the tap area reaches this much travel above a tap tile
    static constexpr float HitEffectTime = 1.0f;   // seconds a hit tile's burst plays

    // A tap tile for one chart record.
    BlockBase(const SongConfig& _songConfig, int _index, IntCallBack _callBack);
    // A long tile from its start and end records.
    BlockBase(const SongConfig& _startConfig, const SongConfig& _endConfig, int _index, IntCallBack _callBack);
    ~BlockBase();
    BlockBase(const BlockBase&) = delete;
    BlockBase& operator=(const BlockBase&) = delete;

    // Skins the tile for a background scene; `effectColor` tints its hit burst.
    void RefreshSceneData(int32_t sceneId, engine::Color effectColor);
    // A touch began on the tile `lagSeconds` of run time ago (the field has moved on since).
    void OnEventPointerDown(double lagSeconds = 0);
    // The finger left a held long tile over it: the hold ends and the tile is finished.
    void OnEventPointerUp();
    // Per running frame: the off-screen test and the hold. `containerY` is the container's y.
    void OnUpdaten(float containerY, float deltaTime);
    void Hide();
    void Dispose();

    engine::RectTransform* BlockTrans() const;
    float BlockTime() const { return blockTime_; }
    float YValue() const { return yValue_; }
    int32_t BlockType() const { return blockType_; }
    float YLength() const { return yLength_; }
    float XValue() const { return xValue_; }
    uint64_t ColliderInstanceID() const { return colliderInstanceID_; }
    int32_t CheckState() const { return checkState_; }
    engine::BoxCollider2D* Collider() const;
    engine::SceneObject* BlockObj() const { return blockObj.Get(); }
    // Top edge inside the container.
    float TopValue() const { return yValue_ + yLength_; }
    bool IsLongHold() const { return blockType_ == SongNoteType::LongStart; }

    // The lane code's x: 1 -> 135, 2 -> 405, -1 -> -135, -2 -> -405, else 0.
    static float LaneX(float posx);

    // The combo, shared by every tile.
    static int32_t HitCount;

    engine::Handle<engine::SceneObject> blockObj;
    tween::Tween colorTweener;
    engine::Handle<engine::Image> blockImage;
    engine::Handle<engine::Image> lineImage;
    engine::Handle<engine::Image> pointImage;
    engine::Handle<engine::Image> maskImage;
    engine::Handle<engine::Image> checkImage;
    int32_t BlockIndex = -1;
    IntCallBack doneCallBack;
    bool IsHold = false;
    float MaskLength = 200;
    float startTime = 0;
    engine::Color blockColor{0, 0, 0, 1};

private:
    void Begin(int index, const IntCallBack& callBack, const SongConfig& record);
    void TakeObject(bool longTile);
    void SetActiveObject(bool active);
    friend class BlockManager;

    engine::Handle<engine::RectTransform> blockTrans_;
    engine::Handle<engine::BoxCollider2D> collider_;
    float blockTime_ = 0;
    float yValue_ = 0;
    float xValue_ = 0;
    int32_t blockType_ = 0;
    float yLength_ = 0;
    uint64_t colliderInstanceID_ = 0;
    int32_t checkState_ = 0;
    bool shown_ = true;    // the scene object is active (on or near the screen)
};
