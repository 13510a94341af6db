// Song scores: what a score says is what the MIDI file plays and what `songscore onsets` prints,
// and a score with a mistake in it names the line instead of rendering something else.
#include <gtest/gtest.h>

#include <cmath>

#include "Master.h"
#include "Score.h"

using namespace songscore;

namespace {

Score MustParse(const std::string& text) {
    std::vector<std::string> errors;
    auto s = Parse(text, &errors);
    EXPECT_TRUE(s) << ::testing::PrintToString(errors);
    return s.value_or(Score{});
}

uint32_t Be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

struct MidiEvent {
    int64_t tick;
    std::string bytes;
};

// Reads back the one track ToMidi writes (no running status, metas only besides channel events).
std::vector<MidiEvent> Events(const std::string& midi) {
    std::vector<MidiEvent> out;
    size_t at = 22, end = 22 + Be32(midi, 18);
    int64_t tick = 0;
    while (at < end) {
        uint64_t delta = 0;
        uint8_t c;
        do {
            c = uint8_t(midi[at++]);
            delta = delta << 7 | (c & 0x7f);
        } while (c & 0x80);
        tick += int64_t(delta);
        uint8_t status = uint8_t(midi[at]);
        size_t len = status == 0xff ? 3 + uint8_t(midi[at + 2]) : ((status & 0xf0) == 0xc0 ? 2 : 3);
        out.push_back({tick, midi.substr(at, len)});
        at += len;
    }
    return out;
}

}  // namespace

