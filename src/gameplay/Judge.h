#pragma once
// How a tap is judged and what a run scores: small pure rules of plain values.
//
// A timing error is the tap's time minus the tile's instant (its lower edge on the dead line),
// in milliseconds, positive when late.
//
// Casual (the default): the windows are made of the tile's own length at the song's speed
// (tileMs: how long the tile takes to pass a point): Perfect from half a tile early to a whole
// tile late, Great earlier than that (up to a whole tile early), Cool later, and a tap a whole
// tile early or more counts nothing (the tile is taken without score).
//
// Precise: fixed windows either side of the instant, whatever the scroll speed: Perfect 45 ms,
// Great 90 ms, Cool 135 ms (a 60 Hz frame is 16.7 ms: Perfect is under three frames either side,
// which a practised player holds; Cool is three times that, the most a tap can be off and still
// feel "on" the note). A tap up to 180 ms early but outside Cool takes the tile as a miss, so
// mashing ahead of the notes loses; a tap earlier than that is not this tile's (None), and a tile
// whose Cool window has passed is a miss.
#include <cstdint>
#include <string>
#include <vector>

// How a tap was judged (None: not scored; casual: too early, the tile is hit without score).
enum class BlockJudge : int32_t { None = 0, Perfect = 1, Great = 2, Cool = 3, Miss = 4 };

enum class JudgeMode : int32_t { Casual = 0, Precise = 1 };

namespace JudgeWindow {
constexpr double Perfect = 45;     // ms either side
constexpr double Great = 90;
constexpr double Cool = 135;
constexpr double EarlyMiss = 180;  // an early tap this close still takes the tile (as a miss)
}  // namespace JudgeWindow

BlockJudge Judge(double errorMs, JudgeMode mode, double tileMs);

// "casual" / "precise"; false for anything else.
bool ParseJudgeMode(const std::string& text, JudgeMode& out);
const char* JudgeModeName(JudgeMode mode);

// What a run has scored so far; owned by the run, fed one judgement at a time.
struct RunScore {
    struct Entry {
        int32_t index;       // the tile
        BlockJudge judge;
        double error;        // seconds, positive = late (0 for a miss by time)
        double at = 0;       // run clock of the judgement, seconds
        bool operator==(const Entry&) const = default;
    };

    JudgeMode mode = JudgeMode::Casual;
    int32_t score = 0;
    int32_t combo = 0;
    int32_t maxCombo = 0;
    int32_t counts[5] = {};   // by BlockJudge, each tile once, by its last judgement
    int32_t holdsBroken = 0;
    std::vector<Entry> judgements;   // every judgement, in the order they happened
    // Where each tile's last judgement stands in `judgements` (-1: none yet). A tile judged again
    // (the killing tile, played after the revive) moves its count to its new judgement.
    std::vector<int32_t> lastOf;

    // Room for a run of `tiles` tiles, so that it records without allocating.
    void Reserve(size_t tiles);

    void Reset(JudgeMode m);
    // Adds one judgement; returns the HUD's combo payload of a scored tap: the streak for a
    // Perfect, 0 for a Great, -1 for a Cool (casual's rule, which precise shows the same way).
    int Add(int32_t index, BlockJudge judge, double errorSeconds, double at);
    // A long tile let go too early: its press no longer counts (a miss in the counts), the
    // streak ends, the hold earns nothing.
    void BreakHold(int32_t index);
    int32_t Count(BlockJudge j) const { return counts[int(j)]; }
    // Points of a judgement: Perfect 3, Great 2, Cool 1, else 0.
    static int Points(BlockJudge j);
    // Perfect 100 %, Great 66.7 %, Cool 33.3 %, miss 0, over every tile judged (0..1; 0 with none).
    double Accuracy() const;
    // Mean and spread (standard deviation) of the scored taps' errors, milliseconds.
    double MeanErrorMs() const;
    double SpreadMs() const;
    // SS from 98 %, S 93 %, A 85 %, B 75 %, C 60 %, else D (accuracy 0..1).
    static const char* Grade(double accuracy);
};
