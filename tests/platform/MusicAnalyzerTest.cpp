#include "platform/MusicAnalyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/audio/AudioClip.h"
#include "platform/OnsetScore.h"
#include "platform/Tempo.h"

using platform::MusicAnalyzer;
using platform::ScoreOnsets;

namespace {

constexpr double kPi = 3.14159265358979323846;

// A struck or plucked tone from `t`: harmonics falling off as 1/h (1/h² when `soft`), a straight
// attack, then an exponential decay, cut after `seconds`.
struct Tone {
    double seconds, attack, decay;
    int partials;
    bool soft;
};
void Strike(platform::MonoSignal& s, double t, double f, double amp, const Tone& tone) {
    const size_t start = size_t(t * s.rate);
    for (size_t i = 0; i < size_t(tone.seconds * s.rate) && start + i < s.samples.size(); ++i) {
        const double x = double(i) / s.rate, env = std::min(1.0, x / tone.attack) * std::exp(-x * tone.decay);
        double v = 0;
        for (int h = 1; h <= tone.partials; ++h) v += std::sin(2 * kPi * f * h * x) / (tone.soft ? h * h : h);
        s.samples[start + i] += float(amp * env * v);
    }
}

// A little piano-like tune: struck tones (harmonics, fast attack, long decay) on a beat grid at
// `bpm`, eighths and some chords, each onset listed in `onsets`.
platform::MonoSignal Tune(double bpm, double seconds, std::vector<double>& onsets, unsigned seed) {
    platform::MonoSignal s;
    s.rate = 44100;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::mt19937 rng(seed);
    const double beat = 60.0 / bpm;
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (double t = 0.5; t < seconds - 1; t += beat / 2) {
        if (int(std::lround(t / (beat / 2))) % 2 == 1 && rng() % 3 == 0) continue;   // some eighths rest
        onsets.push_back(t);
        int notes = rng() % 4 == 0 ? 3 : 1;
        for (int n = 0; n < notes; ++n) {
            double f = 220 * std::pow(2.0, (scale[rng() % 8] + 12 * n) / 12.0);
            double amp = 0.08 + 0.1 * double(rng() % 100) / 100;
            Strike(s, t, f, amp, {1.5, 0.002, 3, 6, true});
        }
    }
    return s;
}

TEST(MusicAnalyzerTest, FindsEveryStruckNoteOnTimeAndTheTempo) {
    struct Case {
        double bpm;
        bool hard;   // a room's echo and noise 15 dB below the music
    };
    for (const Case& c : {Case{96, false}, Case{150, false}, Case{120, true}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << (c.hard ? " hard" : ""));
        std::vector<double> truth;
        auto signal = Tune(c.bpm, 20, truth, unsigned(c.bpm));
        if (c.hard) {
            double energy = 0;
            for (float v : signal.samples) energy += double(v) * v;
            const double noise = std::sqrt(energy / double(signal.samples.size())) * std::pow(10.0, -15.0 / 20);
            std::mt19937 rng(9);
            std::normal_distribution<double> gauss(0, noise);
            auto dry = signal.samples;
            for (size_t i = 0; i < dry.size(); ++i) {
                double wet = 0;
                for (double delay : {0.023, 0.041, 0.067, 0.097})
                    if (i >= size_t(delay * signal.rate)) wet += 0.2 * dry[i - size_t(delay * signal.rate)];
                signal.samples[i] = float(dry[i] + wet + gauss(rng));
            }
        }
        MusicAnalyzer analyzer;
        auto result = analyzer.Analyze(signal, 6);
        auto score = ScoreOnsets(truth, result.onsets);
        // A guard against faults, not the quality targets: those are measured on the real songs.
        EXPECT_GE(score.f, c.hard ? 0.85 : 0.95) << score.matched << " of " << score.truth << ", found " << score.found;
        EXPECT_LE(std::fabs(score.meanErrorMs), c.hard ? 15 : 10);
        ASSERT_FALSE(result.beats.empty());
        EXPECT_NEAR(result.beats.back().bpm / c.bpm, 1.0, 0.01);
        EXPECT_NEAR(result.length, 20, 1e-9);
    }
}

// A song at 48 kHz in stereo (the game's own render) is heard at 44.1 kHz as one channel: the
// same notes at the same times as the tune it was made from.
TEST(MusicAnalyzerTest, AStereoSongAt48kHzIsHeardAsItsTune) {
    std::vector<double> truth;
    const auto tune = Tune(120, 12, truth, 5);
    auto pcm = std::make_shared<engine::AudioPcm>();
    pcm->frequency = tune.rate;
    pcm->channels = 2;
    for (float v : tune.samples) {
        const auto x = int16_t(std::lround(std::clamp(v, -1.f, 1.f) * 32767));
        pcm->samples.insert(pcm->samples.end(), {x, int16_t(x / 2)});
    }
    std::string error;
    auto at48 = engine::AudioClip::ConvertRate(std::make_shared<engine::AudioClip>("tune", pcm), 48000, &error);
    ASSERT_TRUE(at48) << error;
    const auto heard = platform::MixToMono(*at48);
    EXPECT_EQ(heard.rate, 44100);
    EXPECT_NEAR(double(heard.samples.size()) / heard.rate, 12, 0.001);
    const auto a = MusicAnalyzer().Analyze(tune, 6), b = MusicAnalyzer().Analyze(heard, 6);
    ASSERT_EQ(a.onsets.size(), b.onsets.size());
    for (size_t i = 0; i < a.onsets.size(); ++i) EXPECT_NEAR(a.onsets[i], b.onsets[i], 0.003) << i;
}

// A cymbal's tick on the tune's empty off-beats, so quiet that under hiss only the treble shows
// it: found where the grid expects a note, and nothing is found on the empty lines without it.
TEST(MusicAnalyzerTest, QuietTicksOnEmptyOffBeatsUnderHiss) {
    std::vector<double> truth;
    const double bpm = 120, beat = 60 / bpm;
    const auto tune = Tune(bpm, 20, truth, 7);
    std::vector<double> empty;   // off-beats with no note
    for (double t = 0.5 + beat / 2; t < 19; t += beat)
        if (std::none_of(truth.begin(), truth.end(), [&](double o) { return std::fabs(o - t) < 0.01; }))
            empty.push_back(t);
    ASSERT_GE(empty.size(), 8u);
    double energy = 0;
    for (float v : tune.samples) energy += double(v) * v;
    const double rms = std::sqrt(energy / double(tune.samples.size()));
    auto found = [&](bool ticks, double hatHz) {
        auto signal = tune;
        std::mt19937 rng(3);
        std::normal_distribution<double> gauss(0, 1);
        for (size_t i = 0; i < signal.samples.size(); ++i) signal.samples[i] += float(rms * 0.15 * gauss(rng));
        if (ticks)
            for (double t : empty) {
                double prev = 0;
                for (size_t i = 0; i < size_t(0.03 * signal.rate); ++i) {
                    const double n = gauss(rng), x = double(i) / signal.rate;
                    signal.samples[size_t(t * signal.rate) + i] += float(rms * 0.12 * (n - prev) * std::exp(-x / 0.01));
                    prev = n;
                }
            }
        platform::AnalyzerSettings settings;
        settings.hatHz = hatHz;
        auto onsets = MusicAnalyzer(settings).Analyze(signal, 6).onsets;
        return size_t(std::count_if(empty.begin(), empty.end(), [&](double t) {
            return std::any_of(onsets.begin(), onsets.end(), [&](double o) { return std::fabs(o - t) <= 0.05; });
        }));
    };
    EXPECT_GE(found(true, 5000), empty.size() * 8 / 10);
    EXPECT_LE(found(true, 0), empty.size() * 3 / 10);   // the broad flux alone does not hear them
    EXPECT_LE(found(false, 5000), 1u);
}

// A low string plucked again and again while it still rings, under a room's echo and hiss:
// each pluck lifts its partials' own bands only a little over their ring, and the louder
// neighbour bands of that ring must not hide it.
TEST(MusicAnalyzerTest, ReStruckRingingStringUnderEchoAndHiss) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 16, step = 0.18;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(5);
    const double pitches[] = {147, 147, 147, 165, 147, 147, 131, 147};
    int k = 0;
    for (double t = 0.5; t < seconds - 1; t += step, ++k) {
        truth.push_back(t);
        const double f = pitches[k % 8], amp = 0.06 + 0.06 * double(rng() % 100) / 100;
        Strike(s, t, f, amp, {1.2, 0.003, 2.5, 5, false});
    }
    double energy = 0;
    for (float v : s.samples) energy += double(v) * v;
    const double noise = std::sqrt(energy / double(s.samples.size())) * std::pow(10.0, -12.0 / 20);
    std::normal_distribution<double> gauss(0, noise);
    const auto dry = s.samples;
    for (size_t i = 0; i < dry.size(); ++i) {
        double wet = 0;
        for (double delay : {0.029, 0.053, 0.081, 0.113})
            if (i >= size_t(delay * s.rate)) wet += 0.35 * dry[i - size_t(delay * s.rate)];
        s.samples[i] = float(dry[i] + wet + gauss(rng));
    }
    auto f = [&](double share, double threshold) {
        platform::AnalyzerSettings settings;
        settings.neighbourShare = share;
        settings.threshold = threshold;
        settings.trendWindow = 0;   // over one frame back, where the neighbours' level counts
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets).f;
    };
    const double found = f(0.6, 1.4), hidden = f(1, 1.3);   // the neighbours' full level: 0.94
    EXPECT_GE(found, 0.95);
    EXPECT_GT(found, hidden);
}

