#pragma once
// The song's tempo from its onsets: the grid they sit on gives the exact period; which level of
// that grid is the beat a player taps along to is read from the notes themselves. A beat's
// start is nearly always sounded, the steps between beats only sometimes and more softly; where
// the notes run on without a gap, the beat is where they are accented.
#include <vector>

namespace platform {

struct MonoSignal;

// How much each onset's sound rises in the range of tunes and chords (about 200 Hz to 2.5 kHz),
// one per onset: a hi-hat or a shaker adds next to nothing there, a struck note does.
std::vector<double> ToneRises(const MonoSignal& signal, const std::vector<double>& onsets);

// What each onset's attack adds in three ranges: `tone` (200 Hz to 2.5 kHz: tunes and chords),
// `thump` (30 to 150 Hz: a kick, a snare's body, the bass) and `hiss` (6 to 14 kHz: cymbals,
// a snare's rattle). The hiss is what that band gains as a whole, so that a room's steady noise,
// which only wavers there, is no cymbal.
struct OnsetSound {
    double tone = 0, thump = 0, hiss = 0;
};
std::vector<OnsetSound> OnsetSounds(const MonoSignal& signal, const std::vector<double>& onsets);

// The tempo (beats per minute) of the onsets, between minBpm and maxBpm, 0 when there are too
// few to tell. `strengths` (one per onset, optional) tell beats in threes from beats in twos;
// `tones` (ToneRises, optional) tell a note from a cymbal's tick. The beat is the slowest level
// of the onsets' grid whose in-between steps are sounded clearly less often or more softly than
// its own; where every step is sounded alike, the slowest level whose notes stand out in tone;
// else the level nearest 110 BPM. A song that keeps no one tempo (a medley) takes the beat most
// of its steady parts agree on.
double TempoFromOnsets(const std::vector<double>& onsets, double minBpm, double maxBpm,
                       const std::vector<double>& strengths = {}, const std::vector<double>& tones = {});
// The same with each onset's sound (OnsetSounds): where a drum kit plays, its snare hisses on
// every second beat, and its kicks and snares thump on every beat and its cymbals tick between,
// which tells the beat where the tune cannot;
// a bass that thumps alike on every step of a level, with the tune's bar stress on every second
// one, marks half bars, so the beat is faster (on every fourth or third one, it walks the beats);
// a slower level the bass does not mark as half bars so may be the beat on less clear signs.
double TempoFromOnsets(const std::vector<double>& onsets, double minBpm, double maxBpm,
                       const std::vector<double>& strengths, const std::vector<OnsetSound>& sounds);

// The same, with the grid it was read on: `grid`, the onsets' finest step in notes per minute (0
// where no one grid holds the song, a medley). Given a `grid` found before on fewer of the same
// song's notes, the beat is read again on that grid alone (a fraction of the work): where the
// quieter notes between the beats were missed at first, the steps between looked emptier and a
// slower level could pass for the beat.
struct TempoReading {
    double bpm = 0, grid = 0;
};
TempoReading ReadTempo(const std::vector<double>& onsets, double minBpm, double maxBpm,
                       const std::vector<double>& strengths, const std::vector<OnsetSound>& sounds, double grid = 0);

}  // namespace platform
