/*
 * Models one falling tile: where it lies in the scrolling container, how a finger on it is judged
 * and when it is over. The constructors turn song records into positions, take a pooled object and
 * size its touch area. From then on checkState_ rules: 0 is untouched, 1 is hit, 2 is finished.
 * Pointer events and OnUpdaten move the tile on and tell the owner through doneCallBack; after a
 * miss the owner decides whether FinishMissed ends the tile. Hide drops that callback, so a report
 * has to come before it.
 */
#include "gameplay/BlockBase.h"

#include <algorithm>

#include "core/Common.h"
#include "core/StringFormat.h"
#include "core/VibrateTools.h"
#include "engine/Application.h"
#include "engine/Physics2D.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "gameplay/GameLinks.h"
#include "services/ConfigData.h"
#include "ui/AtlasManager.h"
#include "ui/GamePoolManager.h"

using namespace engine;

namespace {
const TileField kDefaultField;
constexpr float kMissedAlpha = 0.35f;   // precise: a missed tile stays in view, dimmed
constexpr float kFadeTime = 0.2f;
constexpr long long kVibrateMs = 20;

Image* ImageOf(SceneObject* obj, const char* child) {
    if (!obj) return nullptr;
    SceneObject* c = child ? obj->Find(child) : obj;
    return c ? c->GetComponent<Image>() : nullptr;
}
}  // namespace

float BlockBase::LaneX(float posx) {
    if (posx == 1) return 135;
    if (posx == 2) return 405;
    if (posx == -1) return -135;
    if (posx == -2) return -405;
    return 0;
}

// Runs first in both constructors, as they read field_, xValue_ and yValue_ right after. The field
// is kept by pointer, so the caller's TileField must outlive the tile; null picks the shared
// default, so field_ is never null.
void BlockBase::Begin(int index, const TileCallBack& callBack, const SongConfig& record, const TileField* field) {
    BlockIndex = index;
    doneCallBack = callBack;
    field_ = field ? field : &kDefaultField;
    checkState_ = 0;
    blockType_ = record.type;
    xValue_ = LaneX(record.posx);
    blockTime_ = record.time + LeadTime;
    yValue_ = blockTime_ * Common::Speed;
}

void BlockBase::TakeObject(bool longTile) {
    SceneObject* obj = GamePoolManager::Instance().NewObjByPoolType(longTile ? PoolType::LongBlock : PoolType::Block);
    blockObj = obj;
    // With no object from the pool the tile still has its timing and can be judged; its handles
    // stay empty, hence the null checks elsewhere.
    if (!obj) return;
    blockTrans_ = obj->transform();
    blockImage = obj->GetComponent<Image>();
}

BlockBase::BlockBase(const SongConfig& _songConfig, int _index, TileCallBack _callBack, const TileField* field) {
    Begin(_index, _callBack, _songConfig, field);
    yLength_ = TapLength;
    tileSeconds_ = double(TapLength) / (double(Common::Speed) / field_->scrollScale);
    TakeObject(false);
    SceneObject* obj = blockObj.Get();
    if (!obj) return;
    obj->SetName(Format("id:{0}, time: {1}, blockType: {2}", _index + 1, _songConfig.time, _songConfig.type));
    RectTransform* rt = obj->transform();
    rt->SetLocalScale({1, 1, 1});
    rt->SetSizeDelta({LaneWidth, yLength_});
    rt->SetLocalPosition({xValue_, yValue_, 0});
    if (SceneObject* mask = obj->Find("MaskObj")) {
        checkImage = mask->GetComponent<Image>();
        // TapReach is a time, so the extra touch height grows with Speed and the time it covers
        // stays the same.
        float reach = TapReach * Common::Speed;
        mask->transform()->SetOffsetMax({0, reach});
        if (auto* box = mask->GetComponent<BoxCollider2D>()) {
            box->size = {LaneWidth, yLength_ + reach};
            box->offset = {0, 0};
            collider_ = box;
            colliderInstanceID_ = box->GetInstanceID();
        }
    }
    SetActiveObject(false);
}

