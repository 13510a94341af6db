#include "platform/Tempo.h"

#include <aubio/aubio.h>

#include <algorithm>
#include <cmath>
#include <complex>

#include "platform/MusicAnalyzer.h"

namespace platform {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A level of the onsets' grid: `steps` of the finest step per beat, starting at `phase`.
struct Level {
    int steps = 1;
    double bpm = 0, period = 0, phase = 0;
    double sounded = 1;    // how often its in-between steps sound, against its own (1: as often)
    double accent = 1;     // how much more tone its own notes carry than those in between
    double louder = 1;     // how much louder its own steps are than those in between
    double thumps = 0;     // how much more its every own step thumps than those in between
    double fill = 0;       // the share of its own steps that thump
    double sides = 1;      // how much more every second own step hisses than the others (a snare)
    double bar = 0;        // the tune's stress every second own step, against every third or fourth
};

// The value of the onset nearest each of the instants phase + (j + offset) * period inside the
// onsets' span, within `tolerance` seconds; 0 where none is.
std::vector<double> AtGrid(const std::vector<double>& onsets, const std::vector<double>& values, double period,
                           double phase, double offset, double tolerance) {
    std::vector<double> out;
    const double first = onsets.front() - tolerance, last = onsets.back() + tolerance;
    for (double j = std::floor((first - phase) / period - offset); ; j += 1) {
        const double at = phase + (j + offset) * period;
        if (at < first) continue;
        if (at > last) break;
        auto it = std::lower_bound(onsets.begin(), onsets.end(), at - tolerance);
        double v = 0, best = tolerance;
        for (; it != onsets.end() && *it <= at + tolerance; ++it)
            if (std::fabs(*it - at) <= best) {
                best = std::fabs(*it - at);
                v = values[size_t(it - onsets.begin())];
            }
        out.push_back(v);
    }
    return out;
}

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / double(v.size());
}

}  // namespace

std::vector<OnsetSound> OnsetSounds(const MonoSignal& signal, const std::vector<double>& onsets) {
    std::vector<OnsetSound> sounds(onsets.size());
    if (signal.rate <= 0 || signal.samples.empty() || onsets.empty()) return sounds;
    // About 46 ms frames: long enough to tell 200 Hz apart, short enough to end before the next note.
    uint_t size = 64;
    while (size < uint_t(0.046 * signal.rate)) size *= 2;
    aubio_fft_t* fft = new_aubio_fft(size);
    if (!fft) return sounds;
    fvec_t* frame = new_fvec(size);
    cvec_t* before = new_cvec(size);
    cvec_t* after = new_cvec(size);
    std::vector<float> window(size);
    for (uint_t i = 0; i < size; ++i) window[i] = float(0.5 - 0.5 * std::cos(2 * kPi * i / size));
    const long total = long(signal.samples.size());
    auto spectrum = [&](double centre, cvec_t* out) {
        const long start = long(std::lround(centre * signal.rate)) - long(size / 2);
        for (uint_t i = 0; i < size; ++i) {
            const long at = start + long(i);
            frame->data[i] = at >= 0 && at < total ? signal.samples[size_t(at)] * window[i] : 0.f;
        }
        aubio_fft_do(fft, frame, out);
    };
    const double binHz = double(signal.rate) / size;
    auto bin = [&](double hz) { return std::min(size / 2, uint_t(std::lround(hz / binHz))); };
    auto rise = [&](double fromHz, double toHz) {
        double sum = 0;
        for (uint_t k = bin(fromHz); k < bin(toHz); ++k)
            sum += std::max(0.0, double(after->norm[k]) - double(before->norm[k]));
        return sum;
    };
    for (size_t i = 0; i < onsets.size(); ++i) {
        // Just before the attack against just after it: what the note adds, not what still rings.
        spectrum(onsets[i] - 0.03, before);
        spectrum(onsets[i] + 0.025, after);
        sounds[i].tone = rise(200, 2500);
        sounds[i].thump = rise(30, 150);
        // What the high band gains as a whole: a cymbal or a snare lifts all of it at once, while
        // a room's steady noise only wavers there, some bins up and as many down.
        double gain = 0;
        for (uint_t k = bin(6000); k < bin(14000); ++k) gain += double(after->norm[k]) - double(before->norm[k]);
        sounds[i].hiss = std::max(0.0, gain);
    }
    del_cvec(after);
    del_cvec(before);
    del_fvec(frame);
    del_aubio_fft(fft);
    return sounds;
}

