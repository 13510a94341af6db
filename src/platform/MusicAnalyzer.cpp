#include "platform/MusicAnalyzer.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/audio/AudioClip.h"
#include "platform/OnsetNet.h"
#include "platform/Tempo.h"

namespace platform {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A Hann-windowed transform stepping along a signal `hop` samples at a time. Its spectrum is in
// aubio's layout: bin k's real part at k, its imaginary part at buf - k.
class SlidingTransform {
public:
    SlidingTransform(size_t buf, size_t hop)
        : buf_(buf), hop_(hop), fft_(new_aubio_fft(uint_t(buf))), window_(buf), history_(buf, 0.f) {
        if (!fft_) return;
        frame_ = new_fvec(uint_t(buf));
        spectrum_ = new_fvec(uint_t(buf));
        for (size_t i = 0; i < buf; ++i) window_[i] = float(0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(buf)));
    }
    ~SlidingTransform() {
        if (spectrum_) del_fvec(spectrum_);
        if (frame_) del_fvec(frame_);
        if (fft_) del_aubio_fft(fft_);
    }
    SlidingTransform(const SlidingTransform&) = delete;
    SlidingTransform& operator=(const SlidingTransform&) = delete;
    bool ok() const { return fft_ != nullptr; }
    // The spectrum of the `buf` samples ending `hop` samples on from `pos` (silence past the end).
    const smpl_t* Next(const std::vector<float>& samples, size_t pos) {
        std::copy(history_.begin() + long(hop_), history_.end(), history_.begin());
        const size_t total = samples.size();
        for (size_t i = 0; i < hop_; ++i) history_[buf_ - hop_ + i] = pos + i < total ? samples[pos + i] : 0.f;
        for (size_t i = 0; i < buf_; ++i) frame_->data[i] = history_[i] * window_[i];
        aubio_fft_do_complex(fft_, frame_, spectrum_);
        return spectrum_->data;
    }

private:
    size_t buf_, hop_;
    aubio_fft_t* fft_;
    fvec_t* frame_ = nullptr;
    fvec_t* spectrum_ = nullptr;
    std::vector<float> window_, history_;
};

// A spectrum's magnitudes summed band by band; `edges` are the bands' first bins, and one past the last.
template <typename Bin>
std::vector<float> BandMagnitudes(const smpl_t* c, size_t buf, const std::vector<Bin>& edges) {
    std::vector<float> out(edges.size() > 1 ? edges.size() - 1 : 0);
    for (size_t b = 0; b < out.size(); ++b) {
        double e = 0;
        for (size_t k = edges[b]; k < edges[b + 1]; ++k)
            e += std::sqrt(double(c[k]) * c[k] + (k > 0 ? double(c[buf - k]) * c[buf - k] : 0.0));
        out[b] = float(e);
    }
    return out;
}

// Each column (a band, a harmonic) less its noise floor, `noiseScale` times a low percentile of its
// level over the song, then log-compressed: a room's hiss flickers in every band and would
// otherwise add up to peaks.
void TakeOffNoiseFloor(std::vector<std::vector<float>>& levels, size_t columns, const AnalyzerSettings& s) {
    std::vector<float> floors(columns, 0.f);
    if (s.noiseScale > 0 && !levels.empty()) {
        std::vector<float> column(levels.size());
        const size_t k = std::min(column.size() - 1, size_t(s.noisePercentile * double(column.size())));
        for (size_t b = 0; b < columns; ++b) {
            for (size_t t = 0; t < levels.size(); ++t) column[t] = levels[t][b];
            std::nth_element(column.begin(), column.begin() + long(k), column.end());
            floors[b] = float(s.noiseScale) * column[k];
        }
    }
    for (auto& f : levels)
        for (size_t b = 0; b < columns; ++b) f[b] = float(std::log10(1 + s.compression * std::max(0.f, f[b] - floors[b])));
}

// A level's course over a window of `w` frames ending `lag` before the frame compared, from the
// window's sum and its sum weighted by place: its mean, or where it was climbing, that climb
// carried on.
double Course(double sum, double moment, double w, size_t lag) {
    const double centre = 0.5 * (w - 1), mean = sum / w, slope = (moment - centre * sum) / (w * (w * w - 1) / 12);
    return std::max(mean, mean + slope * (centre + double(lag)));
}

// Where the semitones' rise peaks, how high over its local level, and how much of it is one
// semitone's: the one that rose most, over the mean rise of all of them.
struct PitchPeak {
    double time;
    double height;
    double focus;
};

struct Candidate {
    double time;
    int method;
};

// A flux peak too low for a note on its own, kept for the second pass with what tells a
// half-hidden note from a flicker of the room's hiss.
struct WeakPeak {
    double time;
    double share;    // its rise over the moments before, as a share of the threshold
    double height;   // the peak over the bar it missed (below 1)
    double hold;     // how much louder its rising bands are just after than just before (log units)
    bool swell;      // the ring of the note before it, beating, not a note (see `swellShare`)
    double treble;   // the share of its rise above `swellHz`
    double low;      // the share of its rise under 300 Hz, where a low string's partials lie
    double fall;     // the flux 40 ms on, as a share of the peak: a flicker falls back at once
    bool lowHeld = false;   // the low strings' own flux rises here too, and holds
    double act = 0;         // the onset activation's largest value near it
    bool operator<(const WeakPeak& o) const { return time < o.time; }
};

// One aubio detector over the whole signal, `stepFrames` at a time.
std::vector<double> FluxOnsets(const MonoSignal& signal, const AnalyzerSettings& s, size_t stepFrames,
                               std::vector<WeakPeak>* weaker, AnalysisResult* frames);

