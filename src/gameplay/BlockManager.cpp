/*
 * Turns a song's chart into tiles and runs them frame by frame. LoadConfig checks the chart,
 * builds the tiles into blockList and sorts their indices twice, by lower and by upper edge.
 * Cursors walk those two orders, so a frame deals with the few tiles near a screen edge or the
 * dead line instead of the whole song. OnUpdaten reads the input first, then shows, misses and
 * updates tiles, and ends the run. Tiles answer through OnTileReport, which passes on to the owner
 * what concerns the run. An index into blockList identifies a tile everywhere, so the index lists
 * have to be emptied together with it, as GameEnd does.
 */
#include "gameplay/BlockManager.h"

#include <algorithm>
#include <cmath>

#include "core/Common.h"
#include "data/SongConfigScriptObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Physics2D.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "platform/tween/Tween.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/GameLinks.h"
#include "services/ConfigData.h"
#include "ui/GamePoolManager.h"

using namespace engine;

namespace {
constexpr float kShowMargin = 120;   // tiles are shown a little before they enter the screen
// Keys and codes run in parallel, from the left lane to the right. BlockBase::LaneX turns the
// codes into -405, -135, 135 and 405, which LaneOf maps back to lanes 0 to 3.
constexpr Key kLaneKeys[4] = {Key::D, Key::F, Key::J, Key::K};
constexpr float kLaneCodes[4] = {-2, -1, 1, 2};
constexpr float kLowerPart = 0.5f;     // precise: lane touches count in the lower half of the screen
constexpr float kFlashAlpha = 0.12f;   // a lane touched with no tile near
constexpr float kFlashTime = 0.15f;

bool Finite(float v) { return std::isfinite(v); }

// Whether a control of the UI above the field (the HUD's pause button) took this pointer's
// press this frame: such a touch is that control's, not the tile's under it.
bool TakenByUi(int pointerId) {
    SceneObject* taker = EventSystem::PressedThisFrame(pointerId);
    if (!taker) return false;
    // The field's own layers can be what the press landed on. A taker that is one of these roots
    // or lies under one leaves the touch to the tiles.
    for (RectTransform* field : {Common::SceneTrans(), Common::BlockTrans(), Common::EffectTrans()}) {
        SceneObject* root = field ? field->gameObject() : nullptr;
        if (root && (taker == root || taker->IsChildOf(root))) return false;
    }
    return true;
}
}  // namespace

void BlockManager::Init() {
    Input::multiTouchEnabled = true;
    hits_.reserve(16);
    downFingers_.reserve(16);
}

const std::vector<BlockManager::Judgement>& BlockManager::Judgements() const {
    return GameCtrl::Instance().Run().judgements;
}

void BlockManager::Dispose() { blockList.clear(); }

// Returns an empty text for a chart that can be played, else the reason for the log. Long tiles
// are paired like brackets, exactly as LoadConfig does it: with starts at 1.0 and 2.0, an end at
// 3.0 closes the one at 2.0. Only the first record's beat period is tested because the scroll
// speed is taken from that one.
std::string BlockManager::CheckChart(const std::vector<SongConfig>& chart, float speedFactor) {
    if (chart.empty()) return "the chart is empty";
    if (!Finite(speedFactor) || speedFactor <= 0) return "the song speed is not a number above 0";
    if (!Finite(chart.front().bpm) || chart.front().bpm <= 0) return "the beat period is not a number above 0";
    std::vector<const SongConfig*> starts;
    for (const SongConfig& c : chart) {
        if (!Finite(c.time)) return "a note time is not a number";
        if (c.type == SongNoteType::LongStart || c.type == SongNoteType::DoubleLongStart) {
            starts.push_back(&c);
        } else if (c.type == SongNoteType::LongEnd || c.type == SongNoteType::DoubleLongEnd) {
            if (starts.empty()) return "a long tile ends without a start at " + std::to_string(c.time);
            // The times are known to be finite here, so this refuses equal times as well: a hold
            // needs a length above zero.
            if (!(c.time > starts.back()->time)) return "a long tile does not end after its start at " + std::to_string(c.time);
            starts.pop_back();
        }
    }
    return "";
}