std::vector<double> ToneRises(const MonoSignal& signal, const std::vector<double>& onsets) {
    std::vector<double> rises;
    for (const OnsetSound& s : OnsetSounds(signal, onsets)) rises.push_back(s.tone);
    return rises;
}

double TempoFromOnsets(const std::vector<double>& onsets, double minBpm, double maxBpm,
                       const std::vector<double>& strengths, const std::vector<double>& tones) {
    std::vector<OnsetSound> sounds;
    if (tones.size() == onsets.size())
        for (double t : tones) sounds.push_back({t, 0, 0});
    return TempoFromOnsets(onsets, minBpm, maxBpm, strengths, sounds);
}

namespace {

// The beat of onsets that keep one tempo; `held` is the share of them on its finest grid.
double SteadyTempo(const std::vector<double>& onsets, double minBpm, double maxBpm,
                   const std::vector<double>& strengths, const std::vector<OnsetSound>& sounds, double* held,
                   double* grid = nullptr, double knownGrid = 0) {
    *held = 0;
    if (grid) *grid = 0;
    std::vector<double> tones, thumps, hisses;
    for (const OnsetSound& s : sounds) {
        tones.push_back(s.tone);
        thumps.push_back(s.thump);
        hisses.push_back(s.hiss);
    }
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
    // A grid already found on fewer of the song's notes is only looked for again near its step.
    const double from = knownGrid > 0 ? knownGrid / 1.01 : minBpm, to = knownGrid > 0 ? knownGrid * 1.01 : 1200;
    for (double npm = from; npm <= to; npm *= ratio) scores.emplace_back(npm, fit(60.0 / npm));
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
    if (grid) *grid = tatum;
    const double step = 60.0 / tatum;
    const bool weighted = strengths.size() == onsets.size();
    const std::vector<double> ones(onsets.size(), 1.0);
    const std::vector<double>& loud = weighted ? strengths : ones;
    // Steps go in twos or, in music of triplets, in threes: louder notes sit on every second
    // step or on every third.
    auto loudFit = [&](double p) {
        std::complex<double> sum = 0;
        double total = 0;
        for (size_t i = 0; i < onsets.size(); ++i) {
            sum += loud[i] * std::polar(1.0, 2 * kPi * onsets[i] / p);
            total += loud[i];
        }
        return total > 0 ? std::abs(sum) / total : 0.0;
    };
    const bool threes = weighted && loudFit(3 * step) > 0.9 * loudFit(2 * step);

    // What counts as a note: an onset whose tone rises by at least a fifth of the usual rise
    // (without tones, every onset).
    const bool toned = tones.size() == onsets.size();
    std::vector<double> note(onsets.size(), 1.0), tone = toned ? tones : ones;
    if (toned) {
        std::vector<double> sorted = tones;
        std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
        const double usual = sorted[sorted.size() / 2];
        for (size_t i = 0; i < onsets.size(); ++i) note[i] = tones[i] >= 0.2 * usual ? 1.0 : 0.0;
    }
    std::complex<double> sum = 0;
    for (double t : onsets) sum += std::polar(1.0, 2 * kPi * t / step);
    const double phase0 = std::arg(sum) / (2 * kPi) * step;
    const double tolerance = std::min(0.03, 0.3 * step);
    size_t onGrid = 0;
    for (double t : onsets) {
        const double off = std::remainder(t - phase0, step);
        onGrid += std::fabs(off) <= tolerance;
    }
    *held = double(onGrid) / double(onsets.size());

    std::vector<double> weight(onsets.size());
    for (size_t i = 0; i < onsets.size(); ++i) weight[i] = loud[i] * note[i];

    // A drum kit: many onsets hiss more than they ring (cymbals, snares).
    const bool heard = sounds.size() == onsets.size();
    bool drums = false;
    if (heard) {
        size_t hissing = 0;
        for (size_t i = 0; i < onsets.size(); ++i) hissing += hisses[i] > 0.4 * tones[i] && hisses[i] > 0;
        drums = double(hissing) >= 0.3 * double(onsets.size());
    }
    double strongThump = 0;   // what a kick or a bass note adds, against which the others are told
    if (heard) {
        std::vector<double> sorted = thumps;
        const size_t at = sorted.size() * 9 / 10;
        std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
        strongThump = sorted[at];
    }
    std::vector<Level> levels;
    const std::vector<int> counts = threes ? std::vector<int>{1, 3, 6, 12} : std::vector<int>{1, 2, 4, 8};
    for (int k : counts) {
        Level l;
        l.steps = k;
        l.bpm = tatum / k;
        if (l.bpm < 0.97 * minBpm || l.bpm > 1.03 * maxBpm) continue;
        l.period = 60.0 / l.bpm;
        // The beat starts on the step whose notes are loudest (a cymbal's tick is no note).
        double most = -1;
        for (int j = 0; j < k; ++j) {
            const double ph = phase0 + j * step;
            const double w = Mean(AtGrid(onsets, weight, l.period, ph, 0, tolerance));
            if (w > most) {
                most = w;
                l.phase = ph;
            }
        }
        if (k > 1) {
            std::vector<double> offsets = threes && k == 3 ? std::vector<double>{1.0 / 3, 2.0 / 3} : std::vector<double>{0.5};
            std::vector<double> between, betweenTone, betweenLoud;
            for (double off : offsets) {
                auto n = AtGrid(onsets, note, l.period, l.phase, off, tolerance);
                between.insert(between.end(), n.begin(), n.end());
                auto t = AtGrid(onsets, tone, l.period, l.phase, off, tolerance);
                betweenTone.insert(betweenTone.end(), t.begin(), t.end());
                auto w = AtGrid(onsets, loud, l.period, l.phase, off, tolerance);
                betweenLoud.insert(betweenLoud.end(), w.begin(), w.end());
            }
            const double own = Mean(AtGrid(onsets, note, l.period, l.phase, 0, tolerance));
            const double ownTone = Mean(AtGrid(onsets, tone, l.period, l.phase, 0, tolerance));
            const double ownLoud = Mean(AtGrid(onsets, loud, l.period, l.phase, 0, tolerance));
            l.sounded = own > 0 ? Mean(between) / own : 1;
            l.accent = Mean(betweenTone) > 0 ? ownTone / Mean(betweenTone) : 1e9;
            l.louder = Mean(betweenLoud) > 0 ? ownLoud / Mean(betweenLoud) : 1e9;
            if (heard) {
                std::vector<double> betweenThump;
                for (double off : offsets) {
                    auto t = AtGrid(onsets, thumps, l.period, l.phase, off, tolerance);
                    betweenThump.insert(betweenThump.end(), t.begin(), t.end());
                }
                // Every second step on its own: kicks on one and three, snares on two and four.
                const double odd = Mean(AtGrid(onsets, thumps, 2 * l.period, l.phase, 0, tolerance));
                const double even = Mean(AtGrid(onsets, thumps, 2 * l.period, l.phase, 0.5, tolerance));
                const double base = std::max(Mean(betweenThump), 1e-9 * (odd + even) + 1e-30);
                l.thumps = std::min(odd, even) / base;
                const auto ownThumps = AtGrid(onsets, thumps, l.period, l.phase, 0, tolerance);
                double filled = 0;
                for (double t : ownThumps) filled += strongThump > 0 && t >= 0.25 * strongThump;
                l.fill = ownThumps.empty() ? 0 : filled / double(ownThumps.size());
                const double hissOdd = Mean(AtGrid(onsets, hisses, 2 * l.period, l.phase, 0, tolerance));
                const double hissEven = Mean(AtGrid(onsets, hisses, 2 * l.period, l.phase, 0.5, tolerance));
                l.sides = std::min(hissOdd, hissEven) > 0 ? std::max(hissOdd, hissEven) / std::min(hissOdd, hissEven) : 1e9;
                // The tune stresses the bar's first beat: where the steps are half bars that stress
                // comes every second one, where they are beats every fourth or third one (and every
                // second one then shows only half of it, or none).
                auto stressEvery = [&](int cycle) {
                    double most = 0, sum = 0;
                    for (int m = 0; m < cycle; ++m) {
                        const double s = Mean(AtGrid(onsets, tone, cycle * l.period, l.phase + m * l.period, 0, tolerance));
                        most = std::max(most, s);
                        sum += s;
                    }
                    return most - (sum - most) / (cycle - 1);
                };
                const double two = stressEvery(2), longer = std::max(stressEvery(3), stressEvery(4));
                l.bar = longer > 0 ? two / longer : (two > 0 ? 1e9 : 0);
            }
        }
        levels.push_back(l);
    }
    if (levels.empty()) return 0;
    std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) { return a.bpm < b.bpm; });
    // A kit's snare on every second beat (the backbeat) hisses many times more than the beats
    // between, which the kick plays: the level whose every second step does so is the beat. A
    // level of half bars or whole bars never shows it (three times at most), and it holds where a
    // room's rumble blurs the kick's thump that the rule below reads.
    if (drums) {
        const Level* backbeat = nullptr;
        for (const Level& l : levels)
            if (l.steps > 1 && l.sides >= 6 && l.sides < 1e9 && (!backbeat || l.sides > backbeat->sides)) backbeat = &l;
        if (backbeat) return backbeat->bpm;
    }
    // A kit's kicks and snares thump on every beat and its cymbals tick between: where one level
    // clearly thumps on each of its steps and not between, that level is the beat.
    if (drums) {
        const Level* best = nullptr;
        double next = 0;
        for (const Level& l : levels) {
            if (!best || l.thumps > best->thumps) {
                if (best) next = std::max(next, best->thumps);
                best = &l;
            } else {
                next = std::max(next, l.thumps);
            }
        }
        if (best && best->thumps >= 4 && best->thumps >= 1.5 * next) return best->bpm;
    }
    // A bass (or a kick) that thumps on every step of a level, alike on each and not between,
    // with no snare hissing on every second one, and the bar's stress on every second step: that
    // is the half bar, the beat is faster. A walking or marching bass thumps on every beat just
    // so, but its bar is four steps long (or three). Half bars stress every second step at least
    // 0.96 as much as every fourth; a walking bass's beats reach 0.86 in a room's hiss, which
    // blurs the bar's first beat against its third.
    for (size_t i = levels.size(); i-- > 1;) {
        const Level& l = levels[i - 1];
        if (l.fill >= 0.8 && l.thumps >= 2 && l.sides < 2.5 && l.bar >= 0.9) {
            levels.erase(levels.begin(), levels.begin() + long(i));
            break;
        }
    }
    // The steps between beats are sounded only sometimes, and more softly; between bars or half
    // bars they are beats, as often sounded and nearly as loud. Either can be unclear alone: a
    // busy tune fills many half beats, a bass on the first and third beat makes half bars loud.
    // A beat is seldom split into six or eight notes: such a level needs clearer signs.
    // A slow level that comes near this bar and is not the beat is the bass's half bars: each
    // step thumped, the tune's stress on every second one. Where no bass marks a level's steps
    // so (none thumps there, or it walks the beats, the stress every third or fourth step), its
    // beat may be a little less clear. Unmarked means clearly so: in a noisy room the half bars'
    // thump stands only 1.5-2 times over what lies between, short of the half-bar rule's 2, and
    // that is no sign of a beat.
    for (const Level& l : levels) {
        const bool unmarked = strongThump > 0 && (l.thumps < 1.5 || l.bar < 0.8);
        const double clear = l.steps >= 6 ? 0.35 : (unmarked ? 0.67 : 0.5);
        if (l.steps > 1 && l.sounded - 0.5 * std::log(l.louder) < clear) return l.bpm;
    }
    // Runs that sound every step: the beat is where the tune is accented (or the bass joins).
    for (const Level& l : levels)
        if (l.steps > 1 && l.accent > 1.45) return l.bpm;
    // Nothing tells: the level nearest a moderate tempo, as most songs' beats are.
    auto distance = [](double bpm) { return std::fabs(std::log2(bpm / 110)); };
    return std::min_element(levels.begin(), levels.end(), [&](const Level& a, const Level& b) {
               return distance(a.bpm) < distance(b.bpm);
           })->bpm;
}

}  // namespace