// Low plucked strings on a steady grid of fast notes, every third one soft, under a room's echo
// and pink hiss 8 dB down: the soft plucks barely lift the whole signal's energy, but their
// partials rise near the flux's bar and keep sounding, where the hiss only flickers.
TEST(MusicAnalyzerTest, SoftLowPlucksUnderPinkHiss) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 40, step = 0.2;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(11);
    const double pitches[] = {110, 123.5, 131, 147, 131, 123.5, 98, 110};
    int k = 0;
    for (double t = 0.5; t < seconds - 1.5; t += step, ++k) {
        if (k % 8 == 5) continue;   // a rest now and then keeps the hiss's flickers in view
        truth.push_back(t);
        const double f = pitches[k % 8], amp = (k % 3 == 1 ? 0.06 : 0.1) * (0.8 + 0.4 * double(rng() % 100) / 100);
        Strike(s, t, f, amp, {1.5, 0.006, 4, 8, false});
    }
    double energy = 0;
    for (float v : s.samples) energy += double(v) * v;
    const double rms = std::sqrt(energy / double(s.samples.size()));
    std::normal_distribution<double> white(0, 1);
    std::vector<double> pink(s.samples.size());
    double b0 = 0, b1 = 0, b2 = 0, pinkEnergy = 0;
    for (double& p : pink) {
        const double w = white(rng);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        p = b0 + b1 + b2 + w * 0.1848;
        pinkEnergy += p * p;
    }
    const double gain = rms * std::pow(10.0, -8.0 / 20) / std::sqrt(pinkEnergy / double(pink.size()));
    const auto dry = s.samples;
    for (size_t i = 0; i < dry.size(); ++i) {
        double wet = 0;
        for (double delay : {0.031, 0.057, 0.089, 0.127})
            if (i >= size_t(delay * s.rate)) wet += 0.2 * dry[i - size_t(delay * s.rate)];
        s.samples[i] = float(dry[i] + wet + gain * pink[i]);
    }
    auto score = [&](double height) {
        platform::AnalyzerSettings settings;
        settings.secondHeight = height;
        settings.secondClearShare = 2;   // the eased bar after a ringing note off: this rule alone
        settings.trendWindow = 0;        // and the flux over one frame back, which leaves it these plucks
        settings.pitchBuffer = 0;        // nor their harmonics looked for
        settings.learnedAdmission = false;   // and the chain's bars alone
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.secondHeight), energyOnly = score(0);
    EXPECT_GE(found.f, 0.95);
    EXPECT_GT(found.f, energyOnly.f + 0.02);   // by the energy's rise alone: 0.93
}

// The signal in a room (many echoes at scattered delays, fading over a few tenths of a second)
// with hiss `snrDb` under it.
void InARoom(platform::MonoSignal& s, std::mt19937& rng, double snrDb) {
    std::vector<std::pair<size_t, float>> echoes;
    for (int e = 0; e < 24; ++e) {
        const double delay = 0.01 + 0.4 * double(rng() % 1000) / 1000;
        echoes.emplace_back(size_t(delay * s.rate), float(0.25 * std::exp(-delay / 0.15)));
    }
    const auto dry = s.samples;
    for (const auto& [lag, gain] : echoes)
        for (size_t i = lag; i < dry.size(); ++i) s.samples[i] += gain * dry[i - lag];
    double energy = 0;
    for (float v : s.samples) energy += double(v) * v;
    std::normal_distribution<double> gauss(0, std::sqrt(energy / double(s.samples.size())) * std::pow(10.0, -snrDb / 20));
    for (float& v : s.samples) v += float(gauss(rng));
}

// A fast e-piano run in a room: eighths at 198 BPM, loud on the downbeats, softer on the other beats,
// soft between, all ringing long under a room's tail and hiss 12 dB down. The soft notes' flux
// stands out band by band, but their energy hardly rises over the ring of the note just before.
TEST(MusicAnalyzerTest, SoftNotesRightAfterALoudOneInAFastRunUnderEcho) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 20, step = 60.0 / 198 / 2;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(11);
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    int k = 0;
    for (double t = 0.5; t < seconds - 1.5; t += step, ++k) {
        truth.push_back(t);
        const double f = 196 * std::pow(2.0, scale[rng() % 8] / 12.0);
        const double amp = k % 4 == 0 ? 0.16 : k % 2 == 0 ? 0.11 : 0.06 + 0.02 * double(rng() % 100) / 100;
        Strike(s, t, f, amp, {1.5, 0.002, 1.5, 4, true});
    }
    InARoom(s, rng, 12);
    auto score = [&](double clearShare) {
        platform::AnalyzerSettings settings;
        settings.secondClearShare = clearShare;
        settings.secondHeight = 0;   // the held-partials rule off: this rule alone
        settings.pitchBuffer = 0;
        settings.learnedAdmission = false;
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.secondClearShare), strict = score(2);
    EXPECT_GE(found.f, 0.92);   // 0.94; without the eased bar 0.86, the soft off-beats lost
    EXPECT_GE(found.precision, 0.97);
    EXPECT_GT(found.recall, strict.recall + 0.08);
}