bool BlockManager::LoadConfigBySongID(int SongID) {
    // Clearing comes before the lookup, so an unknown song leaves an empty field and not the tiles
    // of the previous one.
    GameEnd();
    std::vector<SongConfig>* chart = SongConfigScriptObject::Instance().GetSongConfigArr(SongID);
    if (!chart) return false;   // logged by the chart set
    return LoadConfig(*chart, ConfigData::Instance().GetSongSpeed(SongID));
}

void BlockManager::Add(std::unique_ptr<BlockBase> tile) {
    // The size before the push is the index the tile is about to get, and the same number it was
    // built with through next(). Swapping the two lines would shift every lookup by one.
    idDic[tile->ColliderInstanceID()] = int32_t(blockList.size());
    blockList.push_back(std::move(tile));
}

// The largest number of tiles whose lower edges lie within the given time of each other, found
// with a window sliding over byBottom_. At speed 960, 0.5 s spans 480 units: lower edges at 0,
// 240, 480 and 960 give 3, since an edge exactly on the span still counts. Needs the sorted order
// from LoadConfig and a time that is not negative.
int BlockManager::MostTilesWithin(float seconds) const {
    const float span = seconds * Common::Speed;   // field units the tiles fall meanwhile
    int most = 0;
    for (size_t first = 0, last = 0; last < byBottom_.size(); ++last) {
        const float y = blockList[size_t(byBottom_[last])]->YValue();
        while (blockList[size_t(byBottom_[first])]->YValue() < y - span) ++first;
        most = std::max(most, int(last - first + 1));
    }
    return most;
}

// Replaces the loaded tiles with those of the chart. A chart that fails the check leaves the field
// empty and the run score reset. The beat period divides the speed, so the check has to come
// first: factor 1, period 0.5 and scroll scale 1 give 480 / 0.5 = 960 units per second, at which a
// tap tile passes in one beat.
bool BlockManager::LoadConfig(const std::vector<SongConfig>& chart, float speedFactor) {
    GameEnd();
    GameCtrl& ctrl = GameCtrl::Instance();
    ctrl.ResetRunScore();   // the first tile of a chart starts the combo afresh
    if (std::string why = CheckChart(chart, speedFactor); !why.empty()) {
        Log::Error("the chart cannot be played: " + why);
        return false;
    }
    // Each tile is handed a pointer to field_, so it is filled in before the first one is built
    // and must outlive them all.
    field_.deadLineY = ctrl.DeadLineY;
    field_.mode = ctrl.Run().mode;
    field_.scrollScale = ctrl.ScrollScale();
    field_.clockRate = float(ctrl.clockRate);
    // The scroll scale spreads the tiles further apart or closer; their times stay.
    Common::Speed = speedFactor * BlockBase::TapLength / chart.front().bpm * field_.scrollScale;
    TotalTime = chart.back().time;
    // A record makes two tiles at most, so this bound spares both containers from growing during
    // the build.
    blockList.reserve(chart.size() * 2);
    idDic.reserve(chart.size() * 2);
    // The callback holds this manager's address, so the manager must not move or go away while
    // tiles can still report.
    TileCallBack done = [this](const TileReport& r) { OnTileReport(r); };
    auto next = [&] { return int(blockList.size()); };
    for (const SongConfig& c : chart) {
        switch (c.type) {
            case SongNoteType::Tap: Add(std::make_unique<BlockBase>(c, next(), done, &field_)); break;
            case SongNoteType::DoubleTap: {
                Add(std::make_unique<BlockBase>(c, next(), done, &field_));
                // The second tile of a double gets just the time, the type and the mirrored lane;
                // the record's other fields stay at their defaults.
                SongConfig partner;
                partner.time = c.time;
                partner.type = c.type;
                partner.posx = PartnerLane(c.posx);
                Add(std::make_unique<BlockBase>(partner, next(), done, &field_));
                break;
            }
            case SongNoteType::LongStart:
            // A start builds nothing yet: the tile's length is known once its end record arrives.
            case SongNoteType::DoubleLongStart: configStack.push(c); break;
            case SongNoteType::LongEnd: {
                // CheckChart has proved that an open start exists for each end, which is why the
                // stack is read without a test.
                SongConfig start = configStack.top();
                configStack.pop();
                Add(std::make_unique<BlockBase>(start, c, next(), done, &field_));
                break;
            }
            // The end record's type decides that a pair is built. Both tiles share the same start
            // and end times and differ in their lane.
            case SongNoteType::DoubleLongEnd: {
                SongConfig start = configStack.top();
                configStack.pop();
                Add(std::make_unique<BlockBase>(start, c, next(), done, &field_));
                SongConfig partner = start;
                partner.posx = PartnerLane(start.posx);
                Add(std::make_unique<BlockBase>(partner, c, next(), done, &field_));
                break;
            }
            default: break;
        }
    }
    // Two orders are needed because a long tile can start before a tap tile and end after it: a
    // hold from 0 to 2000 comes before a tap from 500 to 980 by lower edge, but after it by upper
    // edge. The stable sort keeps tiles with equal edges in build order.
    size_t n = blockList.size();
    byBottom_.resize(n);
    byTop_.resize(n);
    for (size_t i = 0; i < n; ++i) byBottom_[i] = byTop_[i] = int32_t(i);
    std::stable_sort(byBottom_.begin(), byBottom_.end(),
                     [&](int32_t a, int32_t b) { return blockList[a]->YValue() < blockList[b]->YValue(); });
    std::stable_sort(byTop_.begin(), byTop_.end(),
                     [&](int32_t a, int32_t b) { return blockList[a]->TopValue() < blockList[b]->TopValue(); });
    // The furthest a tap area can reach above its tile's lower edge, with one unit to spare. With
    // a tallest tile of 480 at speed 960 it is 480 + 96 + 1 = 577. CollidersUnder stops its search
    // by it.
    maxReach_ = 0;
    for (auto& tile : blockList) maxReach_ = std::max(maxReach_, tile->YLength());
    maxReach_ += BlockBase::TapReach * Common::Speed + 1;
    work_.reserve(n);
    holdList_.reserve(16);
    ctrl.ReserveJudgements(n + 16);
    ++generation_;
    // Shows the first tiles at once, since OnUpdaten does not get as far as this while the game is
    // not running.
    RefreshVisible();
    return true;
}

