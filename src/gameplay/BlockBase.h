#pragma once
// One tile of the running song: a tap tile or a long (hold) tile, wrapped around a pooled scene
// object in the tile container. Tiles sit still inside the container; the container scrolls.
// A tile judges a tap against the dead line (by the rule of gameplay/Judge.h), fades when hit,
// grows its hold indicator while a long tile is held (precise: the held part shrinks into the
// line instead), and reports a miss once it has left the bottom of the screen unhit (precise:
// once its last window has passed). Everything it has to tell goes to its owner through the
// callback it was built with; the owner decides what a judgement or a miss does to the run.
// Units: canvas units (y up, the container's origin at the bottom of the screen) and seconds.
// Main thread only.
#include <cstdint>
#include <functional>

#include "core/Delegate.h"
#include "data/SongConfig.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "gameplay/Judge.h"
#include "platform/tween/Tween.h"

namespace engine {
class SceneObject;
class RectTransform;
class Image;
class BoxCollider2D;
}  // namespace engine

// What a tile tells its owner.
struct TileReport {
    enum class Kind {
        Judged,        // a tap took the tile: judge (None: casual, too early to score), error
        Missed,        // unhit past its chance (or, precise, taken by a tap too early): the
                       // owner finishes the tile unless the lives ran out (it stays for a revive)
        HoldStarted,
        HoldComplete,  // pos: the tile's top in the field's fixed frame (the diamond's start)
        HoldBroken,    // precise: let go too early, the hold earns nothing
        Done,          // a hit tile has left the screen
    };
    Kind kind;
    int32_t index;
    BlockJudge judge = BlockJudge::None;
    double error = 0;    // seconds, positive = late
    engine::Vector2 pos{};
};
using TileCallBack = std::function<void(const TileReport&)>;

// What the tiles of a run share: where the line is and how taps are judged.
struct TileField {
    float deadLineY = 384;       // the dead line's lower edge in the field
    JudgeMode mode = JudgeMode::Casual;
    float scrollScale = 1;       // Common::Speed over the song's own speed
    float clockRate = 1;         // run-clock seconds per second (a practice loop plays slower)
};

class BlockBase {
public:
    static constexpr float TapLength = 480;    // a tap tile's height
    static constexpr float LaneWidth = 270;
    static constexpr float LeadTime = 1.2f;    // a chart time's tile meets y = 1.2 s of travel
    static constexpr float TapReach = 0.1f;    // the tap area reaches this much travel above a tap tile
    static constexpr float HitEffectTime = 1.0f;   // seconds a hit tile's burst plays

    // A tap tile for one chart record.
    BlockBase(const SongConfig& _songConfig, int _index, TileCallBack _callBack, const TileField* field = nullptr);
    // A long tile from its start and end records.
    BlockBase(const SongConfig& _startConfig, const SongConfig& _endConfig, int _index, TileCallBack _callBack,
              const TileField* field = nullptr);
    ~BlockBase();
    BlockBase(const BlockBase&) = delete;
    BlockBase& operator=(const BlockBase&) = delete;

    // Skins the tile for a background scene; `effectColor` tints its hit burst.
    void RefreshSceneData(int32_t sceneId, engine::Color effectColor);
    // A touch began on the tile `lagSeconds` of run time ago (the field has moved on since).
    // False when the tap is not this tile's (taken or finished already; precise: too early).
    bool OnEventPointerDown(double lagSeconds = 0);
    // The finger left a held long tile: the hold ends and the tile is finished (precise: judged
    // against the tile's end, `lagSeconds` ago).
    void OnEventPointerUp(double lagSeconds = 0);
    // Per running frame: the off-screen test and the hold. `containerY` is the container's y.
    void OnUpdaten(float containerY, float deltaTime);
    // Precise: the tile's last window has passed unhit.
    void MissByTime();
    // The timing error of a touch `lagSeconds` ago against the tile's lower edge (seconds, late > 0).
    double ErrorAt(double lagSeconds) const;
    // The run went on after a miss: the tile is finished and, precise, shown as missed.
    void FinishMissed();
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

    engine::Handle<engine::SceneObject> blockObj;
    tween::Tween colorTweener;
    engine::Handle<engine::Image> blockImage;
    engine::Handle<engine::Image> lineImage;
    engine::Handle<engine::Image> pointImage;
    engine::Handle<engine::Image> maskImage;
    engine::Handle<engine::Image> checkImage;
    int32_t BlockIndex = -1;
    TileCallBack doneCallBack;   // every report of the tile; cleared when it finishes
    bool IsHold = false;
    float MaskLength = 200;
    float startTime = 0;
    engine::Color blockColor{0, 0, 0, 1};

private:
    void Begin(int index, const TileCallBack& callBack, const SongConfig& record, const TileField* field);
    void Report(TileReport::Kind kind, BlockJudge judge = BlockJudge::None, double error = 0, engine::Vector2 pos = {});
    float ContainerY() const;
    bool Precise() const { return field_->mode == JudgeMode::Precise; }
    void ShrinkHeld(float containerY);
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
    const TileField* field_ = nullptr;
    double tileSeconds_ = 0;   // how long the tile takes to pass a point at the song's own speed
    int32_t checkState_ = 0;
    bool shown_ = true;    // the scene object is active (on or near the screen)
};