std::vector<double> DetectOnsets(const MonoSignal& signal, const AnalyzerSettings& s, const std::string& method,
                                 size_t stepFrames, std::vector<WeakPeak>* weaker = nullptr,
                                 AnalysisResult* frames = nullptr) {
    if (method == "flux") return FluxOnsets(signal, s, stepFrames, weaker, frames);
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

// Each band's rise over its own recent course rather than over one frame back: the mean of its
// level over `window` frames ending `lag` back, or where it was climbing, that climb carried on.
// A harp's string plucked again while it rings, or beating against its neighbour, swings its
// band up and down by more than the new pluck adds; over the mean of the swing the pluck shows.
// No neighbour's level is needed: a vibrato's swing across bands averages out over the window.
//
// `recent` (frames, 0 for none): where the band's mean over its last few frames is higher, the rise
// counts over that. What the hiss or a note just plucked had already lifted then adds nothing twice:
// the song's flow comes down, and with it the bar that a soft pluck a sixteenth or a triplet after
// the note before, or after an oom-pah's off-beat chord, must clear.
template <class Rise>
void BandRises(const std::vector<std::vector<float>>& frames, size_t bands, size_t lag, size_t window, size_t recent,
               Rise&& rise) {
    const size_t n = frames.size();
    if (n < lag + window || bands == 0) return;
    const double w = double(window);
    // Over the window, per band: the levels' sum and their sum weighted by place in the window.
    recent = std::min(recent, window);
    std::vector<double> sum(bands, 0.0), moment(bands, 0.0), last(bands, 0.0);
    for (size_t j = 0; j < window; ++j)
        for (size_t b = 0; b < bands; ++b) {
            sum[b] += frames[j][b];
            moment[b] += double(j) * frames[j][b];
            if (j + recent >= window) last[b] += frames[j][b];
        }
    for (size_t t = lag + window - 1;; ++t) {
        for (size_t b = 0; b < bands; ++b) {
            double course = Course(sum[b], moment[b], w, lag);
            if (recent > 0) course = std::max(course, last[b] / double(recent));
            rise(t, b, std::max(0.0, double(frames[t][b]) - course));
        }
        if (t + 1 >= n) break;
        // Slide the window on by a frame.
        const auto& out = frames[t + 1 - lag - window];
        const auto& in = frames[t + 1 - lag];
        const auto& stale = frames[t + 1 - lag - recent];
        for (size_t b = 0; b < bands; ++b) {
            moment[b] += -(sum[b] - out[b]) + (w - 1) * in[b];
            sum[b] += in[b] - out[b];
            if (recent > 0) last[b] += in[b] - stale[b];
        }
    }
}

std::vector<double> TrendFlux(const std::vector<std::vector<float>>& frames, size_t bands, size_t lag, size_t window,
                              size_t recent) {
    std::vector<double> odf(frames.size(), 0.0);
    BandRises(frames, bands, lag, window, recent, [&](size_t t, size_t, double rise) { odf[t] += rise; });
    return odf;
}

// What the onset activation reads of each frame: the flux's bands in groups of `kActivationGroup`,
// each group's rise over its bands' courses (as the trend flux counts them), then its level
// against the group's mean over the song (a louder song reads alike).
constexpr size_t kActivationGroup = 4;
std::vector<std::vector<float>> ActivationFrames(const std::vector<std::vector<float>>& frames, size_t bands, size_t lag,
                                                 size_t window, size_t recent) {
    const size_t n = frames.size(), groups = (bands + kActivationGroup - 1) / kActivationGroup;
    std::vector<std::vector<float>> out(n, std::vector<float>(2 * groups, 0.f));
    if (n < lag + window || bands == 0 || window < 2) return out;
    std::vector<double> mean(groups, 0.0);
    for (const auto& f : frames)
        for (size_t b = 0; b < bands; ++b) mean[b / kActivationGroup] += f[b];
    for (size_t g = 0; g < groups; ++g) {
        const size_t width = std::min(kActivationGroup, bands - g * kActivationGroup);
        mean[g] /= double(n) * double(width);
    }
    for (size_t t = 0; t < n; ++t) {
        for (size_t b = 0; b < bands; ++b) out[t][groups + b / kActivationGroup] += frames[t][b];
        for (size_t g = 0; g < groups; ++g) {
            const size_t width = std::min(kActivationGroup, bands - g * kActivationGroup);
            out[t][groups + g] = float(out[t][groups + g] / float(width) - mean[g]);
        }
    }
    BandRises(frames, bands, lag, window, recent,
              [&](size_t t, size_t b, double rise) { out[t][b / kActivationGroup] += float(rise); });
    return out;
}

// The network's inputs at frame `t`: the groups' rises a few frames either side, how their levels
// move over the moment, and their levels. tools/chartcheck/activation.py lays them out alike.
constexpr int kRiseOffsets[] = {-8, -4, -2, -1, 0, 1, 2, 4, 8};
size_t ActivationInputCount(size_t groups) { return groups * (std::size(kRiseOffsets) + 3); }

void ActivationInputs(const std::vector<std::vector<float>>& frames, size_t groups, long t, std::vector<float>& x) {
    const long n = long(frames.size());
    auto at = [&](long k) -> const std::vector<float>& { return frames[size_t(std::clamp(t + k, 0L, n - 1))]; };
    size_t i = 0;
    for (int k : kRiseOffsets) {
        const auto& f = at(k);
        for (size_t g = 0; g < groups; ++g) x[i++] = f[g];
    }
    const auto &before = at(-4), &now = at(0), &soon = at(4), &later = at(8);
    for (size_t g = 0; g < groups; ++g) x[i++] = soon[groups + g] - before[groups + g];
    for (size_t g = 0; g < groups; ++g) x[i++] = later[groups + g] - now[groups + g];
    for (size_t g = 0; g < groups; ++g) x[i++] = now[groups + g];
}

// How likely a note starts at each frame, by the trained network; empty where the network was
// trained for other bands than these.
std::vector<float> OnsetActivation(const std::vector<std::vector<float>>& frames, size_t groups, const OnsetNet& net) {
    std::vector<float> act;
    const size_t inputs = ActivationInputCount(groups);
    if (frames.empty() || net.inputs <= 0 || size_t(net.inputs) != inputs || net.hidden <= 0 ||
        net.w1.size() != inputs * size_t(net.hidden) || net.b1.size() != size_t(net.hidden) ||
        net.w2.size() != size_t(net.hidden))
        return act;
    act.resize(frames.size());
    std::vector<float> x(inputs);
    for (size_t t = 0; t < frames.size(); ++t) {
        ActivationInputs(frames, groups, long(t), x);
        float z = net.b2;
        for (size_t j = 0; j < size_t(net.hidden); ++j) {
            const float* w = net.w1.data() + j * inputs;
            float h = net.b1[j];
            for (size_t i = 0; i < inputs; ++i) h += w[i] * x[i];
            z += net.w2[j] * std::tanh(h);
        }
        act[t] = 1.f / (1.f + std::exp(-z));
    }
    return act;
}

MonoSignal Decimate(const MonoSignal& signal, int factor);

// What the tails of the attacks that cleared the bar (`cleared`: frame and flux) leave in the flux
// over the next `reach` frames. An attack keeps the flux up for a while after its peak (it still
// fills the analysis window, a swelling chord keeps climbing), and a note a sixteenth after it
// would rise over that tail. The tail's shape is the song's own: over the peaks no other cleared
// peak follows within `reach`, each one's flux after it over the song's usual flux, as a share of
// its peak over that, at the `percentile` across them, never rising again as it goes on (a note
// that follows is no tail); scaled by each peak's height, the largest where they overlap.
std::vector<double> AttackTails(const std::vector<double>& odf, const std::vector<std::pair<size_t, double>>& cleared,
                                size_t reach, double percentile) {
    std::vector<double> tails(odf.size(), 0.0);
    if (odf.empty() || reach == 0 || percentile <= 0) return tails;
    std::vector<double> sorted(odf);
    std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
    const double usual = sorted[sorted.size() / 2];
    std::vector<std::vector<double>> shares(reach);
    for (size_t i = 0; i < cleared.size(); ++i) {
        const auto [t, h] = cleared[i];
        if (h <= usual || t + reach >= odf.size()) continue;
        if (i + 1 < cleared.size() && cleared[i + 1].first <= t + reach) continue;
        for (size_t d = 0; d < reach; ++d) shares[d].push_back((odf[t + 1 + d] - usual) / (h - usual));
    }
    // Too few lone attacks to tell their tail from the notes around them.
    if (shares[0].size() < 8) return tails;
    std::vector<double> shape(reach);
    double lowest = 1;
    for (size_t d = 0; d < reach; ++d) {
        auto& v = shares[d];
        const size_t k = std::min(v.size() - 1, size_t(percentile * double(v.size())));
        std::nth_element(v.begin(), v.begin() + long(k), v.end());
        lowest = std::min(lowest, std::max(0.0, v[k]));
        shape[d] = lowest;
    }
    for (const auto& [t, h] : cleared)
        for (size_t d = 0; d < reach && t + 1 + d < odf.size(); ++d)
            tails[t + 1 + d] = std::max(tails[t + 1 + d], std::max(0.0, h - usual) * shape[d]);
    return tails;
}

// The low strings' own flux, from a transform four times as long at half the rate: there a
// semitone is a bin or two apart where the short window lumps two or three strings into one band,
// and a narrow band holds less of the room's hiss. Semitone bands from `lowBottomHz` to
// `lowTopHz`, each less its noise floor and log-compressed, their rise over each band's trend as
// in the main flux; one value per main frame, moved earlier to make up for the longer window.
std::vector<double> LowRegisterFlux(const MonoSignal& signal, const AnalyzerSettings& s, size_t frames,
                                    size_t mainBuffer, size_t lag, size_t window, std::vector<double>& held) {
    std::vector<double> odf(frames, 0.0);
    held.assign(frames, 0.0);
    if (s.lowBuffer <= 0 || s.lowTopHz <= s.lowBottomHz || frames == 0) return odf;
    // A quarter of the rate is plenty under 400 Hz, and a transform every second frame is plenty
    // for a window this long; the frames between are drawn in.
    int factor = 4, stride = 2;
    while (factor > 1 && (s.hopSize * stride) % factor != 0) factor /= 2;
    if (factor == 1) stride = 1;
    const MonoSignal low = Decimate(signal, factor);
    const size_t hop = size_t(s.hopSize * stride / factor);
    size_t buf = 64;
    while (buf * 2 <= size_t(s.lowBuffer) * size_t(low.rate) / 44100) buf *= 2;
    if (hop == 0 || hop > buf) return odf;
    SlidingTransform transform(buf, hop);
    if (!transform.ok()) return odf;
    const double binHz = double(low.rate) / double(buf);
    std::vector<size_t> edges;
    for (int k = -72;; ++k) {
        const double f = 440 * std::pow(2.0, (k - 0.5) / 12);
        if (f > s.lowTopHz || f >= low.rate / 2.0) break;
        if (f < s.lowBottomHz) continue;
        const size_t bin = size_t(std::lround(f / binHz));
        if (edges.empty() || bin > edges.back()) edges.push_back(bin);
    }
    const size_t bands = edges.size() > 1 ? edges.size() - 1 : 0;
    if (bands == 0) return odf;
    std::vector<std::vector<float>> levels(frames);
    size_t lastDone = 0;
    for (size_t f = size_t(stride) - 1, pos = 0; f < frames; f += size_t(stride), pos += hop) {
        std::vector<float> out = BandMagnitudes(transform.Next(low.samples, pos), buf, edges);
        const size_t at = f;
        if (at >= size_t(stride)) {
            // The frames between this transform and the one before, drawn in a straight line.
            const auto& before = levels[at - size_t(stride)];
            for (size_t g = 1; g < size_t(stride) && at >= g; ++g) {
                const float share = float(g) / float(stride);
                auto& mid = levels[at - g];
                mid.resize(bands);
                for (size_t b = 0; b < bands; ++b) mid[b] = out[b] + share * (before[b] - out[b]);
            }
        } else {
            for (size_t g = 0; g < at; ++g) levels[g] = out;
        }
        levels[at] = std::move(out);
        lastDone = at;
    }
    for (size_t g = lastDone + 1; g < frames; ++g) levels[g] = levels[lastDone].empty() ? std::vector<float>(bands, 0.f) : levels[lastDone];
    TakeOffNoiseFloor(levels, bands, s);
    const std::vector<double> rise = TrendFlux(levels, bands, lag, window, 0);
    // A long window's rise peaks a little before its centre reaches the attack.
    const double extra = (double(buf) * factor - double(mainBuffer)) / 2 / double(s.hopSize);
    const size_t shift = size_t(std::max(0L, std::lround(s.lowLead * extra)));
    for (size_t t = 0; t + shift < frames; ++t) odf[t] = rise[t + shift];
    {
        // A string plucked keeps sounding; a ring's swell or a damper's click falls back: the bands
        // that rise most, their level a while after against a while before.
        const size_t span = size_t(std::max(1L, std::lround(s.lowHoldWindow * double(signal.rate) / double(s.hopSize))));
        const size_t top = std::min<size_t>(3, bands);
        std::vector<std::pair<float, size_t>> rises(bands);
        for (size_t t = 0; t + shift < frames; ++t) {
            const size_t u = t + shift;
            if (u < std::max(lag, span) || u + span >= levels.size()) continue;
            for (size_t b = 0; b < bands; ++b) rises[b] = {levels[u][b] - levels[u - lag][b], b};
            std::partial_sort(rises.begin(), rises.begin() + long(top), rises.end(),
                              [](const auto& a, const auto& b) { return a.first > b.first; });
            double sum = 0;
            for (size_t i = 0; i < top; ++i) sum += levels[u + span][rises[i].second] - levels[u - span][rises[i].second];
            held[t] = sum / double(top);
        }
    }
    return odf;
}

// Where a new pitch starts to sound. A plucked string puts its energy into a comb of harmonics,
// a room's hiss spreads over every bin: summed over a note's first harmonics, a soft low pluck, or
// one next to a string still ringing, stands out of the hiss where the bands' flux barely moves.
// Each semitone's salience (the levels at its harmonics, each less its noise floor and
// log-compressed) is followed over its own course as the bands are; where the semitones' rises
// together peak over their local level (half `pitchBar` or more), the peak. The long window
// resolves a low trill's strings (a2 against g#2) at their second to fourth harmonics.
std::vector<PitchPeak> PitchOnsets(const MonoSignal& signal, const AnalyzerSettings& s) {
    std::vector<PitchPeak> times;
    const uint_t buf = uint_t(s.pitchBuffer), hop = uint_t(s.hopSize);
    if (buf < 64 || hop == 0 || hop > buf || s.pitchHarmonics < 1 || s.pitchLowHz <= 0) return times;
    const double binHz = double(signal.rate) / buf;
    // Each harmonic's bins: a quarter tone either side. Ranges that recur (an octave's harmonics)
    // are measured once.
    std::vector<std::pair<uint_t, uint_t>> ranges;
    std::vector<std::vector<std::pair<size_t, double>>> comb;   // per semitone: (range, weight)
    // On the tempered semitones (a4 at 440 Hz), so that each note's harmonics sit mid-window.
    const double lowest = 440 * std::pow(2.0, std::ceil(12 * std::log2(s.pitchLowHz / 440) - 1e-9) / 12);
    for (double f0 = lowest; f0 <= s.pitchHighHz; f0 *= std::pow(2.0, 1.0 / 12)) {
        std::vector<std::pair<size_t, double>> teeth;
        double weight = 1;
        for (int h = 1; h <= s.pitchHarmonics; ++h, weight *= 0.85) {
            const double fh = h * f0;
            uint_t lo = std::max<uint_t>(1, uint_t(std::floor(fh * std::pow(2.0, -1.0 / 24) / binHz)));
            uint_t hi = std::max(lo + 1, uint_t(std::ceil(fh * std::pow(2.0, 1.0 / 24) / binHz)));
            if (hi > buf / 2) break;
            auto at = std::find(ranges.begin(), ranges.end(), std::make_pair(lo, hi));
            teeth.emplace_back(size_t(at - ranges.begin()), weight);
            if (at == ranges.end()) ranges.emplace_back(lo, hi);
        }
        if (!teeth.empty()) comb.push_back(std::move(teeth));
    }
    if (comb.empty()) return times;
    SlidingTransform transform(buf, hop);
    if (!transform.ok()) return times;
    std::vector<std::vector<float>> levels;   // per frame, per range: its loudest bin
    const size_t total = signal.samples.size();
    for (size_t pos = 0; pos < total; pos += hop) {
        const smpl_t* c = transform.Next(signal.samples, pos);
        std::vector<float> out(ranges.size());
        for (size_t r = 0; r < ranges.size(); ++r) {
            double m = 0;
            for (uint_t k = ranges[r].first; k < ranges[r].second; ++k)
                m = std::max(m, double(c[k]) * c[k] + double(c[buf - k]) * c[buf - k]);
            out[r] = float(std::sqrt(m));
        }
        levels.push_back(std::move(out));
    }
    if (levels.empty()) return times;
    TakeOffNoiseFloor(levels, ranges.size(), s);   // each harmonic's level, as the bands are
    std::vector<std::vector<float>> salience(levels.size(), std::vector<float>(comb.size()));
    for (size_t t = 0; t < levels.size(); ++t)
        for (size_t p = 0; p < comb.size(); ++p) {
            double sum = 0;
            for (const auto& [r, w] : comb[p]) sum += w * levels[t][r];
            salience[t][p] = float(sum);
        }
    levels.clear();
    const double fps = double(signal.rate) / hop;
    const size_t lag = size_t(std::max(1, s.fluxLag));
    const size_t trend = size_t(std::max(2L, std::lround(s.trendWindow * fps)));
    const std::vector<double> odf = TrendFlux(salience, comb.size(), lag, trend, 0);
    std::vector<double> prefix(odf.size() + 1, 0.0);
    for (size_t t = 0; t < odf.size(); ++t) prefix[t + 1] = prefix[t] + odf[t];
    const double songMean = prefix.back() / double(std::max<size_t>(1, odf.size()));
    const long maxW = std::max(1L, long(std::lround(s.peakWindow * fps))),
               avgW = std::max(1L, long(std::lround(s.averageWindow * fps))),
               levelW = std::max(1L, long(std::lround(s.localLevel * fps)));
    // A frame's salience is that of its window's centre.
    const double latency = (double(buf) - double(hop)) / 2 / signal.rate;
    const long n = long(odf.size());
    for (long t = 0; t < n; ++t) {
        bool peak = odf[size_t(t)] > 0;
        for (long j = std::max(0L, t - maxW); j <= std::min(n - 1, t + maxW) && peak; ++j)
            if (odf[size_t(j)] > odf[size_t(t)]) peak = false;
        if (!peak) continue;
        const long a = std::max(0L, t - avgW), b = std::max(0L, t - levelW), e = std::min(n, t + levelW);
        const double avg = t > a ? (prefix[size_t(t)] - prefix[size_t(a)]) / double(t - a) : 0;
        const double level = std::max((prefix[size_t(e)] - prefix[size_t(b)]) / double(std::max(1L, e - b)),
                                      s.quietFloor * songMean);
        const double height = (odf[size_t(t)] - avg) / level;
        if (height < 0.5 * s.pitchBar || size_t(t) < lag + trend - 1) continue;
        // Each semitone's rise over its own course, as the trend measures it: the largest and all.
        double most = 0, all = 0;
        for (size_t q = 0; q < comb.size(); ++q) {
            double sum = 0, moment = 0;
            for (size_t j = 0; j < trend; ++j) {
                const double v = salience[size_t(t) - lag - trend + 1 + j][q];
                sum += v;
                moment += double(j) * v;
            }
            const double r = salience[size_t(t)][q] - Course(sum, moment, double(trend), lag);
            all += std::max(0.0, r);
            most = std::max(most, r);
        }
        const double focus = all > 0 ? most * double(comb.size()) / all : 0;
        times.push_back({double(t) * hop / signal.rate - latency, height, focus});
    }
    return times;
}

// What a flux peak at `t` is weighed against: the mean of the `frames` before it, less what earlier
// attacks' tails leave (`tails`, optional), and the music's own level round it (`frames` either
// side, 0: the song's), never below `quietFloor` of the song's usual flow: in a held chord's
// ring-out the partials' beating would otherwise read as new notes.
class FluxBar {
public:
    FluxBar(const std::vector<double>& odf, const std::vector<double>* tails) : odf_(odf), tails_(tails) {
        for (double v : odf) songMean_ += v;
        songMean_ /= double(std::max<size_t>(1, odf.size()));
        prefix_.assign(odf.size() + 1, 0.0);
        for (size_t t = 0; t < odf.size(); ++t) prefix_[t + 1] = prefix_[t] + odf[t];
    }
    // The flux at `t` less the tails.
    double Own(long t) const {
        return tails_ ? std::max(0.0, odf_[size_t(t)] - (*tails_)[size_t(t)]) : odf_[size_t(t)];
    }
    double Before(long t, long frames) const {
        double sum = 0;
        long n = 0;
        for (long k = std::max(0L, t - frames); k < t; ++k, ++n) sum += Own(k);
        return n ? sum / double(n) : 0;
    }
    double Level(long t, long frames, double quietFloor) const {
        if (frames <= 0) return songMean_;
        const long a = std::max(0L, t - frames), b = std::min(long(odf_.size()), t + frames);
        return std::max((prefix_[size_t(b)] - prefix_[size_t(a)]) / double(std::max(1L, b - a)), quietFloor * songMean_);
    }

private:
    const std::vector<double>& odf_;
    const std::vector<double>* tails_;
    double songMean_ = 0;
    std::vector<double> prefix_;
};

// The onset activation along the song (see `OnsetActivation`): the weak peaks learn how high it
// is round them, and where it peaks with no flux peak near (a pluck re-struck while its string
// still rings, whose flux rises over the tail of the note before) it offers a grid candidate of
// its own, measured as a flux peak would be.
template <typename Hold, typename Share, typename Low>
void AddActivation(const MonoSignal& signal, const AnalyzerSettings& s, const std::vector<std::vector<float>>& bandFrames,
                   size_t bands, size_t lag, size_t trend, const std::vector<double>& odf, const std::vector<double>* tails,
                   const std::vector<double>& strong, double latency, std::vector<WeakPeak>* weaker, AnalysisResult* frames,
                   Hold hold, Share trebleShare, Low lowShare) {
    const double fps = double(signal.rate) / s.hopSize;
    const size_t groups = (bands + kActivationGroup - 1) / kActivationGroup;
    const auto inputs =
        ActivationFrames(bandFrames, bands, lag, trend, size_t(std::max(0L, std::lround(s.trendRecent * fps))));
    std::vector<float> act;
    if (s.activation) act = OnsetActivation(inputs, groups, TrainedOnsetNet());
    if (frames) {
        frames->frameStep = 1 / fps;
        frames->frameLatency = latency;
        frames->frames.resize(inputs.size());
        for (size_t t = 0; t < inputs.size(); ++t) {
            frames->frames[t] = inputs[t];
            frames->frames[t].push_back(float(odf[t]));
            frames->frames[t].push_back(act.empty() ? 0.f : act[t]);
        }
    }
    if (!weaker || act.empty()) return;
    const long n = long(act.size()), near = std::max(1L, std::lround(s.activationNear * fps));
    auto frameOf = [&](double time) { return std::clamp(std::lround((time + latency) * fps), 0L, n - 1); };
    auto around = [&](long t) {
        float m = 0;
        for (long k = std::max(0L, t - near); k <= std::min(n - 1, t + near); ++k) m = std::max(m, act[size_t(k)]);
        return double(m);
    };
    for (WeakPeak& w : *weaker) w.act = around(frameOf(w.time));
    if (s.activationPool <= 0) return;
    std::vector<double> taken(strong);
    for (const WeakPeak& w : *weaker) taken.push_back(w.time);
    std::sort(taken.begin(), taken.end());
    // Weighed as the picker weighs a flux peak.
    const FluxBar weigh(odf, tails);
    const long peakW = std::max(1L, std::lround(s.peakWindow * fps)), avgW = std::max(1L, std::lround(s.averageWindow * fps));
    const long on = std::lround(0.04 * fps), local = long(s.localLevel * fps);
    std::vector<WeakPeak> added;
    for (long t = 0; t < n; ++t) {
        const float a = act[size_t(t)];
        if (a < s.activationPool) continue;
        bool peak = true;
        for (long k = std::max(0L, t - peakW); k <= std::min(n - 1, t + peakW) && peak; ++k)
            if (act[size_t(k)] > a) peak = false;
        if (!peak) continue;
        const double time = double(t) / fps - latency;
        auto it = std::lower_bound(taken.begin(), taken.end(), time - s.peakWindow);
        if (it != taken.end() && *it <= time + s.peakWindow) continue;
        // Measured at the flux's own largest value near the activation's peak.
        long f = t;
        for (long k = std::max(0L, t - near); k <= std::min(n - 1, t + near); ++k)
            if (odf[size_t(k)] > odf[size_t(f)]) f = k;
        const double avg = weigh.Before(f, avgW), level = weigh.Level(f, s.localLevel > 0 ? local : 0, s.quietFloor);
        const double bar = avg + s.threshold * level, v = weigh.Own(f);
        if (v <= 0 || bar <= 0) continue;
        WeakPeak w{std::max(0.0, time), std::max(0.0, (v - avg) / (s.threshold * level)), v / bar, hold(size_t(f)), false,
                   trebleShare(size_t(f)), lowShare(size_t(f)), odf[size_t(std::min(n - 1, f + on))] / odf[size_t(f)]};
        w.act = around(t);
        added.push_back(w);
    }
    weaker->insert(weaker->end(), added.begin(), added.end());
}

// Log-compressed spectral flux with a maximum filter across frequency (a vibrato or a
// reverberant tail does not count as new energy), on log-spaced bands, peak-picked against a
// moving average. Piano attacks stand out of it even under noise and a room's echo.
// `weaker` (optional) gets the peaks that rise by only `secondThreshold` of the threshold: notes
// a room's echo and noise half hide, to be admitted later where the beat grid expects a note.
// `frames` (optional) gets what the onset activation reads of each frame.
std::vector<double> FluxOnsets(const MonoSignal& signal, const AnalyzerSettings& s, size_t stepFrames,
                               std::vector<WeakPeak>* weaker, AnalysisResult* frames) {
    std::vector<double> times;
    const uint_t buf = uint_t(s.bufferSize), hop = uint_t(s.hopSize);
    if (hop == 0 || hop > buf) return times;
    SlidingTransform transform(buf, hop);
    if (!transform.ok()) return times;
    const double binHz = double(signal.rate) / buf;
    // Bands a twelfth of an octave wide from `lowestHz`, each at least one bin. Below that a
    // bowed or plucked bass swells for a fifth of a second after its attack, which is no note.
    std::vector<uint_t> edges;
    for (double f = std::max(1.0, s.lowestHz); f < signal.rate / 2.0; f *= std::pow(2.0, 1.0 / 12)) {
        uint_t bin = uint_t(std::lround(f / binHz));
        if (bin >= buf / 2) break;
        if (edges.empty() || bin > edges.back()) edges.push_back(bin);
    }
    const size_t bands = edges.size() > 1 ? edges.size() - 1 : 0;
    std::vector<std::vector<float>> bandFrames;   // log band energies per frame
    const size_t total = signal.samples.size();
    stepFrames = std::max<size_t>(1, stepFrames / hop) * hop;
    for (size_t begin = 0; begin < total; begin += stepFrames) {
        size_t end = std::min(total, begin + stepFrames);
        for (size_t pos = begin; pos < end; pos += hop) {
            bandFrames.push_back(BandMagnitudes(transform.Next(signal.samples, pos), buf, edges));
        }
    }

    TakeOffNoiseFloor(bandFrames, bands, s);

    const double fps = double(signal.rate) / hop;
    // Against a frame a few hops back: an attack builds over several hops of a long window.
    const size_t lag = size_t(std::max(1, s.fluxLag));
    // Each band over the louder of itself and its neighbours a moment before, or over itself
    // raised only `neighbourShare` of the way to that neighbour: a partial's vibrato moves it across bands,
    // but a string plucked again while it rings rises in its own band only, and the neighbour's
    // full level would hide it.
    auto rise = [&](size_t t, size_t b) {
        const auto& prev = bandFrames[t - lag];
        float ref = prev[b];
        if (b > 0) ref = std::max(ref, prev[b - 1]);
        if (b + 1 < bands) ref = std::max(ref, prev[b + 1]);
        if (s.neighbourShare < 1) ref = prev[b] + float(s.neighbourShare) * (ref - prev[b]);
        return bandFrames[t][b] - ref;
    };
    const size_t trend = size_t(std::max(0L, std::lround(s.trendWindow * fps)));
    auto flux = [&]() {
        if (trend >= 2) return TrendFlux(bandFrames, bands, lag, trend, size_t(std::max(0L, std::lround(s.trendRecent * fps))));
        std::vector<double> odf(bandFrames.size(), 0.0);
        for (size_t t = lag; t < bandFrames.size(); ++t) {
            double sum = 0;
            for (size_t b = 0; b < bands; ++b) sum += std::max(0.f, rise(t, b));
            odf[t] = sum;
        }
        return odf;
    };
    // A pluck leaves its partials sounding; the hiss's flicker and a ring's wavering fall back at
    // once. The bands that rise most at `t`, their level a little after against a little before.
    auto hold = [&](size_t t) {
        const size_t span = size_t(std::max(1L, std::lround(s.holdWindow * double(signal.rate) / hop)));
        if (t < std::max(lag, span) || t + span >= bandFrames.size() || bands == 0) return 0.0;
        std::vector<std::pair<float, size_t>> rises(bands);
        for (size_t b = 0; b < bands; ++b) rises[b] = {rise(t, b), b};
        const size_t top = std::min<size_t>(5, bands);
        std::partial_sort(rises.begin(), rises.begin() + long(top), rises.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        double sum = 0;
        for (size_t i = 0; i < top; ++i) sum += bandFrames[t + span][rises[i].second] - bandFrames[t - span][rises[i].second];
        return sum / double(top);
    };
    // How much of the rise at `t` lies above `swellHz`: a new note's attack reaches the treble, where
    // the low partials of a ringing bass or low note, beating against each other, swell alone.
    size_t firstTreble = 0;
    while (firstTreble < bands && edges[firstTreble] * binHz < s.swellHz) ++firstTreble;
    auto shareAbove = [&](size_t t, size_t first) {
        double all = 0, above = 0;
        for (size_t b = 0; b < bands; ++b) {
            const double r = std::max(0.f, rise(t, b));
            all += r;
            if (b >= first) above += r;
        }
        return all > 0 ? above / all : 1.0;
    };
    auto trebleShare = [&](size_t t) { return shareAbove(t, firstTreble); };
    size_t firstMiddle = 0;
    while (firstMiddle < bands && edges[firstMiddle] * binHz < 300) ++firstMiddle;
    const double latency = (double(buf) - double(hop)) / 2 / signal.rate;   // a frame reports its centre
    // A peak: the largest within 30 ms either side, above the mean of the moments before by
    // `threshold` times the mean of the whole song, and 30 ms after the last one. Peaks only
    // `secondThreshold` of that high go to `weak`.
    // The learned admission weighs lower peaks than the chain of bars would look at.
    const double pool = s.learnedAdmission || s.keepCandidates ? std::min(s.secondThreshold, s.admissionPool)
                                                                : s.secondThreshold;
    // `tails` (optional): what earlier attacks' tails leave in `odf`, taken off it before a peak and
    // the moments before it are weighed; `clearedOut` gets the peaks that cleared the bar.
    auto pick = [&](const std::vector<double>& odf, double threshold, std::vector<double>* strong,
                    std::vector<WeakPeak>* weak, double weakShare, const std::vector<double>* tails = nullptr,
                    std::vector<std::pair<size_t, double>>* clearedOut = nullptr) {
        const FluxBar weigh(odf, tails);
        const long local = s.localLevel > 0 ? long(s.localLevel * fps) : 0;
        const long maxW = std::max(1L, long(std::lround(s.peakWindow * fps))),
                   avgW = std::max(1L, long(std::lround(s.averageWindow * fps)));
        double last = -1;
        std::vector<std::pair<double, double>> cleared;   // (time, flux) of the peaks that cleared the bar
        // A slow piece's low flow sets a low bar, and a ringing low note's partials beating against each
        // other swell over it a tenth to a third of a second after the note: a low-only rise that
        // falls back at once, well under that note's own peak, is its ring.
        auto swell = [&](long t, double time) {
            if (s.swellClear <= 0) return false;
            double louder = 0;
            for (auto it = cleared.rbegin(); it != cleared.rend() && time - it->first <= s.swellWithin; ++it)
                if (time - it->first >= 0.05) louder = std::max(louder, it->second);
            if (odf[size_t(t)] >= s.swellOf * louder) return false;
            return trebleShare(size_t(t)) < s.swellShare && hold(size_t(t)) < 0;
        };
        for (long t = 0; t < long(odf.size()); ++t) {
            bool peak = true;
            for (long k = std::max(0L, t - maxW); k <= std::min(long(odf.size()) - 1, t + maxW) && peak; ++k)
                if (odf[size_t(k)] > odf[size_t(t)]) peak = false;
            if (!peak || odf[size_t(t)] <= 0) continue;
            const double avg = weigh.Before(t, avgW), level = weigh.Level(t, local, s.quietFloor);
            double time = double(t) * hop / signal.rate - latency;
            const double bar = avg + threshold * level, value = weigh.Own(t);
            if (value < bar) {
                if (weak && weakShare > 0 && value >= avg + weakShare * threshold * level) {
                    const size_t on = std::min(odf.size() - 1, size_t(t) + size_t(std::lround(0.04 * fps)));
                    weak->push_back({std::max(0.0, time), (value - avg) / (threshold * level),
                                     value / bar, hold(size_t(t)), swell(t, time), trebleShare(size_t(t)),
                                     1 - shareAbove(size_t(t), firstMiddle), odf[on] / odf[size_t(t)]});
                }
                continue;
            }
            cleared.emplace_back(time, odf[size_t(t)]);
            if (clearedOut) clearedOut->emplace_back(size_t(t), odf[size_t(t)]);
            if (odf[size_t(t)] < s.swellClear * bar && swell(t, time)) continue;
            if (last >= 0 && time - last < s.minGap) continue;
            if (!strong) {
                if (weak) weak->push_back({std::max(0.0, time), (value - avg) / (threshold * level),
                                           value / bar, hold(size_t(t)), swell(t, time), 0, 0, 0});
                continue;
            }
            strong->push_back(std::max(0.0, time));
            last = time;
        }
    };
    const std::vector<double> mainFlux = flux();
    // The attacks that clear the bar over the plain mean set the tails that later peaks are weighed against.
    std::vector<double> tails;
    const size_t reach = size_t(std::max(0L, std::lround(s.tailReach * fps)));
    if (s.tailPercentile > 0 && reach > 0) {
        std::vector<double> plain;
        std::vector<std::pair<size_t, double>> cleared;
        pick(mainFlux, s.threshold, &plain, nullptr, 0, nullptr, &cleared);
        tails = AttackTails(mainFlux, cleared, reach, s.tailPercentile);
    }
    const std::vector<double>* tailsOrNone = tails.empty() ? nullptr : &tails;
    pick(mainFlux, s.threshold, &times, weaker, pool, tailsOrNone);
    if (weaker && s.lowBuffer > 0 && s.lowThreshold > 0 && trend >= 2) {
        // A faint peak of the main flux where the low strings' own flux clears its bar and holds
        // is a note half hidden by the strings ringing round it: a candidate for the grid pass.
        std::vector<double> held, confirmed, none;
        std::vector<WeakPeak> lows, faint;
        pick(LowRegisterFlux(signal, s, bandFrames.size(), buf, lag, trend, held), s.lowThreshold, nullptr, &lows, 0);
        for (const WeakPeak& w : lows) {
            const size_t at = size_t(std::clamp(std::lround((w.time + latency) * fps), 0L, long(held.size()) - 1));
            if (held[at] >= s.lowHold) confirmed.push_back(w.time);
        }
        std::sort(confirmed.begin(), confirmed.end());
        auto near = [&](double t) {
            auto at = std::lower_bound(confirmed.begin(), confirmed.end(), t);
            return (at != confirmed.end() && *at - t <= s.lowNear) || (at != confirmed.begin() && t - *(at - 1) <= s.lowNear);
        };
        for (WeakPeak& w : *weaker) w.lowHeld = near(w.time);
        if (s.lowFaint < pool) pick(mainFlux, s.threshold, &none, &faint, s.lowFaint, tailsOrNone);
        for (WeakPeak w : faint)
            if (w.share < pool && near(w.time)) {
                w.lowHeld = true;
                weaker->push_back(w);
            }
    }
    if ((s.activation && weaker) || frames)
        AddActivation(signal, s, bandFrames, bands, lag, trend, mainFlux, tailsOrNone, times, latency, weaker, frames,
                      hold, trebleShare, [&](size_t t) { return 1 - shareAbove(t, firstMiddle); });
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

// The signal above `hz` only (two second-order high-pass sections).
MonoSignal HighPass(const MonoSignal& signal, double hz) {
    MonoSignal out;
    out.rate = signal.rate;
    out.samples = signal.samples;
    if (hz <= 0 || hz >= 0.45 * signal.rate) return out;
    const double w = 2 * kPi * hz / signal.rate, alpha = std::sin(w) / (2 * std::sqrt(0.5)), c = std::cos(w);
    const double a0 = 1 + alpha, b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = b0, a1 = -2 * c / a0,
                 a2 = (1 - alpha) / a0;
    for (int pass = 0; pass < 2; ++pass) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (float& v : out.samples) {
            const double x = v, y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            v = float(y);
        }
    }
    return out;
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
    EnergyRise(const MonoSignal& signal, double window)
        : rate_(signal.rate), window_(std::max(16L, long(signal.rate * window))), sums_(signal.samples.size() + 1, 0.0) {
        float prev = 0;
        for (size_t i = 0; i < signal.samples.size(); ++i) {
            double d = double(signal.samples[i]) - 0.95 * double(prev);
            prev = signal.samples[i];
            sums_[i + 1] = sums_[i] + d * d;
        }
    }

    // Mean power over [a, b) in samples.
    double Power(long a, long b) const {
        const long n = long(sums_.size()) - 1;
        a = std::clamp(a, 0L, n);
        b = std::clamp(b, 0L, n);
        return b > a ? (sums_[size_t(b)] - sums_[size_t(a)]) / double(b - a) : 0;
    }
    double MeanPower() const { return Power(0, long(sums_.size()) - 1); }

    struct Rise {
        double time;
        double db;       // how much louder just after than just before
        double power;    // mean power just after
    };

    // The instant between `from` and `to` (seconds) where the energy just after it most exceeds
    // the energy just before it, moved back to where that rise begins (a piano's attack takes a
    // few milliseconds to build).
    Rise Find(double from, double to, double walkBack) const {
        const long n = long(sums_.size()) - 1;
        const long w = window_;
        long a = std::max(w, long(from * rate_)), b = std::min(n - w, long(to * rate_));
        if (a >= b) return {std::clamp(0.5 * (from + to), 0.0, double(n) / rate_), 0, 0};
        const long step = std::max(1L, long(rate_ / 4000));   // a quarter of a millisecond
        double best = -1e300;
        long at = a;
        for (long i = a; i <= b; i += step) {
            double rise = std::log10(Power(i, i + w) + 1e-12) - std::log10(Power(i - w, i) + 1e-12);
            if (rise > best) {
                best = rise;
                at = i;
            }
        }
        Rise r{double(at) / rate_, 10 * best, Power(at, at + w)};
        if (walkBack > 0) {
            // Back, a quarter millisecond at a time, while a millisecond there is still above the
            // level before the rise by the given share of the rise.
            const double before = Power(at - w, at), after = r.power;
            const double floor = before + walkBack * (after - before);
            const long ms = std::max(1L, long(rate_ / 1000));
            long i = at;
            while (i - step > at - w && Power(i - step, i - step + ms) > floor) i -= step;
            r.time = double(i) / rate_;
        }
        return r;
    }

private:
    int rate_;
    long window_;
    std::vector<double> sums_;
};

// A new pitch where the grid expects a note and none is near: under a room's hiss a soft pluck
// barely lifts the whole signal's energy, nor its bands' flux, but its harmonics rise together.
void AddPitchedOnsets(const AnalyzerSettings& s, const EnergyRise& rise, double songPower, double grid, double phase,
                      const std::vector<PitchPeak>& pitched, double last,
                      std::vector<std::pair<double, double>>& notes) {
    std::vector<double> taken;
    for (const auto& n : notes) taken.push_back(n.first);
    std::sort(taken.begin(), taken.end());
    const double room = std::max(s.minGap, 0.5 * grid);
    for (const auto& [p, height, focus] : pitched) {
        // A click (a note let go) lifts every semitone alike; a new note lifts its own.
        if (height < s.pitchBar || focus < s.pitchFocus) continue;
        const double line = phase + std::round((p - phase) / grid) * grid;
        if (std::fabs(p - line) > s.gridTolerance || line > last) continue;
        auto at = std::lower_bound(taken.begin(), taken.end(), line);
        const double next = at == taken.end() ? 1e300 : *at, prev = at == taken.begin() ? -1e300 : *(at - 1);
        if (next - line < room || line - prev < room) continue;
        auto r = rise.Find(std::max({0.0, line - 0.03, 0.5 * (prev + line)}), std::min(line + 0.015, 0.5 * (line + next)),
                           s.walkBack);
        const double level = 10 * std::log10((r.power + 1e-12) / (songPower + 1e-12));
        if (level < s.gateDb) continue;
        // Where the energy's rise is lost in the ring before, the line gives the time.
        const double t = std::fabs(r.time - line) <= s.gridTolerance ? r.time : line;
        if (next - t < s.minGap || t - prev < s.minGap) continue;
        notes.emplace_back(t, std::sqrt(r.db > 0 ? r.power * (1 - std::pow(10.0, -r.db / 10)) : 0.0));
        taken.insert(std::lower_bound(taken.begin(), taken.end(), t), t);
    }
}

// A cymbal's tick between the notes: under a room's hiss it lifts only the treble, and only a
// little, so it is looked for on the grid's empty lines alone, in the treble alone.
void AddHatTicks(const MonoSignal& signal, const AnalyzerSettings& s, double grid, double phase, int steps,
                 const std::vector<double>& onsets, std::vector<std::pair<double, double>>& notes) {
    const MonoSignal treble = HighPass(signal, s.hatHz);
    EnergyRise hat(treble, s.hatWindow);
    const double treblePower = hat.MeanPower();
    std::vector<double> taken;
    for (const auto& n : notes) taken.push_back(n.first);
    std::sort(taken.begin(), taken.end());
    const double room = std::max(s.minGap, 0.5 * grid);
    const double first = phase + std::ceil((onsets.front() - phase) / grid) * grid;
    // How much the treble rises between the lines, where no note is, sets the bar: a piano's
    // ringing treble wavers by more than a room's hiss does.
    std::vector<double> between;
    for (double mid = first + 0.5 * grid; mid < onsets.back(); mid += grid)
        between.push_back(hat.Find(mid - s.gridTolerance, mid + s.gridTolerance, 0).db);
    double bar = s.hatRiseDb, usual = bar;
    if (!between.empty()) {
        auto percentile = [&](double share) {
            const size_t k = std::min(between.size() - 1, size_t(share * double(between.size())));
            std::nth_element(between.begin(), between.begin() + long(k), between.end());
            return between[k];
        };
        usual = percentile(s.hatSteadyPercentile);
        bar = std::max(bar, percentile(s.hatPercentile));
    }
    struct Line {
        size_t place;   // its place in the beat
        EnergyRise::Rise rise;
        double level;   // dB against the song's mean treble
    };
    std::vector<Line> lines;
    for (double line = first; line < onsets.back(); line += grid) {
        auto at = std::lower_bound(taken.begin(), taken.end(), line);
        if ((at != taken.end() && *at - line < room) || (at != taken.begin() && line - *(at - 1) < room)) continue;
        const long place = std::lround((line - phase) / grid);
        auto r = hat.Find(std::max(0.0, line - s.gridTolerance), line + s.gridTolerance, 0);
        lines.push_back({size_t(((place % steps) + steps) % steps), r,
                         10 * std::log10((r.power + 1e-12) / (treblePower + 1e-12))});
    }
    // A kit keeps its hi-hat on the same place of every beat: where most of the empty lines at a
    // place rise more than the treble between the lines mostly does, the fainter ticks there are
    // the same hat under the hiss, as long as they lift the treble over the song's usual level
    // (the hiss alone stays under it).
    std::vector<bool> steady(size_t(std::max(1, steps)), false);
    if (s.hatSteadyRiseDb > 0)
        for (size_t place = 0; place < steady.size(); ++place) {
            std::vector<double> rises;
            for (const Line& l : lines)
                if (l.place == place) rises.push_back(l.rise.db);
            if (rises.size() < 6) continue;
            std::nth_element(rises.begin(), rises.begin() + long(rises.size() / 2), rises.end());
            steady[place] = rises[rises.size() / 2] >= std::max(usual, s.hatSteadyRiseDb);
        }
    for (const Line& l : lines) {
        const bool ticks = l.rise.db >= bar ||
                           (steady[l.place] && l.rise.db >= s.hatSteadyRiseDb && l.level >= s.hatSteadyLevelDb);
        if (!ticks || l.level < s.hatGateDb) continue;
        notes.emplace_back(l.rise.time, std::sqrt(l.rise.power * (1 - std::pow(10.0, -l.rise.db / 10))));
    }
}

// The chain of bars a grid candidate must clear: its energy rise, eased right after a note on a
// used line (`masked`), or failing that its height and held partials; and it must sit on the grid,
// or, masked, keep its flux peak's time.
bool ChainAdmits(const AnalyzerSettings& s, const WeakPeak& peak, bool masked, double riseDb, double level, double off) {
    // Where the low strings' own flux rises and holds too, the ring of the neighbouring strings
    // hides the rise as the note before's ring does.
    const bool confirmed = peak.lowHeld && s.lowEase;
    if (peak.share < s.secondThreshold && !confirmed) return false;
    // A ringing note's swell is no note either, except where the eased bar holds: there the ring
    // before hides a soft note's treble as well.
    if (peak.swell && !masked) return false;
    const double bar = masked || confirmed ? s.secondClearRiseDb : s.secondMinRiseDb;
    // Under a room's hiss a quiet pluck barely lifts the whole signal's energy, but its flux came
    // near the bar and its partials keep sounding.
    const bool holds = s.secondHeight > 0 && peak.height >= s.secondHeight && peak.hold >= s.secondHold;
    if ((riseDb < std::max(s.minRiseDb, bar) && !holds) || level < s.gateDb) return false;
    return off <= s.gridTolerance || masked;
}

// What the learned admission reads of a grid candidate, each clamped to a sane range so that one
// odd song cannot push the score far: the order of `GridFeatureNames`.
std::vector<double> GridFeatures(const WeakPeak& p, double riseDb, double levelDb, double since, double prevStrength,
                                 double gridOff, double lineUse, double noiseDb, double next, double grid, bool beatLine) {
    const double rise = std::clamp(riseDb, -3.0, 12.0), off = std::min(gridOff, 3.0), fall = std::clamp(p.fall, 0.0, 2.0),
                 after = std::clamp(next, 0.0, 1.0);
    // The hinge, square and products let a plain sum bend: a rise counts for less once it is clear,
    // an onset off the line counts for more the further off, a bright one off the line is
    // likelier an echo's flicker, and a peak that falls back with a note right after is its
    // attack's own front.
    return {p.share,
            p.height,
            std::clamp(p.hold, -1.0, 1.0),
            p.swell ? 1.0 : 0.0,
            rise,
            std::clamp(levelDb, -30.0, 10.0),
            std::clamp(since, 0.0, 1.0),
            std::clamp(std::log10(prevStrength + 1e-3), -2.0, 1.0),
            off,
            lineUse,
            p.treble,
            p.low,
            fall,
            std::clamp(noiseDb, -40.0, 0.0),
            after,
            grid,
            beatLine ? 1.0 : 0.0,
            off * off,
            off * p.treble,
            std::min(rise, 3.0),
            fall * after,
            std::clamp(p.act, 0.0, 1.0)};
}

double AdmissionScore(const std::vector<double>& w, const std::vector<double>& f) {
    double z = w[0];
    for (size_t i = 0; i < f.size(); ++i) z += w[i + 1] * f[i];
    return 1 / (1 + std::exp(-z));
}

// The second pass: a weaker peak counts as a note where the notes' own grid (the coarsest division
// of the beat that holds nine in ten of them) expects one and no onset is near. Under a room's
// echo the quieter notes of a fast run rise only a little above the ring of the ones before.
void AddGridOnsets(const MonoSignal& signal, const AnalyzerSettings& s, double period, std::vector<WeakPeak> weaker,
                   const std::vector<PitchPeak>& pitched, AnalysisResult& result) {
    auto& onsets = result.onsets;
    double grid = 0, phase = 0;
    int steps = 0;
    for (int div : {1, 2, 3, 4, 6, 8}) {
        const double g = period / div;
        if (g < s.finestGrid) break;   // so fine that any instant sits near a line
        std::complex<double> sum = 0;
        for (double t : onsets) sum += std::polar(1.0, 2 * kPi * t / g);
        const double ph = std::arg(sum) / (2 * kPi) * g;
        size_t near = 0;
        for (double t : onsets)
            if (std::fabs(std::remainder(t - ph, g)) <= s.gridTolerance) ++near;
        if (double(near) >= s.gridShare * double(onsets.size())) {
            grid = g;
            phase = ph;
            steps = div;
            break;
        }
    }
    if (grid <= 0) return;
    std::sort(weaker.begin(), weaker.end());
    EnergyRise rise(signal, s.riseWindow);
    const double songPower = rise.MeanPower();
    std::vector<std::pair<double, double>> notes;   // (time, strength)
    for (size_t i = 0; i < onsets.size(); ++i)
        notes.emplace_back(onsets[i], i < result.strengths.size() ? result.strengths[i] : 0.0);
    const size_t found = notes.size();
    // How often the tune's notes fall on each line of the beat: a swung tune leaves its middle
    // triplet nearly empty, and a ringing note swelling there is no note.
    auto lineOf = [&](double t) {
        const long line = std::lround((t - phase) / grid);
        return size_t(((line % steps) + steps) % steps);
    };
    std::vector<size_t> use(size_t(steps), 0);
    for (double t : onsets)
        if (std::fabs(std::remainder(t - phase, grid)) <= s.gridTolerance) ++use[lineOf(t)];
    const size_t mostUsed = *std::max_element(use.begin(), use.end());
    const bool learned = s.learnedAdmission && s.admissionWeights.size() == GridFeatureNames().size() + 1;
    const bool weigh = learned || s.keepCandidates;
    if (s.keepCandidates) result.firstOnsets = onsets;
    // What the weighing reads of the song as a whole: how far its quiet moments sit under its
    // mean (the room's noise floor), and its notes' usual strength.
    double noiseDb = 0, usualStrength = 0;
    if (weigh) {
        std::vector<double> powers;
        const long span = long(0.05 * signal.rate);
        for (long a = 0; a + span <= long(signal.samples.size()); a += span) powers.push_back(rise.Power(a, a + span));
        if (!powers.empty()) {
            const size_t k = powers.size() / 10;
            std::nth_element(powers.begin(), powers.begin() + long(k), powers.end());
            noiseDb = 10 * std::log10((powers[k] + 1e-12) / (songPower + 1e-12));
        }
        std::vector<double> strengths(result.strengths.begin(), result.strengths.end());
        if (!strengths.empty()) {
            std::nth_element(strengths.begin(), strengths.begin() + long(strengths.size() / 2), strengths.end());
            usualStrength = strengths[strengths.size() / 2];
        }
    }
    double added = -1e300, addedStrength = 0;
    for (const WeakPeak& peak : weaker) {
        const double w = peak.time;
        if (std::fabs(std::remainder(w - phase, grid)) > s.gridTolerance) continue;
        // Past the last note only its ring-out is left: a swell there is no note.
        if (w > onsets.back()) continue;
        auto at = std::lower_bound(onsets.begin(), onsets.end(), w);
        const double next = at == onsets.end() ? 1e300 : *at, prev = at == onsets.begin() ? -1e300 : *(at - 1);
        const double room = std::max(s.minGap, 0.5 * grid);
        if (next - w < room || w - prev < room) continue;
        auto r = rise.Find(std::max({0.0, w - 0.03, 0.5 * (prev + w)}), std::min(w + 0.015, 0.5 * (w + next)), s.walkBack);
        const double level = 10 * std::log10((r.power + 1e-12) / (songPower + 1e-12));
        // Right after a note (found or admitted) its ring hides most of the next one's energy rise,
        // though the flux, band by band, still shows it: a clear peak there, on a line of the beat
        // the tune uses, needs less of a rise, and where the rise is lost in the ring its flux
        // peak gives the time.
        const bool masked = peak.share >= s.secondClearShare && w - std::max(prev, added) <= s.secondClearWithin &&
                            double(use[lineOf(w)]) >= s.secondClearUse * double(mostUsed);
        const double off = std::fabs(std::remainder(r.time - phase, grid));
        bool admit = false;
        if (weigh) {
            const double prevStrength = added > prev ? addedStrength
                                        : at == onsets.begin() ? 0.0
                                        : size_t(at - onsets.begin() - 1) < result.strengths.size()
                                            ? result.strengths[size_t(at - onsets.begin() - 1)] : 0.0;
            const std::vector<double> f = GridFeatures(
                peak, r.db, level, w - std::max(prev, added), prevStrength / (usualStrength + 1e-12),
                off / s.gridTolerance, double(use[lineOf(w)]) / double(std::max<size_t>(1, mostUsed)), noiseDb,
                next - w, grid, lineOf(w) == 0);
            if (learned) admit = AdmissionScore(s.admissionWeights, f) >= s.admissionBar;
            if (s.keepCandidates) result.candidates.push_back({off <= s.gridTolerance ? r.time : w, f, false});
        }
        if (!learned || (s.admissionKeepsChain && !admit)) admit = ChainAdmits(s, peak, masked, r.db, level, off);
        if (!admit) continue;
        if (off > s.gridTolerance) r.time = w;
        if (s.keepCandidates && weigh) result.candidates.back().admitted = true;
        const double strength = std::sqrt(r.db > 0 ? r.power * (1 - std::pow(10.0, -r.db / 10)) : 0.0);
        notes.emplace_back(r.time, strength);
        added = r.time;
        addedStrength = strength;
    }
    if (!pitched.empty()) AddPitchedOnsets(s, rise, songPower, grid, phase, pitched, onsets.back(), notes);
    if (s.hatHz > 0 && !onsets.empty()) AddHatTicks(signal, s, grid, phase, steps, onsets, notes);
    if (notes.size() == found) return;
    std::sort(notes.begin(), notes.end());
    onsets.clear();
    result.strengths.clear();
    for (const auto& [t, strength] : notes)
        if (onsets.empty() || t - onsets.back() >= s.minGap) {
            onsets.push_back(t);
            result.strengths.push_back(strength);
        }
}

}  // namespace

namespace {
constexpr int kAnalysisRate = 44100;
}  // namespace

const std::vector<std::string>& GridFeatureNames() {
    static const std::vector<std::string> names{"share", "height",   "hold", "swell",  "rise_db", "level_db",
                                                "since", "prev_str", "off",  "use",    "treble",  "low",
                                                "fall",  "noise_db", "next", "grid",   "beat_line",
                                                "off2",  "off_treble", "rise_upto3", "fall_next", "act"};
    return names;
}

MonoSignal MixToMono(const engine::AudioClip& clip) {
    MonoSignal m;
    std::shared_ptr<const engine::AudioPcm> pcm = clip.pcm();
    if (!pcm || pcm->channels <= 0 || pcm->frequency <= 0) return m;
    // The detectors' frame sizes are set for 44.1 kHz: a song at another rate (the game's own
    // render at 48 kHz) is heard at that rate, so its onsets and tempo come out as they were tuned.
    // The conversion was most of a 48 kHz song's cost on one core: the channels are mixed first
    // and converted once, at the converter's fast setting, which the detectors cannot tell from
    // its finer ones.
    if (pcm->frequency != kAnalysisRate && pcm->channels > 1) {
        auto mono = std::make_shared<engine::AudioPcm>();
        mono->frequency = pcm->frequency;
        mono->channels = 1;
        const size_t n = pcm->frames();
        const int ch = pcm->channels;
        mono->samples.resize(n);
        for (size_t f = 0; f < n; ++f) {
            int sum = 0;
            for (int c = 0; c < ch; ++c) sum += pcm->samples[f * size_t(ch) + size_t(c)];
            mono->samples[f] = int16_t(sum / ch);
        }
        pcm = mono;
    }
    if (pcm->frequency != kAnalysisRate) {
        std::string error;
        auto at = engine::AudioClip::ConvertRate(std::make_shared<engine::AudioClip>(clip.name(), pcm), kAnalysisRate,
                                                 &error, nullptr, engine::AudioClip::RateQuality::Fast);
        if (at && at->pcm()) pcm = at->pcm();
    }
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
    std::vector<WeakPeak> weaker;
    for (const auto& method : s.methods) {
        auto times = DetectOnsets(detect, scaled, method, step / size_t(factor), &weaker, s.keepFrames ? &result : nullptr);
        raw.insert(raw.end(), times.begin(), times.end());
    }
    std::sort(raw.begin(), raw.end());
    // Detections of one attack by several detectors, or twice by one, are one onset.
    std::vector<double> merged;
    for (double t : raw)
        if (merged.empty() || t - merged.back() >= s.minGap) merged.push_back(t);

    std::vector<double> weights;
    if (s.refine && !merged.empty()) {
        EnergyRise rise(signal, s.riseWindow);
        const double songPower = rise.MeanPower();
        std::vector<std::pair<double, double>> refined;   // (time, loudness just after)
        for (size_t i = 0; i < merged.size(); ++i) {
            // Look back further than forward: detectors report an attack a little late. Never
            // cross half-way to a neighbour, whose rise belongs to it.
            double from = merged[i] - 0.03, to = merged[i] + 0.015;
            if (i > 0) from = std::max(from, 0.5 * (merged[i - 1] + merged[i]));
            if (i + 1 < merged.size()) to = std::min(to, 0.5 * (merged[i] + merged[i + 1]));
            auto r = rise.Find(std::max(0.0, from), to, s.walkBack);
            double level = 10 * std::log10((r.power + 1e-12) / (songPower + 1e-12));
            // Flickers far below the music (a fading tail, noise between pieces) are no notes.
            if (r.db < s.minRiseDb || level < s.gateDb) continue;
            // The beat's accents by the energy each attack adds: in a room the echo of a loud note
            // carries its level into the quieter ones after it.
            refined.emplace_back(r.time, r.db > 0 ? r.power * (1 - std::pow(10.0, -r.db / 10)) : 0.0);
        }
        std::sort(refined.begin(), refined.end());
        merged.clear();
        for (const auto& [t, power] : refined)
            if (merged.empty() || t - merged.back() >= s.minGap) {
                merged.push_back(t);
                weights.push_back(std::sqrt(power));
            }
    }
    result.onsets = std::move(merged);
    result.strengths = weights;

    double bpm = 0;
    TempoReading first;
    if (s.tempo == "aubio") {
        bpm = AubioTempo(signal, s);
    } else {
        first = ReadTempo(result.onsets, s.minBpm, s.maxBpm, weights, OnsetSounds(signal, result.onsets));
        bpm = first.bpm;
    }
    // A beat split into six or eight notes is taken only on the clearest signs: its steps between
    // sounded seldom and softly. On a room's hard audio the first pass misses the quieter of those,
    // so that reading is checked again once the grid pass has found them, on the same grid.
    const bool split = s.tempoAgain && first.grid > 0 && first.grid > 5.5 * first.bpm;
    const size_t firstFound = result.onsets.size();
    if (s.refine && s.secondThreshold > 0 && std::isfinite(bpm) && bpm > 0 && result.onsets.size() >= 8) {
        std::vector<PitchPeak> pitched;
        if (s.pitchBuffer > 0) {
            AnalyzerSettings p = scaled;
            p.pitchBuffer = std::max(64, s.pitchBuffer / factor);
            // The long window moves slowly: every second hop is enough, at half the work.
            p.hopSize = scaled.hopSize * std::max(1, s.pitchHops);
            p.fluxLag = std::max(1, int(std::lround(double(s.fluxLag) / std::max(1, s.pitchHops))));
            pitched = PitchOnsets(detect, p);
        }
        AddGridOnsets(signal, s, 60.0 / bpm, weaker, pitched, result);
        if (split && result.onsets.size() > firstFound) {
            const double again = ReadTempo(result.onsets, s.minBpm, s.maxBpm, result.strengths,
                                           OnsetSounds(signal, result.onsets), first.grid).bpm;
            if (again > 0) bpm = again;
        }
    }
    if (std::isfinite(bpm) && bpm > 0 && !result.onsets.empty()) {
        // A beat grid through the first onset, one beat per period to the end.
        double period = 60.0 / bpm;
        for (double t = result.onsets.front(); t < result.length; t += period) result.beats.push_back({t, bpm});
    }
    return result;
}

}  // namespace platform