// Puts the last chosen skin on freshly built tiles. The skin fields outlive GameEnd, so this works
// after a reload; before the first RefreshBlockTexture it does nothing.
void BlockManager::ReapplySkin() {
    if (skinned_) RefreshBlockTexture(skinScene_, skinColor_);
}

void BlockManager::RefreshBlockTexture(int32_t sceneId, Color color) {
    skinned_ = true;
    skinScene_ = sceneId;
    skinColor_ = color;
    // Tiles already touched keep the look they have.
    for (size_t i = 0; i < blockList.size(); ++i)
        if (blockList[i]->CheckState() == 0) blockList[i]->RefreshSceneData(sceneId, color);
}

// Undoes the hiding at the end of OnUpdaten after the field was moved back. With the container at
// -1000, a tile whose top is at 1200 stands at 200 and is shown again, while one at 900 is still
// below the screen and stops the walk, as all before it in byTop_ end no higher.
void BlockManager::ShowRewound(float containerY) {
    while (goneCursor_ > 0) {
        BlockBase& tile = *blockList[size_t(byTop_[goneCursor_ - 1])];
        if (tile.TopValue() + containerY <= 0) break;
        tile.SetActiveObject(true);
        --goneCursor_;
    }
}

// Activates tiles as they near the upper edge. With a screen height of 1920 and the container at
// -3000, tiles with a lower edge below 1920 + 120 + 3000 = 5040 are due. The cursor does not go
// back on a rewind, so tiles already shown stay active above the screen.
void BlockManager::RefreshVisible() {
    if (RectTransform* tiles = Common::BlockTrans()) {
        containerY_ = tiles->anchoredPosition().y;
        if (RectTransform* parent = tiles->parent()) screenTop_ = parent->size().y;
    }
    float limit = screenTop_ + kShowMargin - containerY_;
    while (showCursor_ < byBottom_.size() && blockList[byBottom_[showCursor_]]->YValue() < limit) {
        BlockBase& tile = *blockList[byBottom_[showCursor_]];
        // A finished tile stays hidden, but the cursor still passes it.
        if (tile.CheckState() != 2) tile.SetActiveObject(true);
        ++showCursor_;
    }
}

// Reads the live position, while containerY_ is the copy taken at the start of the frame or by
// RefreshVisible.
float BlockManager::ContainerY() const {
    RectTransform* tiles = Common::BlockTrans();
    return tiles ? tiles->anchoredPosition().y : 0;
}