BlockBase::BlockBase(const SongConfig& _startConfig, const SongConfig& _endConfig, int _index, TileCallBack _callBack,
                     const TileField* field) {
    Begin(_index, _callBack, _startConfig, field);
    // 1.5 s between the two records at a Speed of 1000 make 1500 units, so the end record must be
    // the later one.
    yLength_ = Common::Speed * (_endConfig.time - _startConfig.time);
    tileSeconds_ = double(yLength_) / double(Common::Speed) * field_->scrollScale;
    MaskLength = std::min(MaskLength, yLength_);
    TakeObject(true);
    SceneObject* obj = blockObj.Get();
    if (!obj) return;
    obj->SetName(Format("id:{0}, time: {1}, blockType: {2}", _index + 1, _startConfig.time, _startConfig.type));
    RectTransform* rt = obj->transform();
    rt->SetLocalScale({1, 1, 1});
    rt->SetSizeDelta({LaneWidth, yLength_});
    rt->SetLocalPosition({xValue_, yValue_, 0});
    lineImage = ImageOf(obj, "Line");
    pointImage = ImageOf(obj, "Point");
    maskImage = ImageOf(obj, "Mask");
    if (auto* box = obj->GetComponent<BoxCollider2D>()) {
        box->size = {LaneWidth, yLength_};
        box->offset = {0, yLength_ / 2};
        collider_ = box;
        colliderInstanceID_ = box->GetInstanceID();
    }
    if (Image* mask = maskImage.Get()) {
        mask->gameObject()->SetActive(false);
        mask->transform()->SetSizeDelta({LaneWidth, MaskLength});
    }
    SetActiveObject(false);
}

BlockBase::~BlockBase() { tween::Kill(colorTweener); }

RectTransform* BlockBase::BlockTrans() const { return blockTrans_.Get(); }
BoxCollider2D* BlockBase::Collider() const { return collider_.Get(); }

void BlockBase::SetActiveObject(bool active) {
    if (shown_ == active) return;
    shown_ = active;
    if (SceneObject* obj = blockObj.Get()) obj->SetActive(active);
}

void BlockBase::RefreshSceneData(int32_t sceneId, Color effectColor) {
    Image* img = blockImage.Get();
    AtlasManager& atlas = AtlasManager::Instance();
    // A missing sprite keeps the template's look rather than a blank tile.
    if (auto sprite = atlas.LoadSprite("Block", Format("Block_00{0}a", sceneId)); sprite && img) img->sprite = sprite;
    // Scene 6 draws a random colour and leaves effectColor unused; black stands in when the text
    // cannot be parsed. The image keeps its own alpha.
    if (sceneId == 6) {
        Color c{0, 0, 0, 1};
        if (!Color::TryParseHtml(ConfigData::Instance().GetRandomColor(), c)) c = Color{0, 0, 0, 1};
        blockColor = c;
        if (img) img->color = Color{c.r, c.g, c.b, img->color.a};
    } else {
        blockColor = effectColor;
    }
    if (blockType_ != SongNoteType::LongStart) return;
    // The indicator starts at 200 units, or at the tile's whole length if that is shorter: 150 for
    // a tile of 150.
    MaskLength = std::min(200.0f, yLength_);
    startTime = 0;
    auto set = [&](const Handle<Image>& h, const char* suffix) {
        Image* i = h.Get();
        if (!i) return;
        if (auto s = atlas.LoadSprite("Block", Format("Block_00{0}", sceneId) + suffix)) i->sprite = s;
    };
    set(lineImage, "_Line");
    set(pointImage, "_Point");
    set(maskImage, "_Finger");
    if (Image* mask = maskImage.Get()) {
        mask->gameObject()->SetActive(false);
        mask->transform()->SetSizeDelta({LaneWidth, MaskLength});
    }
}

void BlockBase::Report(TileReport::Kind kind, BlockJudge judge, double error, Vector2 pos) {
    if (doneCallBack) doneCallBack(TileReport{kind, BlockIndex, judge, error, pos});
}

float BlockBase::ContainerY() const {
    RectTransform* tiles = Common::BlockTrans();
    return tiles ? tiles->anchoredPosition().y : 0;
}