// Triplets at 186 BPM (108 ms apart, about as fast as songs go), plucked with a softer attack in
// a room with hiss: each pluck's found start scatters by a couple of hundredths of a second, and
// two plucks must still not be taken for one chord.
TEST(MusicAnalyzerTest, FastTripletPlucksAreNotMergedIntoChords) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 20, step = 60.0 / 186 / 3;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(7);
    const double pitches[] = {220, 277, 330, 247, 294, 196, 262, 349};
    int k = 0;
    for (double t = 0.5; t < seconds - 1.5; t += step, ++k) {
        if (k % 3 == 1 && rng() % 2 == 0) continue;   // the middle of a triplet only now and then
        truth.push_back(t);
        const double f = pitches[k % 8], amp = 0.06 + 0.06 * double(rng() % 100) / 100;
        Strike(s, t, f, amp, {1.2, 0.008, 3, 6, false});
    }
    double energy = 0;
    for (float v : s.samples) energy += double(v) * v;
    std::normal_distribution<double> gauss(0, std::sqrt(energy / double(s.samples.size())) * std::pow(10.0, -12.0 / 20));
    const auto dry = s.samples;
    for (size_t i = 0; i < dry.size(); ++i) {
        double wet = 0;
        for (double delay : {0.023, 0.041, 0.067, 0.097})
            if (i >= size_t(delay * s.rate)) wet += 0.3 * dry[i - size_t(delay * s.rate)];
        s.samples[i] = float(dry[i] + wet + gauss(rng));
    }
    auto score = [&](double minGap) {
        platform::AnalyzerSettings settings;
        settings.minGap = minGap;
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.minGap), wide = score(0.08);
    EXPECT_GE(found.f, 0.95);                      // 0.97
    EXPECT_GT(found.recall, wide.recall + 0.05);   // 0.93 against 0.83 when 80 ms make a chord
}

// A swung vibraphone in a room: each beat a long note and a short one on its last triplet, every
// note's tremolo swelling a triplet after it strikes, on the middle triplet the tune never plays.
TEST(MusicAnalyzerTest, SwellOnASwungTunesEmptyTripletIsNoNote) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 24, beat = 60.0 / 112, third = beat / 3;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(3);
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (double b = 0.5; b < seconds - 1.5; b += beat)
        for (double t : {b, b + 2 * third}) {
            truth.push_back(t);
            const double f = 262 * std::pow(2.0, scale[rng() % 8] / 12.0), amp = t == b ? 0.14 : 0.08;
            const size_t start = size_t(t * s.rate);
            for (size_t i = 0; i < size_t(1.2 * s.rate) && start + i < s.samples.size(); ++i) {
                const double x = double(i) / s.rate;
                const double env = std::min(1.0, x / 0.002) * std::exp(-x * 2) * (1 + 0.07 * std::sin(2 * kPi * x / third));
                double v = 0;
                for (int h = 1; h <= 3; ++h) v += std::sin(2 * kPi * f * h * x) / (h * h);
                s.samples[start + i] += float(amp * env * v);
            }
        }
    InARoom(s, rng, 12);
    auto score = [&](double use) {
        platform::AnalyzerSettings settings;
        settings.secondClearUse = use;
        settings.secondHeight = 0;   // the held-partials rule off: this rule alone
        settings.learnedAdmission = false;
        settings.trendWindow = 0;    // over one frame back, whose swells this rule keeps out
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.secondClearUse), anyLine = score(0);
    // precision 0.953, recall 0.964; on any line the swells add three notes more (0.931)
    EXPECT_GE(found.f, 0.95);
    EXPECT_GE(found.recall, anyLine.recall);
    EXPECT_GT(found.precision, anyLine.precision + 0.015);
}

// A harp's trill at 186 BPM in triplets, g#2/a2 then a#2/b2 every eight beats (`octave` 2: an
// octave up), each pluck `softest` to `softest` + 0.07 loud, in a room with hiss `snrDb` down.
platform::MonoSignal Trill(double octave, double softest, double snrDb, std::vector<double>& truth) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 20, step = 60.0 / 186 / 3;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::mt19937 rng(9);
    int k = 0;
    for (double t = 0.5; t < seconds - 1.5; t += step, ++k) {
        if (k % 12 == 11) continue;   // a breath now and then
        truth.push_back(t);
        const double f = octave * ((k / 24) % 2 ? (k % 2 ? 123.5 : 116.5) : (k % 2 ? 110 : 103.8));
        const double amp = softest + 0.07 * double(rng() % 100) / 100;
        Strike(s, t, f, amp, {1.5, 0.004, 2.5, 6, false});
    }
    InARoom(s, rng, snrDb);
    return s;
}

// A harp's low trill at 186 BPM: two strings a semitone apart plucked in turn a triplet apart,
// each plucked again while it still rings, in a room with hiss. The two strings beat against each
// other, swinging every band they share up and down by about as much as a new pluck adds over
// the level a moment before; over the band's own course of the last few hundredths it shows.
TEST(MusicAnalyzerTest, TrillOfReStruckStringsBeatingInARoom) {
    std::vector<double> truth;
    const auto s = Trill(1, 0.05, 14, truth);
    auto score = [&](double trend) {
        platform::AnalyzerSettings settings;
        settings.trendWindow = trend;
        settings.pitchBuffer = 0;   // the flux alone
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.trendWindow), oneFrame = score(0);
    EXPECT_GE(found.f, 0.86);                           // 0.88: the lowest strings stay hard
    EXPECT_GE(found.precision, 0.97);
    EXPECT_GT(found.recall, oneFrame.recall + 0.08);   // 0.79 against 0.68 over one frame back
}

// A harp's low run in a room: sixteenths at 86 BPM stepping round c#3-g#3, many a string plucked
// again while its neighbours a semitone off still ring, hiss 4 dB down. The short window lumps
// those strings into one band; the low strings' own longer transform tells them apart.
TEST(MusicAnalyzerTest, LowRunOfNeighbouringStringsInARoom) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 30, step = 60.0 / 86 / 4;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(9);
    const int walk[] = {0, 1, 0, 2, 3, 2, 3, 5, 4, 3, 4, 2, 1, 0, 1, 3};
    const double semitones[] = {0, 1, 3, 5, 6, 7};   // c#3 d3 e3 f#3 g3 g#3
    int k = 0;
    for (double t = 0.5; t < seconds - 1.5; t += step, ++k) {
        if (k % 16 == 15) continue;   // a breath at the end of each bar
        truth.push_back(t);
        const double f = 138.6 * std::pow(2.0, semitones[walk[k % 16]] / 12);
        const double amp = (k % 4 == 0 ? 0.1 : 0.06) * (0.8 + 0.4 * double(rng() % 100) / 100);
        Strike(s, t, f, amp, {1.5, 0.004, 2.5, 6, true});
    }
    InARoom(s, rng, 4);
    auto score = [&](int lowBuffer) {
        platform::AnalyzerSettings settings;
        settings.lowBuffer = lowBuffer;
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.lowBuffer), shortOnly = score(0);
    EXPECT_GE(found.f, 0.90);                            // 0.93
    EXPECT_GE(found.precision, 0.97);
    EXPECT_GT(found.recall, shortOnly.recall + 0.02);   // 0.868 against 0.834 without the longer transform
}

