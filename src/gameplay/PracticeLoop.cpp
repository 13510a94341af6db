/*
 * Turns a chart section into repeated passes of a run. Begin only leaves a request, which
 * OnRunReset turns into an active run; OnTilesBuilt then checks the section and lays out its
 * tiles, and OnRunStart places the clock and the music. OnFrame watches that clock, and EndPass
 * scores the pass and moves the clock back. The run's hooks do nothing to an ordinary run while
 * active_ is false, and OnRunEnd gives the shared clock rate and music source their normal
 * settings again.
 */
#include "gameplay/PracticeLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/SongConfigScriptObject.h"
#include "engine/Log.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "gameplay/AudioManager.h"
#include "gameplay/BlockManager.h"
#include "gameplay/GameCtrl.h"
#include "gameplay/GameLinks.h"
#include "services/ConfigData.h"

using namespace engine;

namespace {
// May be null, so callers test it before use.
AudioSource* Music() { return AudioManager::Instance().audioSource.Get(); }
}  // namespace

void PracticeLoop::Dispose() {
    active_ = pendingBegin_ = false;
    rows_.clear();
    accuracy_.clear();
}

// Rounds to the nearest step: 0.83 / 0.05 is 16.6, so 17 steps and 0.85. The second clamp keeps
// float rounding from leaving the range. NaN or infinity gives full speed.
float PracticeLoop::SnapSpeed(float speed) {
    if (!std::isfinite(speed)) return MaxSpeed;
    float steps = std::round(std::clamp(speed, MinSpeed, MaxSpeed) / SpeedStep);
    return std::clamp(steps * SpeedStep, MinSpeed, MaxSpeed);
}

// With beat 0.5 and origin 0.2, 3.3 lies 6.2 beats in and becomes 3.2. A beat that is zero,
// negative or NaN leaves the time as it is.
double PracticeLoop::SnapToBeat(double seconds, double beat, double origin) {
    if (!(beat > 0) || !std::isfinite(seconds)) return seconds;
    return origin + std::round((seconds - origin) / beat) * beat;
}

// Marks rows first and copies them afterwards, so the chart's order survives although a long tile
// is decided only at its end row.
std::vector<SongConfig> PracticeLoop::SectionRows(const std::vector<SongConfig>& chart, double from, double to) {
    std::vector<bool> keep(chart.size(), false);
    std::vector<size_t> starts;
    // Half-open, so a tile exactly at B is left out.
    auto inside = [&](float t) { return t >= from && t < to; };
    for (size_t i = 0; i < chart.size(); ++i) {
        const SongConfig& c = chart[i];
        switch (c.type) {
            case SongNoteType::LongStart:
            case SongNoteType::DoubleLongStart: starts.push_back(i); break;
            case SongNoteType::LongEnd:
            case SongNoteType::DoubleLongEnd:
                // An end closes the latest open start. An end without a start is dropped, and so
                // is a start that never gets its end.
                if (starts.empty()) break;
                // Only the start's time counts: a long tile begun before B stays whole even if it
                // ends after B.
                if (inside(chart[starts.back()].time)) keep[starts.back()] = keep[i] = true;
                starts.pop_back();
                break;
            default: keep[i] = inside(c.time); break;
        }
    }
    std::vector<SongConfig> rows;
    for (size_t i = 0; i < chart.size(); ++i)
        if (keep[i]) rows.push_back(chart[i]);
    // The beat period travels on the first row.
    if (!rows.empty() && !chart.empty()) rows.front().bpm = chart.front().bpm;
    return rows;
}

double PracticeLoop::Accuracy(int perfect, int great, int cool, int missed) {
    int n = perfect + great + cool + missed;
    if (n <= 0) return 100;
    // 6 Perfect, 2 Great, 1 Cool and 1 missed give 766.7 / 10, about 76.7.
    return (perfect * 100.0 + great * 66.7 + cool * 33.3) / n;
}

std::string PracticeLoop::CheckSection(const Section& s, double length) {
    // Comes first because every comparison with NaN is false, which would let it through the
    // checks below.
    if (!std::isfinite(s.from) || !std::isfinite(s.to)) return "the section's ends are not numbers";
    if (s.from < 0) return "the section starts before the song";
    // Also catches ends in the wrong order, whose difference is negative.
    if (s.to - s.from < MinSection) return "the section is shorter than a second";
    // A length of 0 means no clip was at hand, so the end goes unchecked.
    if (length > 0 && s.to > length) return "the section ends after the song";
    return "";
}

void PracticeLoop::Begin(int songId, const Section& section) {
    section_ = section;
    section_.speed = SnapSpeed(section.speed);
    songId_ = songId;
    // Must be set before GameReady, whose reset consumes it.
    pendingBegin_ = true;
    GameCtrl::Instance().GameReady(songId);
}

void PracticeLoop::OnRunReset() {
    bool was = active_;
    active_ = pendingBegin_;
    pendingBegin_ = false;
    passes_ = 0;
    accuracy_.clear();
    rows_.clear();
    // An ordinary run started after a practice run must not inherit its tempo, clock rate or music
    // section.
    if (was && !active_) OnRunEnd();
    // Practice is judged precisely, whatever the player's mode: the timing is what is practised.
    if (active_) {
        GameCtrl& ctrl = GameCtrl::Instance();
        ctrl.judgeMode = JudgeMode::Precise;
        ctrl.ResetRunScore();
    }
}

