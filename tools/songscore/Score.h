#pragma once
// A song's text score, as we write them in content/songs/*.song, read into notes on one time line.
//
// The format, line by line ("#" starts a comment):
//   tempo 112            beats per minute (the beat is what a player counts; 40 to 240)
//   meter 4              beats per bar; "|" in a voice checks that a bar ends there
//   pickup 1             beats before the first full bar (default 0)
//   transpose -2         semitones added to every note
//   tail 2.5             seconds of ring-out after the last note ends (default 2)
//   define NAME          a phrase: the token lines up to "end" can be pasted with @NAME
//   end
//   voice NAME [vel N] [program N] [kit 1]
//                        the token lines that follow belong to this voice; naming a voice again
//                        continues it where it stopped. Each voice is one MIDI channel; kit 1
//                        makes it the drum kit (channel 10: c2 kick, d2 snare, f#2 closed hat).
// Tokens of a voice or phrase:
//   c4 f#5 bb3           a note (c4 is middle C) lasting the current length; c4:2, c4:1/2, c4:3/2
//                        give a length in beats
//   c3+e3+g3:2           a chord: its notes start together and last the same
//   r  r:2               a rest
//   >e5                  accented note;  'e5  detached note (sounds for half its length)
//   L1/2                 sets the current length;  V80 sets the voice's loudness (1 to 127)
//   |                    bar check
//   @A  @A^-12  @A*2  @A^7*2
//                        paste phrase A, optionally moved by semitones and repeated; lengths and
//                        loudness set inside a phrase stay inside it
// The first note of a song sounds exactly kLeadSeconds into the audio, whatever beat it is on.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace songscore {

inline constexpr double kLeadSeconds = 0.5;
inline constexpr double kMinOnsetGap = 0.090;   // closer onsets blur for rhythm play
inline constexpr int kTicksPerBeat = 960;

struct Note {
    int64_t startTick = 0;   // from the song's first note
    int64_t endTick = 0;
    int pitch = 60;          // MIDI key
    int velocity = 80;
    int channel = 0;
};

struct Voice {
    std::string name;
    int channel = 0;
    int program = 0;
    int velocity = 80;
};

struct Score {
    double tempo = 120;
    int meter = 4;
    double pickup = 0;
    int transpose = 0;
    double tail = 2.0;
    std::vector<Voice> voices;
    std::vector<Note> notes;   // sorted by start, then pitch

    // Microseconds per beat as the MIDI file stores it; every time in seconds derives from it,
    // so the onsets we print are the ones the synthesiser plays.
    int64_t MicrosPerBeat() const;
    double SecondsAt(int64_t tick) const;   // audio time of a tick, lead included
    std::vector<double> Onsets() const;     // distinct note starts, ascending, in audio seconds
    double LengthSeconds() const;           // the whole rendering: lead, notes and tail
};

// Reads a score; nullopt with "LINE: message" errors when it does not make a song.
std::optional<Score> Parse(const std::string& text, std::vector<std::string>* errors);
std::optional<Score> ParseFile(const std::string& path, std::vector<std::string>* errors);

// A standard MIDI file (format 0) of the score: the lead plays at a tempo of its own so the first
// note lands exactly kLeadSeconds in; a last controller event holds the file open for the tail.
std::string ToMidi(const Score& score);

}  // namespace songscore