double BlockBase::ErrorAt(double lagSeconds) const {
    // Where the lower edge stood against the dead line's lower edge when the finger came down.
    // In the player's seconds: a slowed practice loop keeps the windows as long as they feel.
    double d = double(yValue_) + ContainerY() - field_->deadLineY + lagSeconds * Common::Speed;
    // The minus makes late positive. With Speed 1000, an edge 50 below the line now and a lag of
    // 0.02 s, d is -50 + 20 = -30 and the error 0.03 s; at a clockRate of 0.5 it is 0.06 s. A rate
    // of 0 or less counts as 1.
    return -d / Common::Speed / double(field_->clockRate > 0 ? field_->clockRate : 1);
}

// Gives true when the tile took the finger, also for a precise miss; false leaves the tile as it
// was.
bool BlockBase::OnEventPointerDown(double lagSeconds) {
    // Only an untouched tile takes a tap: a hit tile is never judged twice.
    if (checkState_ != 0) return false;
    double error = ErrorAt(lagSeconds);
    BlockJudge judge = Judge(error * 1000, field_->mode, tileSeconds_ * 1000);
    if (Precise() && judge == BlockJudge::None) return false;   // not yet this tile's
    if (Precise() && judge == BlockJudge::Miss) {
        // Taken too early: the tile is lost as if it had passed.
        if (BoxCollider2D* box = collider_.Get()) box->SetEnabled(false);
        Report(TileReport::Kind::Missed, BlockJudge::Miss, error);
        return true;
    }
    bool holds = blockType_ == SongNoteType::LongStart;
    // For a hold the owner hears HoldStarted first and Judged after it. A tap tile plays its hit
    // effect here instead.
    if (holds) {
        IsHold = true;
        if (Image* mask = maskImage.Get()) mask->gameObject()->SetActive(true);
        Report(TileReport::Kind::HoldStarted);
    } else if (RectTransform* rt = blockTrans_.Get()) {
        GameLinks::PlayHitEffect(rt->position(), HitEffectTime, blockColor);
    }
    checkState_ = 1;
    if (BoxCollider2D* box = collider_.Get()) box->SetEnabled(false);
    tween::Kill(colorTweener);
    // Precise: the part still to hold stays in view (it shrinks into the line).
    if (Image* img = blockImage.Get(); img && !(holds && Precise())) colorTweener = tween::Fade(img, 0, kFadeTime);
    Report(TileReport::Kind::Judged, judge, error);
    if (Application::platform() == RuntimePlatform::Android) VibrateTools::Instance().StartVibrate(kVibrateMs);
    return true;
}

void BlockBase::OnEventPointerUp(double lagSeconds) {
    // A hold that is already full has IsHold false, so a finger lifted after the end changes
    // nothing.
    if (blockType_ != SongNoteType::LongStart || checkState_ != 1 || !IsHold) return;
    IsHold = false;
    if (Precise()) {
        // Judged against the end: let go within the Great window of it, the hold is whole.
        double endError =
            ErrorAt(lagSeconds) - double(yLength_) / Common::Speed / double(field_->clockRate > 0 ? field_->clockRate : 1);
        // ErrorAt speaks of the lower edge; taking off the hold's duration moves it to the upper
        // one. A hold of 1 s let go 0.9 s after its lower edge met the line gives -0.1 s, compared
        // as -100 ms. Only the early side is tested, since OnUpdaten completes a hold that reaches
        // its end.
        if (endError * 1000 < -JudgeWindow::Great) {
            Report(TileReport::Kind::HoldBroken, BlockJudge::Miss, endError);
            tween::Kill(colorTweener);
            if (Image* img = blockImage.Get()) colorTweener = tween::Fade(img, kMissedAlpha, kFadeTime);
        } else {
            Report(TileReport::Kind::HoldComplete, BlockJudge::None, endError,
                   Vector2{xValue_ - 30, yValue_ + ContainerY() + yLength_});
            tween::Kill(colorTweener);
            if (Image* img = blockImage.Get()) colorTweener = tween::Fade(img, 0, kFadeTime);
        }
    }
    Hide();
}

