#pragma once
// The music analysis stand-in: finds the note onsets of a decoded song and its beat. Onsets come
// from aubio's detectors, each moved back to where the sound's energy starts to rise; the tempo
// is read from the onsets themselves (the period whose grid they sit on), which is steadier than
// a beat tracker on piano music. The chart tool relies on: onsets ascending, a beat track whose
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

struct AnalysisResult {
    std::vector<double> onsets;     // seconds from the start, ascending, one per distinct attack
    std::vector<BeatInfo> beats;    // ascending; empty when no beat was found
    double length = 0;              // seconds of audio analysed
};

struct AnalyzerSettings {
    // Onset detectors, by aubio name; several are combined (an onset any of them finds counts,
    // those closer than minGap are one).
    std::vector<std::string> methods{"specdiff"};
    int bufferSize = 1024;
    int hopSize = 256;
    double threshold = 0.2;
    double silenceDb = -60;
    bool whitening = false;         // aubio's adaptive spectral whitening
    double compression = 0;         // log compression of the spectrum (0: none)
    double minGap = 0.05;           // seconds: attacks closer than this are one onset (a chord)
    double minRiseDb = 0;           // an onset whose energy rises less than this is none
    bool refine = true;             // move each onset back to the start of its energy rise
    std::string tempo = "onsets";   // "onsets" (grid fit of the onsets) or "aubio" (beat tracker)
    double minBpm = 60, maxBpm = 200;
};

// Mono samples in [-1, 1] at `rate` frames per second.
struct MonoSignal {
    int rate = 0;
    std::vector<float> samples;
};
MonoSignal MixToMono(const engine::AudioClip& clip);

// The tempo (beats per minute) whose beat grid the onsets fit best, between minBpm and maxBpm,
// within 5 % of `guessBpm` when one is given; 0 when there are too few onsets to tell.
double TempoFromOnsets(const std::vector<double>& onsets, double minBpm, double maxBpm, double guessBpm = 0);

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