// An oom-pah under a fast harp in a room: the bass on the first and third beat, a softer chord on
// the second and fourth, the harp plucking sixteenths around them (109 ms apart at 138 BPM), hiss
// 12 dB down. A band's rise counts over the larger of its course and its level of the last
// hundredths: what the hiss and the notes just plucked had already lifted adds nothing, the song's
// flow and with it the bar come down, and more of the soft plucks clear it. A few notes a piece,
// so three pieces.
// Twenty seconds of a harp's sixteenths at 138 BPM over an oom-pah, in a room with hiss 12 dB
// down: the bass on the beat, the chord on the off-beat, where the harp rests on the beat itself.
struct OomPah {
    std::vector<double> chord;   // the off-beat chord's notes, each `chordAmp` loud
    double chordAmp;
    Tone chordTone;
    double harpRoot, harpSoftest;   // the harp's scale starts at harpRoot Hz; plucks this soft and up
    Tone harpTone;
};
platform::MonoSignal OomPahHarp(unsigned seed, const OomPah& v, std::vector<double>& truth) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 20, beat = 60.0 / 138, step = beat / 4;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::mt19937 rng(seed);
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    int k = 0;
    for (double b = 0.5; b < seconds - 1.5; b += beat, ++k) {
        if (k % 2) {
            for (double f : v.chord) Strike(s, b, f, v.chordAmp, v.chordTone);
        } else {
            Strike(s, b, 98, 0.12, {0.4, 0.004, 3, 6, false});
        }
        for (int q = 0; q < 4; ++q) {
            const double t = b + q * step;
            if (q > 0 || k % 2 == 0) {
                const double f = v.harpRoot * std::pow(2.0, scale[rng() % 8] / 12.0);
                Strike(s, t, f, v.harpSoftest + 0.03 * double(rng() % 100) / 100, v.harpTone);
            }
            truth.push_back(t);
        }
    }
    InARoom(s, rng, 12);
    return s;
}

TEST(MusicAnalyzerTest, SoftPlucksOfAFastHarpOverAnOomPahInARoom) {
    auto piece = [](unsigned seed, std::vector<double>& truth) {
        return OomPahHarp(seed, {{196.0, 247.0, 294.0}, 0.09, {0.25, 0.006, 4, 5, true}, 220, 0.035, {1.2, 0.004, 3, 6, false}},
                          truth);
    };
    size_t notes = 0, found = 0, course = 0;
    for (unsigned seed : {7u, 11u, 12u}) {
        std::vector<double> truth;
        const auto s = piece(seed, truth);
        auto score = [&](double recent) {
            platform::AnalyzerSettings settings;
            settings.trendRecent = recent;
            settings.tailPercentile = 0;   // the chord's tail taken off finds most of these plucks by itself
            return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
        };
        const auto withRecent = score(platform::AnalyzerSettings{}.trendRecent), alone = score(0);
        EXPECT_GE(withRecent.precision, 0.97);
        notes += truth.size();
        found += size_t(std::lround(withRecent.recall * double(truth.size())));
        course += size_t(std::lround(alone.recall * double(truth.size())));
    }
    EXPECT_GE(double(found), 0.85 * double(notes));   // 0.865 of 504 plucks
    EXPECT_GE(found, course + 6);                      // 11 more than over the course alone
}

// A harp's sixteenths around an accordion's off-beat chord in a room, hiss 12 dB down. The chord
// swells in over 40 ms and its flux stays up after its peak; the pluck a sixteenth after it must
// rise over what is left of that attack's tail, not over the plain mean of the moments before.
TEST(MusicAnalyzerTest, PlucksASixteenthAfterASwellingChordRiseOverItsTail) {
    std::vector<double> truth;
    const auto s =
        OomPahHarp(3, {{196.0, 247.0, 294.0, 392.0}, 0.06, {0.3, 0.04, 2, 8, false}, 440, 0.03, {1.2, 0.003, 3, 6, false}}, truth);
    auto score = [&](double percentile) {
        platform::AnalyzerSettings settings;
        settings.tailPercentile = percentile;
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto withTails = score(platform::AnalyzerSettings{}.tailPercentile), plain = score(0);
    EXPECT_GE(withTails.precision, 0.97);
    EXPECT_GT(withTails.recall, plain.recall + 0.04);   // 0.845 against 0.768 over the plain mean
}

// A harp's low line at 150 BPM, swung: a string plucked on each beat and a soft one on the last
// triplet, each a step to a neighbouring string (g#2 to c#3), all ringing, in a room with hiss 14 dB
// down. The soft plucks hardly lift any band over the ring of the strings before them, but their
// own harmonics rise together.
TEST(MusicAnalyzerTest, SoftLowPlucksOfANewStringStandOutByTheirHarmonics) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 20, step = 60.0 / 150 / 3;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(9);
    const double strings[] = {103.8, 110, 116.5, 123.5, 130.8, 138.6};
    int at = 2, k = 0;
    for (double t = 0.5; t < seconds - 1.5; t += step, ++k) {
        if (k % 3 == 1) continue;   // the middle triplet rests
        at = std::clamp(at + (rng() % 2 ? 1 : -1), 0, 5);
        truth.push_back(t);
        const double amp = k % 3 == 0 ? 0.08 : 0.03 * (1 + 0.6 * double(rng() % 100) / 100);
        Strike(s, t, strings[at], amp, {1.5, 0.004, 2.5, 6, false});
    }
    InARoom(s, rng, 14);
    auto score = [&](int pitchBuffer) {
        platform::AnalyzerSettings settings;
        settings.pitchBuffer = pitchBuffer;
        settings.trendRecent = 0;   // the band's course alone, which this fixture's soft plucks hide from
        settings.activation = false;   // which finds them too
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.pitchBuffer), fluxOnly = score(0);
    EXPECT_GE(found.f, 0.97);                             // 0.989; by the flux alone 0.967
    EXPECT_GE(found.precision, 0.97);
    EXPECT_GT(found.recall, fluxOnly.recall + 0.04);     // 1.000 against 0.956
}