bool PracticeLoop::OnTilesBuilt(int songId) {
    // True lets an ordinary run carry on with its own tiles.
    if (!active_) return true;
    std::vector<SongConfig>* chart = SongConfigScriptObject::Instance().GetSongConfigArr(songId);
    AudioSource* music = Music();
    double length = music && music->clip() ? music->clip()->length() : 0;
    std::string why = chart && !chart->empty() ? CheckSection(section_, length) : "the song has no chart";
    if (why.empty()) {
        rows_ = SectionRows(*chart, section_.from, section_.to);
        // The first row's bpm field holds seconds per beat, not beats per minute.
        beat_ = chart->front().bpm;
        if (rows_.empty()) why = "the section holds no tile";
    }
    if (!why.empty()) {
        Log::Error("the passage cannot be practised: " + why);
        active_ = false;
        return false;
    }
    // In song seconds: a beat of 0.5 gives 2, which lasts 4 real seconds at half speed.
    countIn_ = BeatsPerBar * beat_;
    speedFactor_ = ConfigData::Instance().GetSongSpeed(songId);
    GameCtrl::Instance().clockRate = section_.speed;   // the tiles judge in the player's seconds
    LayOutPass();
    char line[160];
    std::snprintf(line, sizeof line, "practice: song %d from %.3f s to %.3f s at %.0f %%, count-in %.3f s", songId,
                  section_.from, section_.to, section_.speed * 100.0, countIn_);
    Log::Info(line);
    return true;
}

void PracticeLoop::LayOutPass() {
    BlockManager& blocks = BlockManager::Instance();
    blocks.LoadConfig(rows_, speedFactor_);
    blocks.ReapplySkin();
    // Arms the count-in clicks again for the coming pass.
    nextClick_ = 0;
}

void PracticeLoop::OnRunStart() {
    if (!active_) return;
    GameCtrl& ctrl = GameCtrl::Instance();
    ctrl.clockRate = section_.speed;
    // The run clock includes delayTime, which OnFrame takes off again. With A at 10 and a count-in
    // of 2, song time starts at 8.
    ctrl.totalTime = section_.from - countIn_ + ctrl.delayTime;
    if (AudioSource* music = Music()) {
        music->SetTempo(section_.speed);
        music->SetFollowSection(section_.from, section_.to);
    }
}

void PracticeLoop::OnFrame() {
    if (!active_) return;
    GameCtrl& ctrl = GameCtrl::Instance();
    const double song = ctrl.totalTime - ctrl.delayTime;
    // The count-in: one click a beat through the bar before A.
    while (nextClick_ < BeatsPerBar && song >= section_.from - countIn_ + nextClick_ * beat_) {
        ++nextClick_;
        GameLinks::PlayAudio("Click_002");
    }
    if (song >= section_.to) EndPass();
}

void PracticeLoop::EndPass() {
    GameCtrl& ctrl = GameCtrl::Instance();
    BlockManager& blocks = BlockManager::Instance();
    int perfect = 0, great = 0, cool = 0, miss = 0;
    std::vector<bool> judged(blocks.blockList.size(), false);
    for (const auto& j : blocks.Judgements()) {
        // Only a tile's first real judgement counts; indexes outside the list are ignored.
        if (j.index < 0 || size_t(j.index) >= judged.size() || judged[size_t(j.index)]) continue;
        switch (j.judge) {
            case BlockJudge::Perfect: ++perfect; break;
            case BlockJudge::Great: ++great; break;
            case BlockJudge::Cool: ++cool; break;
            case BlockJudge::Miss: ++miss; break;
            // Skips the marking below, so the tile can still be judged by a later entry or end up
            // as missed.
            case BlockJudge::None: continue;
        }
        judged[size_t(j.index)] = true;
    }
    // A tile the pass went by without a touch counts as missed.
    for (bool j : judged) miss += !j;
    double accuracy = Accuracy(perfect, great, cool, miss);
    accuracy_.push_back(accuracy);
    ++passes_;
    AudioSource::FollowStart start;
    if (AudioSource* music = Music()) start = music->followStart();
    char line[160];
    std::snprintf(line, sizeof line, "practice pass %d: from %.3f s, accuracy %.1f %%", passes_, start.seconds, accuracy);
    Log::Info(line);
    // One pass back: the same instant of the next pass, so the loop keeps its period exactly.
    ctrl.totalTime -= (section_.to - section_.from) + countIn_;
    LayOutPass();
}

// Also called from OnRunReset. A section from 0 to infinity lifts the limits on the music.
void PracticeLoop::OnRunEnd() {
    active_ = false;
    GameCtrl::Instance().clockRate = 1;
    if (AudioSource* music = Music()) {
        music->SetTempo(1);
        music->SetFollowSection(0, std::numeric_limits<double>::infinity());
    }
}
