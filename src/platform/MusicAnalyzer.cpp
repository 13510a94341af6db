#include "platform/MusicAnalyzer.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>

#include "engine/audio/AudioClip.h"

namespace platform {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Candidate {
    double time;
    int method;
};

// One aubio detector over the whole signal, `stepFrames` at a time.
std::vector<double> DetectOnsets(const MonoSignal& signal, const AnalyzerSettings& s, const std::string& method,
                                 size_t stepFrames) {
    std::vector<double> times;
    const uint_t hop = uint_t(s.hopSize);
    aubio_onset_t* onset = new_aubio_onset(method.c_str(), uint_t(s.bufferSize), hop, uint_t(signal.rate));
    if (!onset) return times;
    aubio_onset_set_threshold(onset, smpl_t(s.threshold));
    aubio_onset_set_silence(onset, smpl_t(s.silenceDb));
    aubio_onset_set_minioi_s(onset, smpl_t(s.minGap));
    aubio_onset_set_awhitening(onset, s.whitening ? 1 : 0);
    if (s.compression > 0) aubio_onset_set_compression(onset, smpl_t(s.compression));
    fvec_t* in = new_fvec(hop);
    fvec_t* out = new_fvec(1);
    const size_t total = signal.samples.size();
    // Steps of whole hops, so that no sample is read twice across a step.
    stepFrames = std::max<size_t>(1, stepFrames / hop) * hop;
    for (size_t begin = 0; begin < total; begin += stepFrames) {
        size_t end = std::min(total, begin + stepFrames);
        for (size_t pos = begin; pos < end; pos += hop) {
            for (uint_t i = 0; i < hop; ++i) in->data[i] = pos + i < total ? signal.samples[pos + i] : 0.f;
            aubio_onset_do(onset, in, out);
            if (out->data[0] != 0) times.push_back(std::max(0.0, double(aubio_onset_get_last_s(onset))));
        }
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_onset(onset);
    return times;
}

// The signal at 1/factor of its rate (pairs averaged, which also keeps out what would fold over).
MonoSignal Decimate(const MonoSignal& signal, int factor) {
    if (factor <= 1) return signal;
    MonoSignal d;
    d.rate = signal.rate / factor;
    d.samples.resize(signal.samples.size() / size_t(factor));
    for (size_t i = 0; i < d.samples.size(); ++i) {
        float sum = 0;
        for (int k = 0; k < factor; ++k) sum += signal.samples[i * size_t(factor) + size_t(k)];
        d.samples[i] = sum / float(factor);
    }
    return d;
}

// The beat tracker needs no treble: it listens at about 11 kHz.
double AubioTempo(const MonoSignal& full, const AnalyzerSettings& s) {
    const int factor = std::max(1, full.rate / 11025);
    const MonoSignal signal = Decimate(full, factor);
    const uint_t hop = uint_t(std::max(64, s.hopSize * 2 / factor));
    aubio_tempo_t* tempo = new_aubio_tempo("default", hop * 4, hop, uint_t(signal.rate));
    if (!tempo) return 0;
    fvec_t* in = new_fvec(hop);
    fvec_t* out = new_fvec(1);
    double bpm = 0;
    const size_t total = signal.samples.size();
    for (size_t pos = 0; pos < total; pos += hop) {
        for (uint_t i = 0; i < hop; ++i) in->data[i] = pos + i < total ? signal.samples[pos + i] : 0.f;
        aubio_tempo_do(tempo, in, out);
        if (out->data[0] != 0) bpm = aubio_tempo_get_bpm(tempo);
    }
    del_fvec(out);
    del_fvec(in);
    del_aubio_tempo(tempo);
    return bpm;
}

// Energy of the pre-emphasised signal (attacks stand out over ringing bass), summed for windows.
class EnergyRise {
public:
    explicit EnergyRise(const MonoSignal& signal) : rate_(signal.rate), sums_(signal.samples.size() + 1, 0.0) {
        float prev = 0;
        for (size_t i = 0; i < signal.samples.size(); ++i) {
            double d = double(signal.samples[i]) - 0.95 * double(prev);
            prev = signal.samples[i];
            sums_[i + 1] = sums_[i] + d * d;
        }
    }

    // The instant between `from` and `to` (seconds) where the energy just after it most exceeds
    // the energy just before it.
    double Refine(double from, double to, double* riseDb = nullptr) const {
        const long n = long(sums_.size()) - 1;
        const long w = std::max(32L, long(rate_ * 0.004));
        long a = std::max(w, long(from * rate_)), b = std::min(n - w, long(to * rate_));
        if (a >= b) {
            if (riseDb) *riseDb = 0;
            return std::clamp(0.5 * (from + to), 0.0, double(n) / rate_);
        }
        const long step = std::max(1L, long(rate_ / 4000));   // a quarter of a millisecond
        double best = -1e300;
        long bestAt = a;
        for (long i = a; i <= b; i += step) {
            double before = sums_[size_t(i)] - sums_[size_t(i - w)];
            double after = sums_[size_t(i + w)] - sums_[size_t(i)];
            double rise = std::log10(after + 1e-9) - std::log10(before + 1e-9);
            if (rise > best) {
                best = rise;
                bestAt = i;
            }
        }
        if (riseDb) *riseDb = 10 * best;
        return double(bestAt) / rate_;
    }

private:
    int rate_;
    std::vector<double> sums_;
};

}  // namespace

MonoSignal MixToMono(const engine::AudioClip& clip) {
    MonoSignal m;
    const auto& pcm = clip.pcm();
    if (!pcm || pcm->channels <= 0 || pcm->frequency <= 0) return m;
    m.rate = pcm->frequency;
    const size_t frames = pcm->frames();
    const int ch = pcm->channels;
    m.samples.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        int sum = 0;
        for (int c = 0; c < ch; ++c) sum += pcm->samples[f * size_t(ch) + size_t(c)];
        m.samples[f] = float(sum) / (32768.f * float(ch));
    }
    return m;
}

