#pragma once
// The tap test that measures how late this sound route is heard (and, second, how late the
// screen is seen): a click track of 16 beats at 100 BPM with no tiles (then the same beats as
// flashes, silent), the player tapping on the beat. The first 4 taps are dropped (the player is
// finding the beat), then taps further than 3 times the median deviation from the median; the
// mean of the rest is the offset, accepted when their spread is under 30 ms, else the round is
// asked again. An accepted offset is kept for the route (AudioRoutes) and logged:
// "calibration: audio offset +70.0 ms on simulated device". Clock: seconds since the round
// began, advanced by the frame's time step; taps are dated back by their event times.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Delegate.h"
#include "core/Singleton.h"
#include "engine/Object.h"

namespace engine {
class AudioSource;
class SceneObject;
}  // namespace engine

class Calibration : public Singleton<Calibration> {
public:
    enum class Kind { Audio, Visual };
    static constexpr int Beats = 16;
    static constexpr int Dropped = 4;
    static constexpr double Period = 0.6;        // 100 BPM
    static constexpr double Lead = 1.0;          // seconds before the first beat
    static constexpr double MaxSpreadMs = 30;
    static constexpr int MinTaps = 6;            // of the 12 that count, after the outliers
    static constexpr int MaxRounds = 5;          // asked again at most this often per test
    static constexpr double FlashSeconds = 0.12;

    struct Result {
        bool accepted = false;
        double offsetMs = 0;
        double spreadMs = 0;
        int used = 0;     // taps that counted
    };
    // The rule alone: the errors (ms, late > 0) of the taps that count, to the offset.
    static Result Evaluate(std::vector<double> errorsMs);

    void Init() override;
    void Dispose() override;

    // Begins the sound test; once it is accepted the picture test follows.
    void Begin(Kind kind = Kind::Audio);
    void Cancel();
    bool Running() const { return running_; }
    // Both tests accepted, or given up.
    bool Finished() const { return finished_; }
    Kind kind = Kind::Audio;
    int Round() const { return round_; }
    double Clock() const { return clock_; }
    double BeatTime(int beat) const { return Lead + Period * beat; }
    int BeatsTapped() const;
    int BeatsPlayed() const;
    bool FlashOn() const;
    const Result& LastResult() const { return last_; }
    // What the screen shows under the test: the outcome of the last round.
    const std::string& Status() const { return status_; }

private:
    void Update();
    void Tap(double lagSeconds);
    void EndRound();
    void StartRound();
    engine::AudioSource* Clicks();

    bool running_ = false;
    bool finished_ = false;
    int round_ = 0;
    int attempts_ = 0;
    double clock_ = 0;
    std::vector<double> taps_;   // per beat, the error in seconds (NaN: no tap)
    Result last_;
    std::string status_;
    engine::Handle<engine::AudioSource> clicks_;
    CallBack update_;
};
