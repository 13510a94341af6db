#pragma once
// Turns a song's chart into the tiles of one run, sets the song's scroll speed, routes touches
// (and the desktop's lane keys) to the tile under the finger, runs the live tiles' per-frame work
// and ends the run once the last tile in time has left the screen.
//
// Every tile is built when the chart loads; nothing is spawned during play. Per frame only the
// tiles that can change are visited: those whose top edge has left the screen and those being
// held (tiles are kept sorted by their edges), so a frame costs the same for 100 or 10 000
// tiles. Tiles are active scene objects only while on or near the screen, which keeps the draw
// list to what is visible, and a touch looks only at the tiles around its height.
//
// Casual runs take a touch on the tile under the finger. Precise runs take a touch anywhere in a
// lane in the lower half of the screen for that lane's next tile (so an early tap is judged
// early instead of being lost), and miss a tile as soon as its last window has passed; a touch
// with no tile near flashes its lane. The tiles report to this owner through their callback;
// what a report does to the run (score, lives, death) is the run's. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <stack>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Singleton.h"
#include "data/SongConfig.h"
#include "engine/Math.h"
#include "gameplay/BlockBase.h"

class BlockManager : public Singleton<BlockManager> {
public:
    using Judgement = RunScore::Entry;
    // Answers the tiles' reports for the run; true from a miss when the run goes on (the tile is
    // then finished). The run controller plugs itself in.
    std::function<bool(const TileReport&)> onTileReport;

    void Init() override;
    void Dispose() override;

    // Clears any earlier run's tiles and builds those of song `SongID`. False (logged, nothing
    // built) when the chart is missing or cannot be played.
    bool LoadConfigBySongID(int SongID);
    // Builds the tiles of a chart (the song's speed factor given).
    bool LoadConfig(const std::vector<SongConfig>& chart, float speedFactor);
    void RefreshBlockTexture(int32_t sceneId, engine::Color color);
    // Skins freshly built tiles as the last RefreshBlockTexture did (a practice pass lays its
    // tiles out again).
    void ReapplySkin();
    // Per running frame (from GameCtrl): touches, then the tiles that can change.
    void OnUpdaten();
    void GameEnd();
    int32_t GetBlockType(int index) const;

    // Why a chart cannot be played, or "" when it can.
    static std::string CheckChart(const std::vector<SongConfig>& chart, float speedFactor);

    float TotalTime = 0;   // the chart's last record's time, seconds
    float BlockTotal() const { return float(blockList.size()); }
    std::vector<std::unique_ptr<BlockBase>> blockList;
    std::stack<SongConfig> configStack;
    std::unordered_map<uint64_t, int32_t> idDic;

    // The tile container's y now.
    float ContainerY() const;
    // Shows the tiles on or near the screen for the container's current position.
    void RefreshVisible();
    // The field is being rewound to container y `containerY` (the death): finished tiles that
    // position brings back on screen are drawn again where they stood, still out of play.
    void ShowRewound(float containerY);
    // Every judgement of the run in the order they happened (the run's score keeps them).
    const std::vector<Judgement>& Judgements() const;
    void OnHoldStarted(int32_t index);
    // What the tiles of this chart share (the line, the judging mode, the scroll scale).
    const TileField& Field() const { return field_; }
    // Precise: a press in lane 0..3 (left to right) `lagSeconds` ago; true when a tile took it.
    bool PressLane(int lane, double lagSeconds);
    void ReleaseLane(int lane, double lagSeconds);
    static int LaneOf(float x);   // the lane of a field x, -1 outside the four
    // The fingers have left the field (pause, death): every hold ends as a release would.
    void ReleaseHolds();
    // Whether every tile has been played and has left the screen.
    bool AllDone() const { return !blockList.empty() && goneCursor_ >= byTop_.size(); }
    // The most tiles that reach the dead line within any `seconds` of the run: as many hit
    // bursts can be playing at once.
    int MostTilesWithin(float seconds) const;
    // Tile indices ordered by lower edge (the order they reach the dead line).
    const std::vector<int32_t>& TilesByBottom() const { return byBottom_; }
    // Changes whenever a chart is built or torn down.
    uint64_t Generation() const { return generation_; }
    // The top edge of the last tile in time (container units).
    float LastTop() const;
    // Screen point (pixels, lower-left origin) of a field point (container units, current frame).
    static engine::Vector2 FieldToScreen(engine::Vector2 field);
    // A touch began (0) or ended (1) at a screen point, `lagSeconds` of run time ago; true when
    // a tile took it.
    bool OnHandlePointDown(engine::Vector2 screenPos, int pointType, double lagSeconds = 0);

private:
    void OnTileReport(const TileReport& report);
    void MissPassed();
    void FlashLane(int lane);
    void CheckTouchs();
    void Add(std::unique_ptr<BlockBase> tile);
    double TouchLag(double eventTime) const;
    // The tiles' colliders under a world point: a point query over the tiles alone, found from
    // the tiles sorted by lower edge (the rest of the scene is never walked).
    void CollidersUnder(engine::Vector2 world, std::vector<engine::BoxCollider2D*>& out) const;

    uint64_t generation_ = 0;
    bool skinned_ = false;
    int32_t skinScene_ = 0;
    engine::Color skinColor_{1, 1, 1, 1};
    float containerY_ = 0;
    float screenTop_ = 1920;
    size_t showCursor_ = 0;           // next tile (by lower edge) to show
    size_t goneCursor_ = 0;           // first tile (by top edge) not yet finished and gone
    std::vector<int32_t> byBottom_;   // tile indices by lower edge
    std::vector<int32_t> byTop_;      // tile indices by top edge
    float maxReach_ = 0;              // the tallest tap area (tile plus what reaches above it)
    std::vector<int32_t> holdList_;   // long tiles being held
    std::vector<int32_t> work_;       // this frame's tiles to update (reused)
    std::vector<engine::BoxCollider2D*> hits_;
    TileField field_;
    size_t missCursor_ = 0;           // precise: first tile (by lower edge) whose window may be open
    double lastClock_ = 0;
    std::vector<int> downFingers_;    // fingers whose down this frame's routing has seen
};