float BlockManager::LastTop() const {
    return byTop_.empty() ? 0 : blockList[byTop_.back()]->TopValue();
}

// An index stays listed after its hold has ended, until OnUpdaten sweeps the list, so code that
// walks holdList_ to find a held tile also tests IsHold.
void BlockManager::OnHoldStarted(int32_t index) {
    if (std::find(holdList_.begin(), holdList_.end(), index) == holdList_.end()) holdList_.push_back(index);
}

void BlockManager::ReleaseHolds() {
    for (int32_t index : holdList_) blockList[size_t(index)]->OnEventPointerUp();
    holdList_.clear();
    downFingers_.clear();
}

// Hold starts are kept here for the per-frame hold work and go no further. For a miss the owner's
// answer counts: true, or no owner at all, finishes the tile, while false leaves it untouched for
// the revive, which MissPassed recognises by its state still being 0. The answer to other reports
// is ignored.
void BlockManager::OnTileReport(const TileReport& r) {
    if (r.index < 0 || size_t(r.index) >= blockList.size()) return;
    BlockBase& tile = *blockList[size_t(r.index)];
    switch (r.kind) {
        case TileReport::Kind::HoldStarted: OnHoldStarted(r.index); return;
        case TileReport::Kind::Done: return;   // the run ends once the last tile in time is gone
        case TileReport::Kind::Missed: {
            bool goesOn = !onTileReport || onTileReport(r);
            if (goesOn) tile.FinishMissed();
            return;
        }
        default:
            if (onTileReport) onTileReport(r);
            return;
    }
}

// Lanes 0 to 3 from left to right over -540 to 540, the right edge excluded: -405 gives 0, 0 gives
// 2 and 540 gives -1. The negated test also sends a NaN to -1, and ruling out x below -540 first
// matters because the cast would round a small negative to lane 0.
int BlockManager::LaneOf(float x) {
    if (!(x >= -2 * BlockBase::LaneWidth && x < 2 * BlockBase::LaneWidth)) return -1;
    return int((x + 2 * BlockBase::LaneWidth) / BlockBase::LaneWidth);
}

// Gives a precise tap to a tile of the lane and returns whether one took it. Errors are seconds,
// late positive, and the windows are milliseconds. Going up byBottom_ the tiles are ever earlier
// for this tap, so the first one beyond the early reach ends the search for all that follow.
bool BlockManager::PressLane(int lane, double lagSeconds) {
    if (lane < 0 || lane > 3) return false;
    // The lane's earliest untouched tile still open to a tap; tiles later than the early-miss
    // reach are not this tap's.
    for (size_t k = missCursor_; k < byBottom_.size(); ++k) {
        BlockBase& tile = *blockList[size_t(byBottom_[k])];
        double error = tile.ErrorAt(lagSeconds);
        if (error * 1000 < -JudgeWindow::EarlyMiss) break;
        // Past its last window it is missed by time this frame; the tap is for what comes next.
        if (tile.CheckState() != 0 || LaneOf(tile.XValue()) != lane || error * 1000 > JudgeWindow::Cool) continue;
        // A tile may refuse the tap, and then the next one in the lane gets its chance.
        if (tile.OnEventPointerDown(lagSeconds)) return true;
    }
    FlashLane(lane);
    return false;
}

void BlockManager::ReleaseLane(int lane, double lagSeconds) {
    for (int32_t index : holdList_) {
        BlockBase& tile = *blockList[size_t(index)];
        if (tile.IsHold && LaneOf(tile.XValue()) == lane) {
            tile.OnEventPointerUp(lagSeconds);
            return;
        }
    }
}