double TempoFromOnsets(const std::vector<double>& onsets, double minBpm, double maxBpm, double guessBpm) {
    if (onsets.size() < 8 || !(minBpm > 0) || !(maxBpm > minBpm)) return 0;
    // How well the onsets sit on a grid of period p: the length of the mean of their phases.
    auto fit = [&](double p) {
        std::complex<double> sum = 0;
        for (double t : onsets) sum += std::polar(1.0, 2 * kPi * t / p);
        return std::abs(sum) / double(onsets.size());
    };
    // The finest step of the music (the tatum): the slowest grid that holds nearly every onset.
    // Every finer grid holds them too; a slower one misses the notes between its lines.
    const double ratio = 1.0003;
    std::vector<std::pair<double, double>> scores;   // (notes per minute, fit), slow to fast
    for (double npm = minBpm; npm <= 1200; npm *= ratio) scores.emplace_back(npm, fit(60.0 / npm));
    double bestFit = 0;
    for (const auto& sc : scores) bestFit = std::max(bestFit, sc.second);
    if (bestFit < 0.5) return 0;
    double tatum = 0;
    for (size_t i = 1; i + 1 < scores.size(); ++i) {
        if (scores[i].second < 0.85 * bestFit || scores[i].second < scores[i - 1].second ||
            scores[i].second < scores[i + 1].second)
            continue;
        double a = scores[i].first / ratio, b = scores[i].first * ratio;
        const double g = 0.6180339887;
        for (int k = 0; k < 40; ++k) {
            double m1 = b - g * (b - a), m2 = a + g * (b - a);
            if (fit(60.0 / m1) < fit(60.0 / m2)) a = m1;
            else b = m2;
        }
        tatum = 0.5 * (a + b);
        break;
    }
    if (tatum == 0) return 0;
    // The beat is one, two, four or eight of those steps. Which one the beat tracker heard
    // decides; without a near match, the one nearest a moderate 120.
    std::vector<double> beats;
    for (int k : {1, 2, 4, 8})
        if (tatum / k >= minBpm && tatum / k <= maxBpm) beats.push_back(tatum / k);
    if (beats.empty()) return 0;
    auto distance = [](double a, double b) { return std::fabs(std::log2(a / b)); };
    double best = beats.front();
    for (double b : beats)
        if (distance(b, 120) < distance(best, 120)) best = b;
    if (guessBpm > 0)
        for (double b : beats)
            if (distance(b, guessBpm) < std::log2(1.06)) best = b;
    return best;
}