// A harp's trill an octave above the one before, softer against the ring and the room (hiss
// 11 dB down): many re-plucks peak under half the bar and lift the energy by a dB or so, too
// little for the chain of bars, but they sit on the tune's grid, keep their partials and have a
// pluck's treble; the grid pass's score admits them, and none of the room's flickers.
TEST(MusicAnalyzerTest, SoftRePlucksOfATrillAreAdmittedByTheirScore) {
    std::vector<double> truth;
    const auto s = Trill(2, 0.03, 11, truth);
    auto score = [&](bool learned) {
        platform::AnalyzerSettings settings;
        settings.learnedAdmission = learned;
        settings.tailPercentile = 0;   // the score was fitted on peaks weighed over the plain mean
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(true), chain = score(false);
    EXPECT_GE(found.f, 0.96);                         // 0.970 against the chain's 0.934
    EXPECT_GE(found.precision, 0.97);
    EXPECT_GT(found.recall, chain.recall + 0.04);   // 0.942 against 0.877
}

// A harp's low trill under a room's echo and hiss 11 dB down: a string plucked again while it
// rings rises over the tail of the pluck before, so most re-plucks peak under the bar, many
// under a third of it, where no grid candidate was weighed at all. The onset activation, trained
// on the corpus's note starts, reads the band groups' rises a few frames round them and tells
// them from the room's flickers; its peaks are candidates and its value a feature of the score.
TEST(MusicAnalyzerTest, RePlucksUnderTheBarAreFoundByTheOnsetActivation) {
    std::vector<double> truth;
    const auto s = Trill(1, 0.03, 11, truth);
    auto score = [&](bool activation, double pool) {
        platform::AnalyzerSettings settings;
        settings.activation = activation;
        settings.activationPool = pool;
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const double pool = platform::AnalyzerSettings{}.activationPool;
    const auto found = score(true, pool), feature = score(true, 0), without = score(false, pool);
    EXPECT_GE(found.f, 0.93);                          // 0.942
    EXPECT_GE(found.precision, 0.97);                  // 1.000
    EXPECT_GT(found.recall, without.recall + 0.08);   // 0.890 against 0.779 without the activation
    EXPECT_GT(found.recall, feature.recall);          // 0.864 with its value as a feature of the score alone
}

// A slow tune (61 BPM, swung) over a low bass on the first and third beat, each bass note two
// strings a little apart whose partials beat against each other as they ring: the beating swells
// the bass's low partials a tenth to a third of a second after it strikes, over the low bar a
// sparse tune sets, but no treble rises with it and the swell falls back at once.
TEST(MusicAnalyzerTest, ALowNotesBeatingRingIsNoNote) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double seconds = 40, beat = 60.0 / 61;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth;
    std::mt19937 rng(7);
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    auto strike = [&](double t, double f, double amp, double detune, int partials, double decay) {
        const size_t start = size_t(t * s.rate);
        for (size_t i = 0; i < size_t(2.5 * s.rate) && start + i < s.samples.size(); ++i) {
            const double x = double(i) / s.rate, env = std::min(1.0, x / 0.002) * std::exp(-x * decay);
            double v = 0;
            for (int h = 1; h <= partials; ++h)
                v += (std::sin(2 * kPi * f * h * x) + (detune > 0 ? 0.4 : 0.0) * std::sin(2 * kPi * (f + detune) * h * x)) / h;
            s.samples[start + i] += float(amp * env * v);
        }
    };
    int k = 0;
    for (double b = 0.5; b < seconds - 3; b += beat, ++k) {
        if (k % 2 == 0) {
            truth.push_back(b);
            strike(b, 65.4, 0.02, 3.0, 8, 0.8);
        }
        for (double t : {b, b + 2 * beat / 3}) {
            if (t > b && rng() % 2) continue;
            if (t > b || k % 2) truth.push_back(t);
            strike(t, 196 * std::pow(2.0, scale[rng() % 8] / 12.0), t == b ? 0.07 : 0.05, 0, 6, 2.5);
        }
    }
    std::sort(truth.begin(), truth.end());
    auto score = [&](double clear) {
        platform::AnalyzerSettings settings;
        settings.swellClear = clear;
        return ScoreOnsets(truth, MusicAnalyzer(settings).Analyze(s, 6).onsets);
    };
    const auto found = score(platform::AnalyzerSettings{}.swellClear), swells = score(0);
    // precision 0.947, recall 1; with the swells taken for notes precision 0.871 (F 0.931)
    EXPECT_GE(found.f, 0.95);
    EXPECT_GE(found.recall, swells.recall);
    EXPECT_GT(found.precision, swells.precision + 0.04);
}

// A fast swung tune with a kit, in a room with hiss: a bell and the kick or snare on every beat, a
// bell on some last triplets, the hi-hat's tick on every last triplet. Where the tune rests the tick
// alone marks the off-beat; at 200 BPM the triplets are only 0.1 s apart, and that grid must still
// be looked on (its beat reads a hair over 200, which put it just under the finest grid).
TEST(MusicAnalyzerTest, HatTicksOfAFastSwungTuneUnderHiss) {
    for (double bpm : {188.0, 200.0}) {
        SCOPED_TRACE(bpm);
        platform::MonoSignal s;
        s.rate = 44100;
        const double seconds = 24, beat = 60 / bpm;
        s.samples.assign(size_t(seconds * s.rate), 0.f);
        std::vector<double> truth, ticks;
        std::mt19937 rng{unsigned(bpm)};
        const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
        auto bell = [&](double t, double amp) {
            const double f = 523 * std::pow(2.0, scale[rng() % 8] / 12.0);
            const size_t start = size_t(t * s.rate);
            for (size_t i = 0; i < size_t(1.0 * s.rate) && start + i < s.samples.size(); ++i) {
                const double x = double(i) / s.rate, env = std::min(1.0, x / 0.001) * std::exp(-x * 4);
                const double v = std::sin(2 * kPi * f * x) + 0.3 * std::sin(2 * kPi * 4 * f * x);
                s.samples[start + i] += float(amp * env * v);
            }
        };
        std::normal_distribution<double> gauss(0, 1);
        int beats = 0;
        for (double b = 0.5; b < seconds - 1.5; b += beat) {
            bell(b, 0.12);
            truth.push_back(b);
            const bool snare = (++beats) % 2 == 0;
            for (size_t i = 0; i < size_t(0.15 * s.rate); ++i) {   // kick and snare in turn
                const double x = double(i) / s.rate;
                const double drum = snare ? 0.08 * gauss(rng) + 0.1 * std::sin(2 * kPi * 110 * x)
                                          : 0.15 * std::sin(2 * kPi * 60 * x);
                s.samples[size_t(b * s.rate) + i] += float(std::exp(-x / 0.04) * drum);
            }
            const double off = b + 2 * beat / 3;
            truth.push_back(off);
            if (rng() % 2) bell(off, 0.07);
            else ticks.push_back(off);
            double prev = 0;
            for (size_t i = 0; i < size_t(0.03 * s.rate); ++i) {   // the tick, on every off-beat
                const double n = gauss(rng), x = double(i) / s.rate;
                s.samples[size_t(off * s.rate) + i] += float(0.02 * (n - prev) * std::exp(-x / 0.01));
                prev = n;
            }
        }
        InARoom(s, rng, 12);
        auto result = MusicAnalyzer().Analyze(s, 6);
        ASSERT_FALSE(result.beats.empty());
        EXPECT_NEAR(result.beats.back().bpm / bpm, 1.0, 0.01);
        const auto score = ScoreOnsets(truth, result.onsets);
        const size_t heard = size_t(std::count_if(ticks.begin(), ticks.end(), [&](double t) {
            return std::any_of(result.onsets.begin(), result.onsets.end(), [&](double o) { return std::fabs(o - t) <= 0.05; });
        }));
        EXPECT_GE(heard, ticks.size() * 8 / 10) << "of " << ticks.size() << " ticks alone";   // 34-36; none at 200 when too fine
        EXPECT_GE(score.precision, 0.97);
    }
}

// The same kit under more hiss, its ticks fainter: on the place of the beat where the hat ticks
// every time, the ticks that lift the treble only a little over the hiss are the same hat.
TEST(MusicAnalyzerTest, FaintHatOnTheSamePlaceOfEveryBeatUnderHiss) {
    platform::MonoSignal s;
    s.rate = 44100;
    const double bpm = 154, seconds = 30, beat = 60 / bpm;
    s.samples.assign(size_t(seconds * s.rate), 0.f);
    std::vector<double> truth, ticks;
    std::mt19937 rng(11);
    const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
    auto bell = [&](double t, double amp) {
        const double f = 523 * std::pow(2.0, scale[rng() % 8] / 12.0);
        const size_t start = size_t(t * s.rate);
        for (size_t i = 0; i < size_t(1.0 * s.rate) && start + i < s.samples.size(); ++i) {
            const double x = double(i) / s.rate, env = std::min(1.0, x / 0.001) * std::exp(-x * 4);
            s.samples[start + i] += float(amp * env * (std::sin(2 * kPi * f * x) + 0.3 * std::sin(2 * kPi * 4 * f * x)));
        }
    };
    std::normal_distribution<double> gauss(0, 1);
    for (double b = 0.5; b < seconds - 1.5; b += beat) {
        bell(b, 0.12);
        truth.push_back(b);
        for (size_t i = 0; i < size_t(0.15 * s.rate); ++i) {   // a kick on every beat
            const double x = double(i) / s.rate;
            s.samples[size_t(b * s.rate) + i] += float(std::exp(-x / 0.04) * 0.15 * std::sin(2 * kPi * 60 * x));
        }
        if (rng() % 3 == 0) {   // a triplet now and then, so the grid is the beat's thirds
            bell(b + beat / 3, 0.08);
            truth.push_back(b + beat / 3);
        }
        const double off = b + 2 * beat / 3;
        truth.push_back(off);
        if (rng() % 2) bell(off, 0.07);
        else ticks.push_back(off);
        double prev = 0;
        for (size_t i = 0; i < size_t(0.03 * s.rate); ++i) {
            const double n = gauss(rng), x = double(i) / s.rate;
            s.samples[size_t(off * s.rate) + i] += float(0.012 * (n - prev) * std::exp(-x / 0.01));
            prev = n;
        }
    }
    InARoom(s, rng, 10);
    auto run = [&](double steadyRise) {
        platform::AnalyzerSettings settings;
        settings.hatSteadyRiseDb = steadyRise;
        const auto onsets = MusicAnalyzer(settings).Analyze(s, 6).onsets;
        const size_t heard = size_t(std::count_if(ticks.begin(), ticks.end(), [&](double t) {
            return std::any_of(onsets.begin(), onsets.end(), [&](double o) { return std::fabs(o - t) <= 0.05; });
        }));
        return std::make_pair(heard, ScoreOnsets(truth, onsets));
    };
    const auto [heard, score] = run(platform::AnalyzerSettings{}.hatSteadyRiseDb);
    const auto [barAlone, scoreBarAlone] = run(0);
    // 37 of 41 ticks alone (precision 0.988); by the bar alone 18
    EXPECT_GE(heard, ticks.size() * 8 / 10) << "of " << ticks.size() << " ticks alone";
    EXPECT_LE(barAlone, ticks.size() / 2);
    EXPECT_GE(score.precision, scoreBarAlone.precision);
    EXPECT_GE(score.precision, 0.97);
}

// Beats of a tune, each filled with one of `cells` (lengths in beats, summing to one), chosen
// in turn by a seeded draw; every onset's time goes to `onsets`.
std::vector<double> Cells(double bpm, const std::vector<std::vector<double>>& cells, unsigned seed, double seconds = 60) {
    std::vector<double> onsets;
    std::mt19937 rng(seed);
    const double beat = 60 / bpm;
    for (double start = 0.7; start < seconds; start += beat) {
        double at = start;
        for (double length : cells[rng() % cells.size()]) {
            onsets.push_back(at);
            at += length * beat;
        }
    }
    return onsets;
}

TEST(MusicAnalyzerTest, TempoIsTheBeatLevelAPlayerFeels) {
    using Cell = std::vector<double>;
    const Cell one{1}, two{0.5, 0.5}, four{0.25, 0.25, 0.25, 0.25}, dotted{0.75, 0.25};
    struct Case {
        const char* what;
        double bpm;
        std::vector<Cell> cells;
        double tickEvery;   // > 0: a cymbal tick (no tone) every this many beats, where no note is
        double beatTone;    // tone of the notes on the beat, against 1 for the others
        double expected;
    };
    const std::vector<Case> cases{
        {"slow beats, eighths and sixteenths only sometimes: not twice as fast", 62, {one, two, four, dotted}, 0, 1, 62},
        {"fast beats, eighths only sometimes: not half as fast", 172, {one, two}, 0, 1, 172},
        {"a tick on every half beat is no note", 70, {one, two, dotted}, 0.5, 1, 70},
        {"running eighths accented on the beat", 64, {two}, 0, 2, 64},
        {"running eighths, nothing accented: the level nearer a moderate tempo", 64, {two}, 0, 1, 128},
        {"running quarters: every one is a beat", 120, {one}, 0, 1, 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> onsets = Cells(c.bpm, c.cells, 7), tones;
        const double beat = 60 / c.bpm;
        for (double t : onsets) {
            const double inBeat = std::remainder(t - 0.7, beat);
            tones.push_back(std::fabs(inBeat) < 1e-6 ? c.beatTone : 1.0);
        }
        if (c.tickEvery > 0) {
            const size_t notes = onsets.size();
            const double end = onsets.back();
            for (double t = 0.7; t < end; t += c.tickEvery * beat) {
                bool free = true;
                for (size_t i = 0; i < notes; ++i) free = free && std::fabs(onsets[i] - t) > 0.01;
                if (free) {
                    onsets.push_back(t);
                    tones.push_back(0.01);
                }
            }
            std::vector<size_t> order(onsets.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return onsets[a] < onsets[b]; });
            std::vector<double> o, tn;
            for (size_t i : order) {
                o.push_back(onsets[i]);
                tn.push_back(tones[i]);
            }
            onsets = o;
            tones = tn;
            // Heard without tones, the ticks fill every half beat and the beat is lost.
            EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200) / (2 * c.expected), 1.0, 0.002);
        }
        // The notes on the beat are as much louder as they carry more tone.
        std::vector<double> strengths;
        for (double t : tones) strengths.push_back(std::max(t, 1.0));
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, strengths, tones) / c.expected, 1.0, 0.002);
    }
    EXPECT_EQ(platform::TempoFromOnsets({1, 2, 3}, 60, 200), 0);   // too few to tell
}