// The strip is created on the lane's first empty tap and found again by its name afterwards, so
// its size stays the one from that moment.
void BlockManager::FlashLane(int lane) {
    RectTransform* scene = Common::SceneTrans();
    if (!scene) return;
    std::string name = "LaneFlash" + std::to_string(lane);
    SceneObject* obj = scene->gameObject()->Find(name);
    if (!obj) {
        // Under the tiles, over the background: the lane lights faintly where nothing was.
        obj = SceneObject::Create(name, scene->gameObject());
        if (SceneObject* lanes = scene->gameObject()->Find("Lanes")) obj->SetSiblingIndex(lanes->GetSiblingIndex() + 1);
        RectTransform* rt = obj->transform();
        rt->SetAnchors({0.5f, 0}, {0.5f, 0});
        rt->SetPivot({0.5f, 0});
        rt->SetSizeDelta({BlockBase::LaneWidth, screenTop_ * kLowerPart});
        // The lane centres again: lane 0 lands at -405 and lane 3 at 405.
        rt->SetAnchoredPosition({(lane - 1.5f) * BlockBase::LaneWidth, 0});
        auto* img = obj->AddComponent<Image>();
        // The strip covers the lower half of its lane and must not catch presses itself.
        img->raycastTarget = false;
        img->color = Color{1, 1, 1, 0};
    }
    if (Image* img = obj->GetComponent<Image>()) {
        // A fade still running from the previous tap would go on pulling the alpha down, so it is
        // ended before the new flash starts.
        tween::KillTarget(img);
        img->color.a = kFlashAlpha;
        tween::Fade(img, 0, kFlashTime);
    }
}

void BlockManager::MissPassed() {
    // The lower edge passed the line more than the Cool window ago: missed, in time order.
    GameCtrl& ctrl = GameCtrl::Instance();
    if (ctrl.totalTime < lastClock_) missCursor_ = 0;   // rewound by a death
    lastClock_ = ctrl.totalTime;
    // The state is tested for each tile because a miss can end the run in the middle of the loop.
    while (missCursor_ < byBottom_.size() && ctrl.GameState == GameState::GameRunning) {
        BlockBase& tile = *blockList[size_t(byBottom_[missCursor_])];
        // The same limit as in PressLane: a tile exactly at the Cool window is still open to a
        // tap, and one past it is missed here.
        if (tile.ErrorAt(0) * 1000 <= JudgeWindow::Cool) break;
        if (tile.CheckState() == 0) {
            tile.MissByTime();
            if (tile.CheckState() == 0) break;   // the lives ran out: it waits for the revive
        }
        ++missCursor_;
    }
}

double BlockManager::TouchLag(double eventTime) const {
    // In run-clock seconds, which a practice loop moves slower.
    double lag = (Time::time - eventTime) * GameCtrl::Instance().clockRate;
    return std::clamp(lag, 0.0, std::max(GameCtrl::Instance().SteadyAdvance(), GameCtrl::Instance().FrameAdvance()));
}

Vector2 BlockManager::FieldToScreen(Vector2 field) {
    RectTransform* tiles = Common::BlockTrans();
    Camera* cam = Common::UICamera();
    if (!tiles || !cam) return field;
    return cam->WorldToScreenPoint(tiles->TransformPoint(field));
}

// Fills the list with the colliders of shown tiles under the point. The point is taken into the
// container, where the tiles' edges are fixed, so the sorted order narrows the search: at y 1000
// with a reach of 577, only lower edges from 423 to 1000 are tested.
void BlockManager::CollidersUnder(Vector2 world, std::vector<BoxCollider2D*>& out) const {
    out.clear();
    RectTransform* tiles = Common::BlockTrans();
    if (!tiles || byBottom_.empty()) return;
    float y = tiles->InverseTransformPoint(world).y;
    // Tiles whose lower edge is at or below the point, back to the tallest tap area below it.
    auto end = std::upper_bound(byBottom_.begin(), byBottom_.end(), y,
                                [&](float v, int32_t i) { return v < blockList[size_t(i)]->YValue(); });
    for (auto it = end; it != byBottom_.begin();) {
        const BlockBase& tile = *blockList[size_t(*--it)];
        if (tile.YValue() < y - maxReach_) break;
        BoxCollider2D* box = tile.Collider();
        if (box && box->enabled() && tile.shown_ && box->ContainsWorldPoint(world)) out.push_back(box);
    }
}

