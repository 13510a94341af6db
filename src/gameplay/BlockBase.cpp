#include "gameplay/BlockBase.h"

#include <algorithm>

#include "core/Common.h"
#include "core/StringFormat.h"
#include "core/VibrateTools.h"
#include "engine/Application.h"
#include "engine/Physics2D.h"
#include "engine/SceneObject.h"
#include "engine/ui/Image.h"
#include "gameplay/BlockManager.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/GameLinks.h"
#include "services/ConfigData.h"
#include "ui/AtlasManager.h"
#include "ui/GamePoolManager.h"

using namespace engine;

int32_t BlockBase::HitCount = 0;

namespace {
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

void BlockBase::Begin(int index, const IntCallBack& callBack, const SongConfig& record) {
    BlockIndex = index;
    doneCallBack = callBack;
    checkState_ = 0;
    if (index == 0) HitCount = 0;   // the first tile of a chart starts the combo afresh
    blockType_ = record.type;
    xValue_ = LaneX(record.posx);
    blockTime_ = record.time + LeadTime;
    yValue_ = blockTime_ * Common::Speed;
}

void BlockBase::TakeObject(bool longTile) {
    SceneObject* obj = GamePoolManager::Instance().NewObjByPoolType(longTile ? PoolType::LongBlock : PoolType::Block);
    blockObj = obj;
    if (!obj) return;
    blockTrans_ = obj->transform();
    blockImage = obj->GetComponent<Image>();
}

BlockBase::BlockBase(const SongConfig& _songConfig, int _index, IntCallBack _callBack) {
    Begin(_index, _callBack, _songConfig);
    yLength_ = TapLength;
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

BlockBase::BlockBase(const SongConfig& _startConfig, const SongConfig& _endConfig, int _index, IntCallBack _callBack) {
    Begin(_index, _callBack, _startConfig);
    yLength_ = Common::Speed * (_endConfig.time - _startConfig.time);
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
    if (sceneId == 6) {
        Color c{0, 0, 0, 1};
        if (!Color::TryParseHtml(ConfigData::Instance().GetRandomColor(), c)) c = Color{0, 0, 0, 1};
        blockColor = c;
        if (img) img->color = Color{c.r, c.g, c.b, img->color.a};
    } else {
        blockColor = effectColor;
    }
    if (blockType_ != SongNoteType::LongStart) return;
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

void BlockBase::OnEventPointerDown(double lagSeconds) {
    // Only an untouched tile takes a tap: a hit tile is never judged twice.
    if (checkState_ != 0) return;
    if (blockType_ == SongNoteType::LongStart) {
        IsHold = true;
        if (Image* mask = maskImage.Get()) mask->gameObject()->SetActive(true);
        BlockManager::Instance().OnHoldStarted(BlockIndex);
    } else if (RectTransform* rt = blockTrans_.Get()) {
        GameLinks::PlayHitEffect(rt->position(), HitEffectTime, blockColor);
    }
    checkState_ = 1;
    if (BoxCollider2D* box = collider_.Get()) box->SetEnabled(false);
    tween::Kill(colorTweener);
    if (Image* img = blockImage.Get()) colorTweener = tween::Fade(img, 0, kFadeTime);

    // Where the lower edge stood against the dead line's lower edge when the finger came down.
    float containerY = BlockManager::Instance().ContainerY();
    double d = double(yValue_) + containerY - GameCtrl::Instance().DeadLineY + lagSeconds * Common::Speed;
    double L = yLength_;
    BlockJudge judge;
    GameCtrl& ctrl = GameCtrl::Instance();
    if (d >= -L && d <= L / 2) {
        judge = BlockJudge::Perfect;
        HitCount += 1;
        BlockManager::Instance().RecordJudge(BlockIndex, judge, -d / Common::Speed);
        ctrl.OnHandleHitCount(HitCount);
    } else if (d > L / 2 && d < L) {
        judge = BlockJudge::Great;
        HitCount = 0;
        BlockManager::Instance().RecordJudge(BlockIndex, judge, -d / Common::Speed);
        ctrl.OnHandleHitCount(0);
    } else if (d < -L) {
        judge = BlockJudge::Cool;
        HitCount = 0;
        BlockManager::Instance().RecordJudge(BlockIndex, judge, -d / Common::Speed);
        ctrl.OnHandleHitCount(-1);
    } else {
        BlockManager::Instance().RecordJudge(BlockIndex, BlockJudge::None, -d / Common::Speed);
    }
    if (Application::platform() == RuntimePlatform::Android) VibrateTools::Instance().StartVibrate(kVibrateMs);
}

void BlockBase::OnEventPointerUp() {
    if (blockType_ != SongNoteType::LongStart || checkState_ != 1 || !IsHold) return;
    IsHold = false;
    Hide();
}

void BlockBase::OnUpdaten(float containerY, float deltaTime) {
    if (checkState_ == 2) return;
    // Gone once the top edge is at or below the bottom of the screen.
    if (yValue_ + containerY + yLength_ <= 0) {
        if (checkState_ == 1) {
            IsHold = false;
            if (doneCallBack) doneCallBack(BlockIndex);
            Hide();
            return;
        }
        HitCount = 0;
        BlockManager::Instance().RecordJudge(BlockIndex, BlockJudge::Miss, 0);
        GameCtrl& ctrl = GameCtrl::Instance();
        int lives = ctrl.ReduceBlood();
        if (lives < 0) {
            GameLinks::PlayAudio("duang");
            GameCtrl::BroadcastScore(-1, -1);
            ctrl.OnHandleGameState(GameState::GameDie);   // the tile stays untouched for the revive
            return;
        }
        if (doneCallBack) doneCallBack(BlockIndex);
        GameCtrl::BroadcastScore(-1, -1);
        Hide();
        return;
    }
    if (blockType_ != SongNoteType::LongStart || !IsHold) return;
    startTime += deltaTime;
    float fill = MaskLength + startTime * Common::Speed;
    if (fill >= yLength_) {
        IsHold = false;
        GameLinks::PlayAudio("diamond");
        GameCtrl::BroadcastLongBlockPos(Vector2{xValue_ - 30, yValue_ + containerY + yLength_});
        fill = yLength_;
    }
    if (Image* mask = maskImage.Get()) mask->transform()->SetSizeDelta({LaneWidth, fill});
}

void BlockBase::Hide() {
    doneCallBack = IntCallBack();
    checkState_ = 2;
    IsHold = false;
    if (BoxCollider2D* box = collider_.Get()) box->SetEnabled(false);
    tween::Kill(colorTweener);
    colorTweener = tween::Tween();
}

void BlockBase::Dispose() {
    Hide();
    if (RectTransform* rt = blockTrans_.Get()) tween::KillTarget(rt);
    blockObj.Reset();
    blockTrans_.Reset();
    collider_.Reset();
}