// A busy tune in eighths and sixteenths over a low part: the tune alone cannot tell the beat
// from its half. A kit thumps a kick or a snare on every beat and ticks a hi-hat between; a
// bass on the first and third beat thumps too, but hisses nowhere.
TEST(MusicAnalyzerTest, TempoHearsTheKitsBeat) {
    using Cell = std::vector<double>;
    const Cell two{0.5, 0.5}, four{0.25, 0.25, 0.25, 0.25}, one{1};
    struct Case {
        const char* what;
        double bpm;
        std::vector<Cell> cells;
        bool kit;
        double tunesAlone;   // what the tune's notes alone tell
        double expected;
        double rumble = 0;   // a room's rumble in every onset's thump, blurring the kick's
    };
    const std::vector<Case> cases{
        {"a kit under a busy tune: its beat", 99, {two, four}, true, 198, 99},
        {"a bass on one and three is no kit: still the tune's beat", 99, {two, four}, false, 198, 198},
        {"a bass on one and three is no kit: not half as fast", 140, {one, two}, false, 140, 140},
        {"a kit under a sparser fast tune: not half as fast", 170, {one, two}, true, 170, 170},
        {"a kit in a rumbling room: its snare's backbeat", 99, {two, four}, true, 198, 99, 0.3},
        {"a kit in a rumbling room under a sparser fast tune", 170, {one, two}, true, 170, 170, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> onsets = Cells(c.bpm, c.cells, 5);
        const double beat = 60 / c.bpm;
        std::vector<platform::OnsetSound> sounds;
        std::vector<double> tones, strengths;
        for (double t : onsets) {
            const double inBeats = (t - 0.7) / beat;
            const long n = std::lround(inBeats);
            const bool onBeat = std::fabs(inBeats - double(n)) < 1e-6;
            const bool offBeat = std::fabs(inBeats - double(n) - 0.5) < 1e-6 || std::fabs(inBeats - double(n) + 0.5) < 1e-6;
            platform::OnsetSound s{1, 0.05, 0.05};
            if (c.kit && onBeat) {   // kicks on one and three, snares on two and four
                s.thump = n % 2 == 0 ? 1 : 0.5;
                s.hiss = n % 2 == 0 ? 0.1 : 0.8;
            } else if (onBeat && n % 2 == 0) {
                s.thump = 1;
            }
            if (c.kit && offBeat) s.hiss += 0.6;
            s.thump += c.rumble;
            sounds.push_back(s);
            tones.push_back(s.tone);
            strengths.push_back(1 + 0.5 * s.thump);   // what thumps is louder too
        }
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, strengths, tones) / c.tunesAlone, 1.0, 0.002);
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, strengths, sounds) / c.expected, 1.0, 0.002);
    }
}