// Handles a press (pointType 0) or a release (pointType 1) at a screen point. The result says
// whether the press found a tile, which the key lanes use to decide on a second try. A precise
// release returns true whenever the container exists, held tile or not.
bool BlockManager::OnHandlePointDown(Vector2 screenPos, int pointType, double lagSeconds) {
    Camera* cam = Common::UICamera();
    if (!cam) return false;
    Vector2 world = cam->ScreenToWorldPoint(screenPos);
    if (pointType == 1 && field_.mode == JudgeMode::Precise) {
        // A held tile ends when the finger leaves the glass in its lane.
        RectTransform* tiles = Common::BlockTrans();
        if (tiles) ReleaseLane(LaneOf(tiles->InverseTransformPoint(world).x), lagSeconds);
        return tiles != nullptr;
    }
    if (pointType == 1) {
        // Only a long tile being held ends on a release, and only over itself.
        for (int32_t index : holdList_) {
            BlockBase& tile = *blockList[size_t(index)];
            BoxCollider2D* box = tile.Collider();
            if (tile.IsHold && box && box->ContainsWorldPoint(world)) {
                tile.OnEventPointerUp();
                return true;
            }
        }
        return false;
    }
    if (field_.mode == JudgeMode::Precise) {
        RectTransform* tiles = Common::BlockTrans();
        if (!tiles) return false;
        Vector2 p = tiles->InverseTransformPoint(world);
        // Adding the container's offset turns the field height into a screen height: 3500 with the
        // container at -3000 is 500, inside the lower half of a 1920 screen.
        if (p.y + containerY_ > screenTop_ * kLowerPart) return false;
        return PressLane(LaneOf(p.x), lagSeconds);
    }
    CollidersUnder(world, hits_);
    BlockBase* lowest = nullptr;
    for (BoxCollider2D* box : hits_) {
        auto it = idDic.find(box->GetInstanceID());
        if (it == idDic.end()) {
            Log::Error("the index is null: " + std::to_string(box->GetInstanceID()));
            continue;
        }
        BlockBase* tile = blockList[size_t(it->second)].get();
        if (tile->CheckState() != 0) continue;
        // Tap areas reach above their tiles and can overlap the next one. The lowest untouched
        // tile wins, being the one that meets the line first.
        if (!lowest || tile->YValue() < lowest->YValue()) lowest = tile;
    }
    if (!lowest) return false;
    lowest->OnEventPointerDown(lagSeconds);
    return true;
}

void BlockManager::CheckTouchs() {
    for (const Touch& t : Input::touches()) {
        auto seen = std::find(downFingers_.begin(), downFingers_.end(), t.fingerId);
        if (t.phase == TouchPhase::Began) {
            // A finger whose press the UI took is recorded too. Otherwise its lifting in a later
            // frame would look like a down and up inside one frame and tap a tile.
            if (seen == downFingers_.end()) downFingers_.push_back(t.fingerId);
            if (!TakenByUi(t.fingerId)) OnHandlePointDown(t.position, 0, TouchLag(t.time));
        } else if (t.phase == TouchPhase::Ended) {
            // Down and up inside one frame still taps.
            if (seen != downFingers_.end()) downFingers_.erase(seen);
            else if (!TakenByUi(t.fingerId)) OnHandlePointDown(t.position, 0, TouchLag(t.time));
            OnHandlePointDown(t.position, 1, TouchLag(t.time));
        } else if (t.phase == TouchPhase::Canceled && seen != downFingers_.end()) {
            downFingers_.erase(seen);   // the system took the finger: neither a tap nor a release
        }
    }
    // When the mouse is simulated as a touch, the loop above has already handled the click, and
    // reading it here would count it twice.
    if (!Input::simulateTouchWithMouse) {
        if (Input::GetMouseButtonDown(0)) {
            if (!TakenByUi(-1)) OnHandlePointDown(Input::mousePosition(), 0);
        } else if (Input::GetMouseButtonUp(0)) OnHandlePointDown(Input::mousePosition(), 1);
    }
    // Desktop lanes: a finger at the lane's centre on the dead line. A key has no feel for where
    // the tile is, so a press that finds nothing on the line also looks at the top of the
    // "Perfect" range (half a tap tile above the line), where an early tile still is.
    for (int lane = 0; lane < 4; ++lane) {
        bool down = Input::GetKeyDown(kLaneKeys[lane]), up = Input::GetKeyUp(kLaneKeys[lane]);
        if (!down && !up) continue;
        // The dead line is fixed on the screen, so its place in the scrolling container is found
        // by taking off the offset: 384 with the container at -3000 is 3384. The keys then aim 2
        // units above it, at 3386, and on the second try at 3384 + 240 - 2 = 3622.
        float x = BlockBase::LaneX(kLaneCodes[lane]), line = GameCtrl::Instance().DeadLineY - containerY_;
        Vector2 onLine = FieldToScreen({x, line + 2});
        double lag = TouchLag(Input::GetKeyTime(kLaneKeys[lane]));
        if (field_.mode == JudgeMode::Precise) {
            if (down) PressLane(lane, lag);
            if (up) ReleaseLane(lane, lag);
            continue;
        }
        if (down && !OnHandlePointDown(onLine, 0, lag))
            OnHandlePointDown(FieldToScreen({x, line + BlockBase::TapLength / 2 - 2}), 0, lag);
        // The release follows the press, so a key struck and let go within one frame starts a hold
        // before ending it.
        if (up) OnHandlePointDown(onLine, 1, lag);
    }
    if (Input::GetKeyDown(Key::Space) || Input::GetKeyDown(Key::Escape))
        GameCtrl::Instance().OnHandleGameState(GameState::GamePause);
}