// The tile stays in state 0 here: the report lets the owner choose, and FinishMissed then closes
// it. No finger was involved, so the error is given as 0.
void BlockBase::MissByTime() {
    if (checkState_ != 0) return;
    if (BoxCollider2D* box = collider_.Get()) box->SetEnabled(false);
    Report(TileReport::Kind::Missed, BlockJudge::Miss, 0);
}

void BlockBase::FinishMissed() {
    if (Precise())
        if (Image* img = blockImage.Get()) {
            tween::Kill(colorTweener);
            img->color.a = kMissedAlpha;
        }
    Hide();
}

void BlockBase::ShrinkHeld(float containerY) {
    RectTransform* rt = blockTrans_.Get();
    if (!rt) return;
    float line = field_->deadLineY - containerY;   // the dead line in the container
    // Clamping keeps the lower edge inside the tile: for one from 3000 to 4000 with the line at
    // 3400, 600 units remain; a line still below 3000 leaves it whole, one past 4000 leaves 0.
    float bottom = std::clamp(line, yValue_, yValue_ + yLength_);
    rt->SetLocalPosition({xValue_, bottom, 0});
    rt->SetSizeDelta({LaneWidth, yValue_ + yLength_ - bottom});
    if (Image* mask = maskImage.Get())
        mask->transform()->SetSizeDelta({LaneWidth, std::min(MaskLength, yValue_ + yLength_ - bottom)});
}

void BlockBase::OnUpdaten(float containerY, float deltaTime) {
    if (checkState_ == 2) return;
    // Gone once the top edge is at or below the bottom of the screen.
    if (yValue_ + containerY + yLength_ <= 0) {
        // A hit tile has had its judgement, so it only reports Done; the report comes before Hide,
        // which clears the callback.
        if (checkState_ == 1) {
            IsHold = false;
            Report(TileReport::Kind::Done);
            Hide();
            return;
        }
        // The owner takes a life and finishes the tile, unless that was the last life: then the
        // tile stays untouched for the revive.
        Report(TileReport::Kind::Missed, BlockJudge::Miss, 0);
        return;
    }
    if (blockType_ != SongNoteType::LongStart || !IsHold) return;
    if (Precise()) {
        ShrinkHeld(containerY);
        if (yValue_ + yLength_ + containerY - field_->deadLineY <= 0) {
            // Held to its end.
            IsHold = false;
            Report(TileReport::Kind::HoldComplete, BlockJudge::None, 0,
                   Vector2{xValue_ - 30, yValue_ + containerY + yLength_});
        }
        return;
    }
    startTime += deltaTime;
    // The indicator starts at MaskLength: with 200 of 1000 units and a Speed of 1000 it is full
    // after 0.8 s of holding.
    float fill = MaskLength + startTime * Common::Speed;
    if (fill >= yLength_) {
        // IsHold falls before the report so that a hold completes once; AutoPlay reads it to lift
        // its finger. State 1 remains until the tile leaves the screen.
        IsHold = false;
        Report(TileReport::Kind::HoldComplete, BlockJudge::None, 0,
               Vector2{xValue_ - 30, yValue_ + containerY + yLength_});
        fill = yLength_;
    }
    if (Image* mask = maskImage.Get()) mask->transform()->SetSizeDelta({LaneWidth, fill});
}

// Ends the tile for input and updates but does not switch its object off; SetActiveObject does
// that. State 2 stops OnUpdaten and further taps, and a second call changes nothing.
void BlockBase::Hide() {
    doneCallBack = TileCallBack();
    checkState_ = 2;
    IsHold = false;
    if (BoxCollider2D* box = collider_.Get()) box->SetEnabled(false);
    tween::Kill(colorTweener);
    colorTweener = tween::Tween();
}

void BlockBase::Dispose() {
    Hide();
    // The tweens are looked up by the transform's pointer, so they are killed before the handles
    // are reset.
    if (RectTransform* rt = blockTrans_.Get()) tween::KillTarget(rt);
    blockObj.Reset();
    blockTrans_.Reset();
    collider_.Reset();
}
