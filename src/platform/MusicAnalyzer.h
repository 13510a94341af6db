#pragma once
// The music analysis stand-in: finds the note onsets of a decoded song and its beat. Onsets come
// from aubio's detectors, each moved back to where the sound's energy starts to rise; the tempo
// is read from the onsets themselves (platform/Tempo.h), which is steadier than a beat tracker
// on piano music. The chart tool relies on: onsets ascending, a beat track whose
// last beat carries the tempo, and a done notification once the whole clip is analysed.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class AudioClip;
}

namespace platform {

struct BeatInfo {
    double time = 0;   // seconds
    double bpm = 0;    // the tempo at this beat, beats per minute
};

// A weak peak the grid pass weighed, with what was measured of it (see `GridFeatures`).
struct GridCandidate {
    double time = 0;                // where it would sit as a note
    std::vector<double> features;
    bool admitted = false;
};

struct AnalysisResult {
    std::vector<double> onsets;     // seconds from the start, ascending, one per distinct attack
    std::vector<double> strengths;  // one per onset when known: the energy its attack adds (any scale)
    std::vector<BeatInfo> beats;    // ascending; empty when no beat was found
    double length = 0;              // seconds of audio analysed
    // Only with `keepCandidates`: the onsets before the grid pass, and what it weighed.
    std::vector<double> firstOnsets;
    std::vector<GridCandidate> candidates;
    // Only with `keepFrames`: per detector frame, what the onset activation reads (`ActivationFrames`:
    // each band group's rise, then its level against the song's), then the flux and the activation;
    // a frame's time is its index times `frameStep` less `frameLatency`.
    std::vector<std::vector<float>> frames;
    double frameStep = 0, frameLatency = 0;
};

// The names of a grid candidate's features, in order.
const std::vector<std::string>& GridFeatureNames();

// The chosen settings are those that scored best against the songs' own scores (chartcheck).
struct AnalyzerSettings {
    // Onset detectors: "flux" (our log-band spectral flux on aubio's phase vocoder) or aubio's
    // own by name ("specdiff", "complex", "hfc", ...). Several are combined: an onset any of them
    // finds counts, and those closer than minGap are one.
    std::vector<std::string> methods{"flux"};
    int bufferSize = 2048;          // frames at 44.1 kHz (the detectors listen at half that rate)
    int hopSize = 220;              // about 5 ms
    double threshold = 1.4;         // flux: times the local level a peak must rise by; aubio: its own
    double silenceDb = -60;         // aubio detectors
    bool whitening = false;         // aubio detectors: adaptive spectral whitening
    double compression = 1;         // log compression of the spectrum, log(1 + c x) (0: none)
    double lowestHz = 120;          // flux: the lowest band's edge
    double noisePercentile = 0.25;  // flux: a band's noise floor is this percentile of its level,
    double noiseScale = 1.5;        // times this, taken off before the compression (0: none)
    double neighbourShare = 0.6;    // flux: a band rises over its own level a moment before, raised this
                                    // share of the way to its louder neighbour's (1: the neighbour's)
    int fluxLag = 3;                // flux: hops between the frames compared
    double trendWindow = 0.07;      // flux: a band rises over its course this many seconds before (0: over
                                    // one frame, with the neighbour share)
    int lowBuffer = 8192;           // the low strings' own transform, four times as long (frames at 44.1 kHz;
                                    // 0: none), semitone bands from `lowBottomHz` to `lowTopHz`, its flux moved
    double lowBottomHz = 60;        // `lowLead` of its extra half window earlier; where it rises `lowThreshold`
    double lowTopHz = 400;          // times its own level, and its rising bands are `lowHold` louder (log units)
    double lowLead = 0.6;           // `lowHoldWindow` seconds after than before, a main flux peak `lowFaint` of
    double lowThreshold = 1;        // the threshold high within `lowNear` seconds is a grid-pass candidate, and
    double lowHold = 0.1;           // (`lowEase`) needs only the eased rise
    double lowHoldWindow = 0.08;
    double lowFaint = 0.3;
    double lowNear = 0.025;
    bool lowEase = true;
    double trendRecent = 0.02;      // flux: or over its mean this many seconds just before, where that is
                                    // higher (0: over the course alone)
    double tailPercentile = 0.5;    // flux: after a peak that clears the bar, its attack's tail (this percentile
    double tailReach = 0.15;        // of the song's lone peaks' tails, this many seconds on) is not what a note
                                    // after it must rise above (0: the plain mean)
    double peakWindow = 0.03;       // flux: a peak is the largest within this many seconds either side
    double averageWindow = 0.1;     // flux: seconds before a peak whose mean it must rise above
    double localLevel = 2;          // flux: seconds either side for that level (0: the whole song's)
    double quietFloor = 1;          // flux: that level is at least this share of the whole song's
    double minGap = 0.07;           // seconds: attacks closer than this are one onset (a chord); a chord's
                                    // notes start within a few ms, but two plucks 100 ms apart can be
                                    // found 75 ms apart under a room's echo
    bool refine = true;             // move each onset to the start of its energy rise
    double riseWindow = 0.004;      // seconds either side when looking for the energy rise
    double walkBack = 0;            // then back while above this share of the rise (0: no)
    double minRiseDb = 0;           // an onset whose energy rises less than this is none
    double gateDb = -21;            // nor one this far below the song's mean level
    double secondThreshold = 0.5;   // flux: a second pass admits peaks this share of the threshold high
                                    // where the notes' grid expects one (0: no second pass)
    double gridTolerance = 0.025;   // seconds from a grid line that still count as on it
    double gridShare = 0.85;        // the notes' grid is the coarsest that holds this share of them
    double finestGrid = 0.098;      // seconds: and no finer, where half of any instants sit near a line;
                                    // a little under four tolerances, for a fast swung tune's triplets
                                    // (0.1 s at 200 BPM) read a hair fast
    double secondMinRiseDb = 2;     // and whose energy rises at least this many dB
    double secondClearShare = 0.65; // but a peak this share of the threshold high, this many seconds
    double secondClearWithin = 0.32;// after a note, needs only this many dB: that note's ring hides
    double secondClearRiseDb = 1;   // the rest; only on a line of the beat that holds at least this
    double secondClearUse = 0.38;   // share of the most used line's notes (not a swung middle triplet)
    double secondHeight = 0.8;      // or none, where it came this share of the way to the bar (0: not
    double secondHold = 0.03;       // looked at) and its rising bands stay this much louder (log units)
    double holdWindow = 0.04;       // seconds before and after the peak compared for that
    double swellHz = 500;           // a peak whose rise lies this low in the main (less than `swellShare` of it
    double swellShare = 0.3;        // above), that falls back at once (its rising bands no louder just after
    double swellOf = 0.5;           // than just before) and is under this share of a peak `swellWithin`
    double swellWithin = 0.5;       // seconds before it, is that note ringing on (low partials beating),
    double swellClear = 1.4;        // no note, unless it clears the bar this many times over (0: not looked at)
    int pitchBuffer = 4096;         // frames at 44.1 kHz: where the grid expects a note, a new pitch's
                                    // harmonics rising together count (0: not looked for)
    int pitchHops = 2;              // hops between two of its frames
    double pitchLowHz = 95;         // the lowest and highest fundamentals looked at
    double pitchHighHz = 1000;
    int pitchHarmonics = 6;         // harmonics summed per semitone, each 0.85 of the one below
    double pitchBar = 1.6;          // times its local level the semitones' rise must peak by,
    double pitchFocus = 5;          // and the semitone that rose most, this many times their mean rise
    // The grid pass also admits a candidate by a logistic score over its features (`GridFeatureNames`),
    // beside the chain of bars above (false: the chain alone). Weights: bias first, then one per
    // feature; fitted by tools/chartcheck/admission.py (--drop since) on the corpus's tuning rows,
    // with the onset activation that ships (OnsetNetWeights.cpp) in place.
    bool learnedAdmission = true;
    std::vector<double> admissionWeights{
        -10.31, 1.051, 4.019, 1.772, -0.5272, -0.203, 0.01079, 0, 2.165, -1.809, 5.655, 2.235, -1.545,
        -0.4031, 0.06286, -6.075, -13.01, 0.629, 1.052, -1.75, 1.348, 4.787, 8.369};
    double admissionBar = 0.9;      // the score's probability a candidate must reach
    double admissionPool = 0.3;     // it weighs peaks this share of the threshold high (the chain: `secondThreshold`)
    bool admissionKeepsChain = true;    // what the chain admits stands as well (false: the score alone)
    bool keepCandidates = false;    // fill the result's `candidates` (chartcheck --candidates)
    // The onset activation: a small network trained on the corpus's note starts (platform/OnsetNet.h)
    // reads the band groups' rises and levels a few frames round each frame. A grid candidate's
    // feature `act` is its largest value within `activationNear` seconds, and its peaks this high
    // (`activationPool`, 0: none) where no flux peak is near are grid candidates too.
    bool activation = true;
    double activationNear = 0.02;
    double activationPool = 0.5;
    bool keepFrames = false;        // fill the result's `frames` (chartcheck --frames)
    double hatHz = 5000;            // on the grid's empty lines, the treble above this (0: not looked at)
    double hatRiseDb = 1.5;         // rising this many dB, and more than it rises between the grid's
    double hatPercentile = 0.99;    // lines this share of the time
    double hatWindow = 0.015;       // seconds before and after compared
    double hatGateDb = -10;         // and no further below the song's mean treble is a cymbal's note
    double hatSteadyPercentile = 0.9;   // where most empty lines at one place of the beat rise more than
    double hatSteadyRiseDb = 0.8;   // the treble between the lines this share of the time, a rise of this
    double hatSteadyLevelDb = 0.5;  // many dB there is the kit's hat too, with the treble this many dB
                                    // over the song's mean (rise 0: the bar alone)
    bool tempoAgain = true;         // a beat split into six or eight notes is read again on the grid pass's
                                    // fuller onsets (false: the first pass's reading stands)
    std::string tempo = "onsets";   // "onsets" (the onsets' grid and its beat level) or "aubio" (beat tracker)
    double minBpm = 60, maxBpm = 200;
};

// Mono samples in [-1, 1] at `rate` frames per second.
struct MonoSignal {
    int rate = 0;
    std::vector<float> samples;
};
// Mono at 44.1 kHz, the rate the detectors are tuned for (a clip at another rate is converted).
MonoSignal MixToMono(const engine::AudioClip& clip);

class MusicAnalyzer {
public:
    using DoneCallBack = std::function<void(const AnalysisResult&)>;

    explicit MusicAnalyzer(AnalyzerSettings settings = {});
    virtual ~MusicAnalyzer() = default;

    // Called with the result once the whole clip has been analysed; the id removes it again.
    int AddDoneListener(DoneCallBack listener);
    void RemoveDoneListener(int id);

    // Analyses the clip, `initialLength` seconds of audio per step, and notifies the listeners.
    // A clip without samples yields an empty result (still notified).
    void AnalyzeAudio(const engine::AudioClip& clip, int initialLength);

    // The analysis alone, without the notification.
    virtual AnalysisResult Analyze(const MonoSignal& signal, int initialLength) const;

    const AnalyzerSettings& settings() const { return settings_; }

protected:
    void NotifyDone(const AnalysisResult& result);

private:
    AnalyzerSettings settings_;
    std::vector<std::pair<int, DoneCallBack>> listeners_;
    int nextListener_ = 1;
};

}  // namespace platform