// One frame of the field. The container's position is read first because the touch code relies on
// it. Input, misses and tile updates can each change the game state, hence the repeated tests:
// once the run has stopped, the remaining steps are skipped.
void BlockManager::OnUpdaten() {
    GameCtrl& ctrl = GameCtrl::Instance();
    if (RectTransform* tiles = Common::BlockTrans()) containerY_ = tiles->anchoredPosition().y;
    CheckTouchs();
    if (ctrl.GameState != GameState::GameRunning) return;
    RefreshVisible();
    if (field_.mode == JudgeMode::Precise) MissPassed();
    if (ctrl.GameState != GameState::GameRunning) return;
    float cy = containerY_;
    work_.clear();
    // Gathers unfinished tiles that have left the bottom of the screen, without moving the cursor.
    // Held tiles are added below, and as one can be in both groups, the duplicates are removed
    // before the updates.
    for (size_t k = goneCursor_; k < byTop_.size(); ++k) {
        BlockBase& tile = *blockList[size_t(byTop_[k])];
        if (tile.TopValue() + cy > 0) break;
        if (tile.CheckState() != 2) work_.push_back(byTop_[k]);
    }
    for (int32_t index : holdList_)
        if (blockList[size_t(index)]->IsHold) work_.push_back(index);
    std::sort(work_.begin(), work_.end());
    work_.erase(std::unique(work_.begin(), work_.end()), work_.end());
    float dt = float(ctrl.FrameAdvance());
    for (int32_t index : work_) {
        // A death stops the frame's tile work: the rest waits for the revive.
        if (ctrl.GameState != GameState::GameRunning) break;
        blockList[size_t(index)]->OnUpdaten(cy, dt);
    }
    holdList_.erase(std::remove_if(holdList_.begin(), holdList_.end(),
                                   [&](int32_t i) { return !blockList[size_t(i)]->IsHold; }),
                    holdList_.end());
    // A death this frame rewinds the field: what has gone is counted again from where it ends up.
    if (ctrl.GameState != GameState::GameRunning) return;
    // The cursor stops at the first tile that is unfinished or still in view, so all tiles before
    // it are finished and hidden. ShowRewound depends on that when it walks back.
    while (goneCursor_ < byTop_.size()) {
        BlockBase& tile = *blockList[size_t(byTop_[goneCursor_])];
        if (tile.CheckState() != 2 || tile.TopValue() + cy > 0) break;
        tile.SetActiveObject(false);
        ++goneCursor_;
    }
    // A practice run does not end here, even with all its tiles done.
    if (ctrl.GameState == GameState::GameRunning && AllDone() && !ctrl.IsPractice())
        ctrl.OnHandleGameState(GameState::GameEnd);
}

int32_t BlockManager::GetBlockType(int index) const {
    if (index < 0 || size_t(index) >= blockList.size()) return SongNoteType::Tap;
    return blockList[size_t(index)]->BlockType();
}

// Empties the field for the next chart and can be called when it is already empty. Tiles are
// disposed of before the pools are destroyed because they wrap pooled objects. Everything that
// holds tile indices is cleared along with blockList, and the cursors return to the start.
void BlockManager::GameEnd() {
    for (auto& tile : blockList) tile->Dispose();
    blockList.clear();
    while (!configStack.empty()) configStack.pop();
    idDic.clear();
    byBottom_.clear();
    byTop_.clear();
    holdList_.clear();
    work_.clear();
    downFingers_.clear();
    showCursor_ = goneCursor_ = missCursor_ = 0;
    lastClock_ = 0;
    ++generation_;
    GamePoolManager::Instance().DestroyPool(PoolType::Block);
    GamePoolManager::Instance().DestroyPool(PoolType::LongBlock);
}