TempoReading ReadTempo(const std::vector<double>& onsets, double minBpm, double maxBpm,
                       const std::vector<double>& strengths, const std::vector<OnsetSound>& sounds, double grid) {
    double held = 0, found = 0;
    const double whole = SteadyTempo(onsets, minBpm, maxBpm, strengths, sounds, &held, &found, grid);
    constexpr double kHeld = 0.8, kSpan = 40, kHop = 20;   // steady songs hold 0.93-1
    if (grid > 0 || onsets.size() < 8 || held >= kHeld || onsets.back() - onsets.front() < 2 * kSpan)
        return {whole, whole > 0 && held >= kHeld ? found : 0};
    // A medley, or a band that changes its tempo: no one grid holds the song's notes. Each part
    // of it that keeps its own tempo is heard alone, and the beat most of the notes agree on is
    // the chart's (the tiles fall at the notes' own times whatever the tempo).
    struct Part {
        double bpm;
        size_t notes;
    };
    std::vector<Part> parts;
    for (double from = onsets.front(); from + kSpan / 2 < onsets.back(); from += kHop) {
        const auto lo = size_t(std::lower_bound(onsets.begin(), onsets.end(), from) - onsets.begin());
        const auto hi = size_t(std::lower_bound(onsets.begin(), onsets.end(), from + kSpan) - onsets.begin());
        if (hi - lo < 16) continue;
        const std::vector<double> part(onsets.begin() + long(lo), onsets.begin() + long(hi));
        std::vector<double> partStrengths;
        std::vector<OnsetSound> partSounds;
        if (strengths.size() == onsets.size()) partStrengths.assign(strengths.begin() + long(lo), strengths.begin() + long(hi));
        if (sounds.size() == onsets.size()) partSounds.assign(sounds.begin() + long(lo), sounds.begin() + long(hi));
        double partHeld = 0;
        const double bpm = SteadyTempo(part, minBpm, maxBpm, partStrengths, partSounds, &partHeld);
        if (bpm > 0 && partHeld >= kHeld) parts.push_back({bpm, hi - lo});
    }
    TempoReading best{whole, 0};
    size_t bestNotes = 0;
    for (const Part& p : parts) {
        size_t agree = 0;
        for (const Part& q : parts) agree += std::fabs(q.bpm / p.bpm - 1) <= 0.02 ? q.notes : 0;
        if (agree > bestNotes) {
            bestNotes = agree;
            best.bpm = p.bpm;
        }
    }
    return best;
}

double TempoFromOnsets(const std::vector<double>& onsets, double minBpm, double maxBpm,
                       const std::vector<double>& strengths, const std::vector<OnsetSound>& sounds) {
    return ReadTempo(onsets, minBpm, maxBpm, strengths, sounds).bpm;
}

}  // namespace platform