MusicAnalyzer::MusicAnalyzer(AnalyzerSettings settings) : settings_(std::move(settings)) {}

void MusicAnalyzer::AnalyzeAudio(const engine::AudioClip& clip, int initialLength) {
    NotifyDone(Analyze(MixToMono(clip), initialLength));
}

int MusicAnalyzer::AddDoneListener(DoneCallBack listener) {
    listeners_.emplace_back(nextListener_, std::move(listener));
    return nextListener_++;
}

void MusicAnalyzer::RemoveDoneListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void MusicAnalyzer::NotifyDone(const AnalysisResult& result) {
    auto listeners = listeners_;
    for (auto& [id, l] : listeners) l(result);
}

AnalysisResult MusicAnalyzer::Analyze(const MonoSignal& signal, int initialLength) const {
    AnalysisResult result;
    if (signal.rate <= 0 || signal.samples.empty()) return result;
    const AnalyzerSettings& s = settings_;
    result.length = double(signal.samples.size()) / signal.rate;
    const size_t step = size_t(std::max(1, initialLength)) * size_t(signal.rate);

    // Onsets at about 22 kHz: the attacks are all there, at half the work.
    const int factor = std::max(1, signal.rate / 22050);
    const MonoSignal detect = Decimate(signal, factor);
    AnalyzerSettings scaled = s;
    scaled.bufferSize = std::max(64, s.bufferSize / factor);
    scaled.hopSize = std::max(16, s.hopSize / factor);
    std::vector<double> raw;
    for (const auto& method : s.methods) {
        auto times = DetectOnsets(detect, scaled, method, step / size_t(factor));
        raw.insert(raw.end(), times.begin(), times.end());
    }
    std::sort(raw.begin(), raw.end());
    // Detections of one attack by several detectors, or twice by one, are one onset.
    std::vector<double> merged;
    for (double t : raw)
        if (merged.empty() || t - merged.back() >= s.minGap) merged.push_back(t);

    if (s.refine && !merged.empty()) {
        EnergyRise rise(signal);
        std::vector<double> refined(merged.size());
        for (size_t i = 0; i < merged.size(); ++i) {
            // Look back further than forward: detectors report an attack a little late. Never
            // cross half-way to a neighbour, whose rise belongs to it.
            double from = merged[i] - 0.03, to = merged[i] + 0.015;
            if (i > 0) from = std::max(from, 0.5 * (merged[i - 1] + merged[i]));
            if (i + 1 < merged.size()) to = std::min(to, 0.5 * (merged[i] + merged[i + 1]));
            double db = 0;
            refined[i] = rise.Refine(std::max(0.0, from), to, &db);
            if (std::getenv("ANALYZER_VERBOSE")) std::fprintf(stderr, "rise %.3f %.2f\n", refined[i], db);
            if (db < s.minRiseDb) refined[i] = -1;
        }
        std::sort(refined.begin(), refined.end());
        merged.clear();
        for (double t : refined)
            if (t >= 0)
            if (merged.empty() || t - merged.back() >= s.minGap) merged.push_back(t);
    }
    result.onsets = std::move(merged);

    double bpm = 0;
    if (s.tempo == "aubio") {
        bpm = AubioTempo(signal, s);
    } else {
        // The beat tracker tells which grid is the beat; the onsets tell its exact period.
        bpm = TempoFromOnsets(result.onsets, s.minBpm, s.maxBpm, AubioTempo(signal, s));
    }
    if (std::isfinite(bpm) && bpm > 0 && !result.onsets.empty()) {
        // A beat grid through the first onset, one beat per period to the end.
        double period = 60.0 / bpm;
        for (double t = result.onsets.front(); t < result.length; t += period) result.beats.push_back({t, bpm});
    }
    return result;
}

}  // namespace platform
