/*
 * Turns a tap's timing error into a judgement and adds the judgements up into a run's score. Judge
 * is a pure function of error, mode and tile length; RunScore::Add takes its result, keeps the
 * entry and updates counts, points and combo. BreakHold later rewrites an entry as a miss, and the
 * accuracy and timing figures are worked out on request from the counts and entries.
 */
#include "gameplay/Judge.h"

#include <algorithm>
#include <cmath>

BlockJudge Judge(double errorMs, JudgeMode mode, double tileMs) {
    if (!std::isfinite(errorMs)) return BlockJudge::None;
    if (mode == JudgeMode::Casual) {
        // With tileMs 200: -100 to 200 is Perfect, -150 is Great, 250 is Cool, and -200 or earlier
        // is None.
        if (errorMs >= -tileMs / 2 && errorMs <= tileMs) return BlockJudge::Perfect;
        if (errorMs < -tileMs / 2 && errorMs > -tileMs) return BlockJudge::Great;
        if (errorMs > tileMs) return BlockJudge::Cool;
        return BlockJudge::None;
    }
    double a = std::fabs(errorMs);
    if (a <= JudgeWindow::Perfect) return BlockJudge::Perfect;
    if (a <= JudgeWindow::Great) return BlockJudge::Great;
    if (a <= JudgeWindow::Cool) return BlockJudge::Cool;
    // Only errors beyond 135 ms either way get here: 140 late or 150 early is a Miss, 181 early is
    // None and leaves the tile to a later tap.
    if (errorMs > 0 || errorMs >= -JudgeWindow::EarlyMiss) return BlockJudge::Miss;
    return BlockJudge::None;
}

// `out` is left as it was when the text is not known.
bool ParseJudgeMode(const std::string& text, JudgeMode& out) {
    if (text == "casual") out = JudgeMode::Casual;
    else if (text == "precise") out = JudgeMode::Precise;
    else return false;
    return true;
}

const char* JudgeModeName(JudgeMode mode) { return mode == JudgeMode::Precise ? "precise" : "casual"; }

void RunScore::Reset(JudgeMode m) {
    // The list keeps its room: a run reserved at its load then records without allocating.
    std::vector<Entry> kept = std::move(judgements);
    std::vector<int32_t> keptLast = std::move(lastOf);
    // clear() drops the entries but keeps the capacity, which assigning a fresh RunScore would
    // throw away.
    kept.clear();
    keptLast.clear();
    *this = RunScore{};
    judgements = std::move(kept);
    lastOf = std::move(keptLast);
    mode = m;
}

void RunScore::Reserve(size_t tiles) {
    // The 16 extra entries leave room for tiles judged more than once; lastOf needs one slot a
    // tile however often it is judged.
    judgements.reserve(tiles + 16);
    lastOf.reserve(tiles);
}

int RunScore::Points(BlockJudge j) {
    switch (j) {
        case BlockJudge::Perfect: return 3;
        case BlockJudge::Great: return 2;
        case BlockJudge::Cool: return 1;
        default: return 0;
    }
}

int RunScore::Add(int32_t index, BlockJudge judge, double errorSeconds, double at) {
    if (index >= 0) {
        if (size_t(index) >= lastOf.size()) lastOf.resize(size_t(index) + 1, -1);
        int32_t& last = lastOf[size_t(index)];
        // A tile missed and later hit Perfect takes 1 from the Miss count here and adds 1 to
        // Perfect below, so it stays one tile in Accuracy. Both entries remain in the list.
        if (last >= 0) --counts[int(judgements[size_t(last)].judge)];
        // The size before the push is the index the new entry is about to get.
        last = int32_t(judgements.size());
    }
    judgements.push_back({index, judge, errorSeconds, at});
    ++counts[int(judge)];
    score += Points(judge);
    int payload = 0;
    switch (judge) {
        case BlockJudge::Perfect:
            ++combo;
            payload = combo;
            break;
        case BlockJudge::Great:
        case BlockJudge::Cool:
            // Casual keeps its streak of Perfects only; precise counts every tile played.
            combo = mode == JudgeMode::Precise ? combo + 1 : 0;
            payload = judge == BlockJudge::Great ? 0 : -1;
            break;
        case BlockJudge::Miss: combo = 0; payload = -1; break;
        case BlockJudge::None: break;
    }
    maxCombo = std::max(maxCombo, combo);
    return payload;
}

void RunScore::BreakHold(int32_t index) {
    ++holdsBroken;
    combo = 0;
    // Searches from the newest entry back, so a tile judged twice has its latest scored press
    // turned into the miss.
    for (auto it = judgements.rbegin(); it != judgements.rend(); ++it)
        if (it->index == index && it->judge != BlockJudge::None && it->judge != BlockJudge::Miss) {
            --counts[int(it->judge)];
            ++counts[int(BlockJudge::Miss)];
            it->judge = BlockJudge::Miss;
            break;
        }
}

double RunScore::Accuracy() const {
    // counts[0], the None judgements, is left out. Two Perfects, a Great and a Miss give 8 / 12 =
    // 0.667.
    int n = counts[1] + counts[2] + counts[3] + counts[4];
    if (n == 0) return 0;
    return (counts[1] * 3.0 + counts[2] * 2.0 + counts[3] * 1.0) / (3.0 * n);
}

namespace {
bool Scored(BlockJudge j) { return j == BlockJudge::Perfect || j == BlockJudge::Great || j == BlockJudge::Cool; }
}  // namespace

double RunScore::MeanErrorMs() const {
    double sum = 0;
    int n = 0;
    for (const Entry& e : judgements)
        if (Scored(e.judge)) sum += e.error * 1000, ++n;
    return n ? sum / n : 0;
}

// Divides by n, not n - 1: errors of -10 and 10 ms have mean 0 and spread 10.
double RunScore::SpreadMs() const {
    double mean = MeanErrorMs(), sq = 0;
    int n = 0;
    for (const Entry& e : judgements)
        if (Scored(e.judge)) {
            double d = e.error * 1000 - mean;
            sq += d * d;
            ++n;
        }
    return n ? std::sqrt(sq / n) : 0;
}

const char* RunScore::Grade(double accuracy) {
    if (accuracy >= 0.98) return "SS";
    if (accuracy >= 0.93) return "S";
    if (accuracy >= 0.85) return "A";
    if (accuracy >= 0.75) return "B";
    if (accuracy >= 0.60) return "C";
    return "D";
}