// A fast tune in a noisy room: the bass's half bars always come through, the beats between
// them only sometimes, so the notes alone say half the tempo. The bass thumps alike on every
// half bar and on nothing between: the beat is faster.
TEST(MusicAnalyzerTest, TempoHearsTheBassMarkHalfBars) {
    // A bass every `bassEvery` beats and a tune stressing each bar's first beat, notes between at
    // random. On half bars (every second beat) the bass leaves the beat twice as fast; on every
    // beat (a walking bass) it is the beat, the bar's stress coming every fourth or third note.
    struct Case {
        double bpm;
        int bassEvery, meter;
        double tonesOnly;   // what the notes alone read, without the bass's thumps
        double middle = 1;  // the stress of a bar of four's third beat (a room's hiss blurs the first's)
    };
    for (const Case c : {Case{196, 2, 4, 98}, Case{98, 1, 4, 98}, Case{84, 1, 4, 84}, Case{90, 1, 3, 90},
                         Case{98, 1, 4, 98, 1.18}}) {
        SCOPED_TRACE(testing::Message() << c.bpm << " bpm, " << c.meter << "/4, middle " << c.middle);
        const double beat = 60 / c.bpm;
        std::mt19937 rng(11);
        std::vector<double> onsets, tones, strengths;
        std::vector<platform::OnsetSound> sounds;
        for (int n = 0; n < 180; ++n) {
            const double at = 0.7 + n * beat;
            const bool bass = n % c.bassEvery == 0;
            if (bass || rng() % 2 == 0) {
                onsets.push_back(at);
                const double tone = (bass ? 2.0 : 1.0) * (n % c.meter == 0 ? 1.4 : (c.meter == 4 && n % 4 == 2 ? c.middle : 1.0));
                sounds.push_back({tone, bass ? 1.0 : 0.05, 0.05});
            }
            if (rng() % 3 == 0) {
                onsets.push_back(at + beat / 2);
                sounds.push_back({1.0, 0.05, 0.05});
            }
        }
        for (const auto& s : sounds) {
            tones.push_back(s.tone);
            strengths.push_back(s.tone);
        }
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, strengths, tones) / c.tonesOnly, 1.0, 0.002);
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, strengths, sounds) / c.bpm, 1.0, 0.002);
    }
}

// A slow clean tune that sounds most of its half beats as loudly as its beats, with a few
// sixteenths: the notes alone lean to the half beats. Unless a bass marks the slower level's
// steps as half bars (thumped, the tune's stress on every second one), that level is the beat.
TEST(MusicAnalyzerTest, TempoOfASlowTuneWhoseBassMarksNoHalfBars) {
    struct Case {
        const char* what;
        bool bass;        // a thump on every beat of the slower level
        int stressEvery;  // the tune's stress every this many of its beats (0: none)
        double expected;  // against the slower level's 91 BPM
        double rumble = 0.05;   // what the notes between thump (a noisy room's low end)
    };
    for (const Case c : {Case{"no bass", false, 4, 91}, Case{"a bass walking its beats, bars of four", true, 4, 91},
                         Case{"a bass on half bars, the stress on every second", true, 2, 182},
                         Case{"half bars in a room whose rumble lifts the notes between", true, 2, 182, 0.8}}) {
        SCOPED_TRACE(c.what);
        const double bpm = 91, beat = 60 / bpm;
        std::mt19937 rng(3);
        std::vector<double> onsets, strengths, tones;
        std::vector<platform::OnsetSound> sounds;
        auto note = [&](double at, double tone, double thump) {
            onsets.push_back(at);
            strengths.push_back(1);
            tones.push_back(tone);
            sounds.push_back({tone, thump, 0.05});
        };
        for (int n = 0; n < 90; ++n) {
            const double at = 0.7 + n * beat;
            note(at, c.stressEvery && n % c.stressEvery == 0 ? 1.4 : 1, c.bass ? 1 : 0.05);
            if (rng() % 8 == 0) note(at + beat / 4, 1, c.rumble);
            if (rng() % 100 < 73) note(at + beat / 2, 1, c.rumble);
            if (rng() % 8 == 0) note(at + 3 * beat / 4, 1, c.rumble);
        }
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, strengths, tones) / (2 * bpm), 1.0, 0.002);
        EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200, strengths, sounds) / c.expected, 1.0, 0.002);
    }
}