TEST(Score, NotesChordsAndPhrasesLandOnTheBeat) {
    Score s = MustParse(R"(
        tempo 120      # half a second a beat
        meter 4
        pickup 1
        define UP
          c4 d4:1/2 e4:1/2
        end
        voice right vel 90
          g4 | @UP c4+e4+g4:2 | @UP^12*2 |
        voice left
          r | c3:4 | 'c3:4 |
    )");
    EXPECT_EQ(s.tempo, 120);
    // g4, then c4 d4 e4 and a chord, then the phrase twice an octave up.
    std::vector<double> expect = {0.5, 1.0, 1.5, 1.75, 2.0, 3.0, 3.5, 3.75, 4.0, 4.5, 4.75};
    auto onsets = s.Onsets();
    ASSERT_EQ(onsets.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_NEAR(onsets[i], expect[i], 1e-9) << i;

    std::vector<int> at1s;   // every key sounding from the onset at 1.0 s: c4 right and c3 left
    for (const auto& n : s.notes)
        if (std::fabs(s.SecondsAt(n.startTick) - 1.0) < 1e-9) at1s.push_back(n.pitch);
    EXPECT_EQ(at1s, (std::vector<int>{48, 60}));
    const Note& last = s.notes.back();
    EXPECT_EQ(last.pitch, 76);   // e5: e4 moved up an octave
    EXPECT_NEAR(s.SecondsAt(last.endTick), 5.0, 1e-9);
    // The detached c3 of the last bar sounds for half its four beats.
    auto detached = std::find_if(s.notes.rbegin(), s.notes.rend(), [](const Note& n) { return n.pitch == 48; });
    ASSERT_NE(detached, s.notes.rend());
    EXPECT_EQ(detached->endTick - detached->startTick, 2 * kTicksPerBeat);
    EXPECT_NEAR(s.LengthSeconds(), 5.0 + 2.0, 1e-9);   // the default ring-out
}

TEST(Score, TheFirstNoteSoundsAtTheLeadWhateverBeatItIsOn) {
    for (const char* text : {"tempo 90\nvoice a\nr:3 c4 d4\n", "tempo 90\nvoice a\nc4 d4\nvoice b\nr:5 e4\n"}) {
        Score s = MustParse(text);
        ASSERT_FALSE(s.Onsets().empty());
        EXPECT_DOUBLE_EQ(s.Onsets()[0], kLeadSeconds) << text;
        EXPECT_NEAR(s.Onsets()[1] - s.Onsets()[0], 60.0 / 90, 1e-6) << text;
    }
}

TEST(Score, MistakesNameTheirLine) {
    struct Case {
        const char* what;
        const char* text;
        const char* expect;
    };
    const Case cases[] = {
        {"bar too long", "meter 3\nvoice a\nc4 d4 e4 f4 |\n", "3: bar check failed in voice a: bar 2 beat 2"},
        {"unknown phrase", "voice a\n@X\n", "2: unknown phrase X"},
        {"not a note", "voice a\nc4 h4\n", "2: not a note: h4"},
        {"length off the tick grid", "voice a\nc4:1/7\n", "2: bad length in c4:1/7"},
        {"notes outside a voice", "c4\n", "1: notes outside any voice"},
        {"phrase pastes itself", "define A\n@A c4\nend\nvoice a\n@A\n", "phrases paste each other"},
        {"phrase without end", "define A\nc4\n", "the phrase A has no end"},
        {"too fast for play", "tempo 240\nvoice a\nL1/4 c4 d4 e4 f4\n", "notes start 62 ms apart at 0.562 s (bar 1 beat 1.25)"},
        {"no notes", "tempo 100\nvoice a\nr:4\n", "the score has no notes"},
        {"tempo out of range", "tempo 20\nvoice a\nc4\n", "1: tempo must lie between 40 and 240"},
        {"voice set up twice", "voice a vel 80\nc4\nvoice a vel 90\n", "3: the voice a was set up already"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> errors;
        EXPECT_FALSE(Parse(c.text, &errors)) << c.what;
        ASSERT_FALSE(errors.empty()) << c.what;
        EXPECT_NE(errors[0].find(c.expect), std::string::npos) << c.what << ": " << errors[0];
    }
}

TEST(Score, MidiPlaysTheLeadThenTheSongTempo) {
    Score s = MustParse("tempo 112\ntail 1\nvoice a vel 80 program 1\nc4 c4 d4+f4:2\n");
    std::string midi = ToMidi(s);
    ASSERT_EQ(midi.substr(0, 4), "MThd");
    EXPECT_EQ(uint8_t(midi[12]) << 8 | uint8_t(midi[13]), kTicksPerBeat);
    auto events = Events(midi);
    auto tempoAt = [&](int64_t tick) {
        for (const auto& e : events)
            if (e.tick == tick && e.bytes.substr(0, 2) == "\xff\x51")
                return int(uint8_t(e.bytes[3])) << 16 | int(uint8_t(e.bytes[4])) << 8 | int(uint8_t(e.bytes[5]));
        return -1;
    };
    EXPECT_EQ(tempoAt(0), 500000);             // one beat of lead is half a second
    EXPECT_EQ(tempoAt(kTicksPerBeat), 535714);   // then 112 beats a minute
    EXPECT_EQ(s.MicrosPerBeat(), 535714);
    std::vector<std::pair<int64_t, int>> ons;   // (tick, key) of every note start
    for (const auto& e : events)
        if ((uint8_t(e.bytes[0]) & 0xf0) == 0x90) ons.push_back({e.tick, uint8_t(e.bytes[1])});
    EXPECT_EQ(ons, (std::vector<std::pair<int64_t, int>>{
                       {960, 60}, {1920, 60}, {2880, 62}, {2880, 65}}));
    // The repeated c4 ends just before it strikes again, and the file runs on through the tail.
    std::vector<std::pair<int64_t, int>> c4;   // (tick, status) of every c4 event
    for (const auto& e : events)
        if (e.bytes.size() == 3 && uint8_t(e.bytes[1]) == 60 && uint8_t(e.bytes[0]) < 0xa0)
            c4.push_back({e.tick, uint8_t(e.bytes[0]) & 0xf0});
    EXPECT_EQ(c4, (std::vector<std::pair<int64_t, int>>{{960, 0x90}, {1920, 0x80}, {1920, 0x90}, {2880, 0x80}}));
    const auto& last = events.back();
    EXPECT_EQ(last.bytes, std::string("\xff\x2f\x00", 3));
    int64_t tailTicks = std::llround(1e6 / 535714.0 * kTicksPerBeat);
    EXPECT_EQ(last.tick, 960 + 4 * kTicksPerBeat + tailTicks);
    EXPECT_NEAR(s.LengthSeconds(), 0.5 + 4 * 0.535714 + 1.0, 1e-9);
}

TEST(Score, MasterCutsLevelsAndFadesToSixteenBits) {
    // A float WAV as the synthesiser writes it: stereo, a peak of 0.25, half a second too long.
    Pcm in;
    in.rate = 1000;
    in.channels = 2;
    for (int i = 0; i < 1500; ++i) {
        float v = (i % 10 == 0) ? 0.25f : 0.1f;
        in.samples.push_back(v);
        in.samples.push_back(-v);
    }
    std::string wav = WriteWav16(in);
    std::string error;
    auto back = ReadWav(wav, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->frames(), 1500u);
    EXPECT_NEAR(back->samples[0], 0.25f, 1e-4);

    auto level = [](const Pcm& p, size_t frames) {
        float peak = 0;
        double squares = 0;
        for (size_t i = 0; i < frames * size_t(p.channels); ++i) {
            peak = std::max(peak, std::fabs(p.samples[i]));
            squares += double(p.samples[i]) * p.samples[i];
        }
        return std::pair{peak, std::sqrt(squares / double(frames * size_t(p.channels)))};
    };
    Pcm busy = in;   // loud all through: its average level decides
    Master(busy, 1.0);
    ASSERT_EQ(busy.frames(), 1000u);
    auto [busyPeak, busyRms] = level(busy, 500);   // before the fade
    EXPECT_LT(busyPeak, kPeak);
    EXPECT_NEAR(busyRms, kRms, 0.002);
    EXPECT_NEAR(busy.samples[0] / busy.samples[2], 2.5f, 1e-4);   // the start is untouched...
    EXPECT_LT(std::fabs(busy.samples.back()), 1e-3f);              // ...and the end faded out

    Pcm sparse = in;   // one loud click in silence: its peak decides
    std::fill(sparse.samples.begin(), sparse.samples.end(), 0.0f);
    sparse.samples[200] = 0.25f;
    Master(sparse, 1.5);   // longer than the input: padded with silence
    EXPECT_EQ(sparse.frames(), 1500u);
    EXPECT_NEAR(level(sparse, 1500).first, kPeak, 1e-6);

    EXPECT_FALSE(ReadWav("RIFF....WAVEjunk", &error));
    EXPECT_FALSE(error.empty());
}