// A medley: a tune at 96 BPM for a minute and a half, then one at 120 and one at 84. No one grid
// holds the whole song's notes, but its longest part has a clear beat: that is the chart's.
TEST(MusicAnalyzerTest, TempoOfAMedleyIsItsLongestPartsBeat) {
    const std::vector<std::vector<double>> cells{{1}, {0.5, 0.5}, {0.75, 0.25}, {0.5, 0.25, 0.25}};
    std::vector<double> onsets;
    double start = 0;
    for (auto [bpm, seconds] : {std::pair{96.0, 90.0}, {120.0, 45.0}, {84.0, 45.0}}) {
        for (double t : Cells(bpm, cells, 5, seconds)) onsets.push_back(start + t);
        start = onsets.back() + 60 / bpm;
    }
    EXPECT_NEAR(platform::TempoFromOnsets(onsets, 60, 200) / 96, 1.0, 0.01);
    std::vector<double> steady;   // and a song that keeps its tempo reads as before
    for (double t : Cells(96, cells, 5, 180)) steady.push_back(t);
    EXPECT_NEAR(platform::TempoFromOnsets(steady, 60, 200) / 96, 1.0, 0.002);
}

// A fast swung vibraphone in a room: loud on the first and third beat, `soft` on the second and
// fourth, a note on most beats' last triplet. Hiss 10 dB down hides the softest beats from the
// first pass, so the beats between look empty and a level of six triplets passes for the beat;
// the grid pass finds them, and read again on them the beat is the tune's. With every note found
// at first, the beat is read right either way.
TEST(MusicAnalyzerTest, TempoOfAFastSwungTuneWhoseSoftBeatsWereMissedAtFirst) {
    struct Case {
        const char* what;
        double soft;
        double firstOnly;   // the reading on the first pass's onsets alone
    };
    for (const Case c : {Case{"soft beats lost at first", 0.03, 80.5}, Case{"every beat found", 0.06, 161}}) {
        SCOPED_TRACE(c.what);
        platform::MonoSignal s;
        s.rate = 44100;
        const double seconds = 24, beat = 60.0 / 161;
        s.samples.assign(size_t(seconds * s.rate), 0.f);
        std::mt19937 rng(1);
        const int scale[] = {0, 2, 4, 5, 7, 9, 11, 12};
        const Tone bar{1.2, 0.002, 2.5, 4, true};
        int k = 0;
        for (double b = 0.5; b < seconds - 1.5; b += beat, ++k) {
            const double amp = k % 4 == 0 ? 0.16 : k % 2 == 0 ? 0.12 : c.soft;
            Strike(s, b, 220 * std::pow(2.0, scale[rng() % 8] / 12.0), amp, bar);
            if (rng() % 3 != 0) Strike(s, b + 2 * beat / 3, 220 * std::pow(2.0, scale[rng() % 8] / 12.0), 0.09, bar);
        }
        InARoom(s, rng, 10);
        platform::AnalyzerSettings once;
        once.tempoAgain = false;
        const auto again = MusicAnalyzer().Analyze(s, 6), first = MusicAnalyzer(once).Analyze(s, 6);
        ASSERT_FALSE(again.beats.empty());
        ASSERT_FALSE(first.beats.empty());
        EXPECT_NEAR(again.beats.back().bpm / 161, 1.0, 0.002);
        EXPECT_NEAR(first.beats.back().bpm / c.firstOnly, 1.0, 0.002);
    }
}

TEST(MusicAnalyzerTest, ToneRisesTellANoteFromACymbalTick) {
    platform::MonoSignal s;
    s.rate = 44100;
    s.samples.assign(size_t(3 * s.rate), 0.f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> white(-1, 1);
    float d[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < size_t(0.05 * s.rate); ++i) {   // a tick at 1 s: noise, mostly above 5 kHz
        float hiss = white(rng);
        for (float& prev : d) {   // four differences: a steep high pass
            const float x = hiss;
            hiss = x - prev;
            prev = x;
        }
        s.samples[size_t(s.rate) + i] = 0.02f * hiss * float(std::exp(-double(i) / (0.01 * s.rate)));
    }
    for (size_t i = 0; i < size_t(0.8 * s.rate); ++i) {   // a note at 2 s, no louder
        double x = double(i) / s.rate;
        s.samples[size_t(2 * s.rate) + i] = float(0.075 * std::sin(2 * kPi * 440 * x) * std::exp(-x * 3));
    }
    auto rises = platform::ToneRises(s, {1.0, 2.0});
    ASSERT_EQ(rises.size(), 2u);
    EXPECT_GT(rises[1], 10 * rises[0]);
    EXPECT_TRUE(platform::ToneRises(platform::MonoSignal{}, {1.0}) == std::vector<double>{0.0});
}

// A room's steady hiss under a tune is no cymbal: the high band only wavers, some of it up and
// some down, where a real tick lifts all of it. (Which onsets hiss tells a kit is playing.)
TEST(MusicAnalyzerTest, SteadyRoomHissIsNoCymbal) {
    std::vector<double> notes;
    platform::MonoSignal s = Tune(139, 12, notes, 5);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> white(-1, 1);
    float d[4] = {0, 0, 0, 0};
    auto high = [&] {   // four differences: a steep high pass
        float h = white(rng);
        for (float& prev : d) {
            const float x = h;
            h = x - prev;
            prev = x;
        }
        return h;
    };
    for (float& x : s.samples) x += 0.012f * high();   // steady: read bin by bin, a third of the notes would hiss
    std::vector<double> ticks;
    for (size_t n = 2; n + 2 < notes.size(); n += 6) {   // ticks between eighths
        const double at = notes[n] + 60.0 / 139 / 4;
        ticks.push_back(at);
        for (size_t i = 0; i < size_t(0.05 * s.rate); ++i)
            s.samples[size_t(at * s.rate) + i] += 0.03f * high() * float(std::exp(-double(i) / (0.03 * s.rate)));
    }
    auto hisses = [](const std::vector<platform::OnsetSound>& sounds) {
        size_t n = 0;
        for (const auto& x : sounds) n += x.hiss > 0.4 * x.tone;
        return n;
    };
    const auto onNotes = platform::OnsetSounds(s, notes), onTicks = platform::OnsetSounds(s, ticks);
    EXPECT_LT(hisses(onNotes), notes.size() / 10);
    EXPECT_EQ(hisses(onTicks), ticks.size());
}

TEST(MusicAnalyzerTest, SilenceAndEmptyClipsGiveNothing) {
    MusicAnalyzer analyzer;
    int done = 0;
    int id = analyzer.AddDoneListener([&](const platform::AnalysisResult& r) {
        ++done;
        EXPECT_TRUE(r.onsets.empty());
        EXPECT_TRUE(r.beats.empty());
    });
    auto silence = engine::AudioClip::Create("silence", 44100, 2, std::vector<int16_t>(44100 * 2 * 3, 0));
    analyzer.AnalyzeAudio(*silence, 6);
    EXPECT_EQ(done, 1);
    analyzer.RemoveDoneListener(id);
    analyzer.AnalyzeAudio(*silence, 6);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(analyzer.Analyze(platform::MonoSignal{}, 6).onsets.empty());
}

}  // namespace
