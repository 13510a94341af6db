/*
 * Turns a song's text into notes on a tick time line, and that score into onset times or the bytes
 * of a MIDI file. Parse hands the text to a Reader, which first sorts the lines into settings,
 * phrases and voice tokens, then plays the tokens into notes, and last has Finish tidy and shift
 * them. Playing waits for the end of the text, so a phrase or setting may stand below the notes
 * that use it. Problems gather in one error list, and a single entry makes the result nullopt. The
 * time methods and ToMidi rely on the zero point Finish sets.
 */
#include "Score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace songscore {
namespace {

// The line number travels with the word because tokens are judged when played, long after their
// line was read. A token inside a phrase therefore reports its line in the define, not the line of
// the paste.
struct Token {
    std::string text;
    int line = 0;
};

struct Phrase {
    std::vector<Token> tokens;
};

// Stream extraction counts '\r' as white space, so a file with CRLF line ends, read in binary
// mode, gives the same words.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// Takes the whole word or nothing: strtod stops at the first character it cannot use, so "120x"
// leaves end short and fails. The finite test turns away "inf" and "nan", which strtod accepts.
// *out is written only on success.
bool ParseNumber(const std::string& s, double* out) {
    // For an empty string end equals the string's end as well, so without this test it would pass
    // as 0.
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

bool ParseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // strtol clamps an overflowing number to the limits of long, which this range refuses; it also
    // keeps the cast to int exact.
    if (end != s.c_str() + s.size() || v < -100000 || v > 100000) return false;
    *out = int(v);
    return true;
}

// "2", "0.5", "3/2": a length in beats, as a whole number of ticks.
bool ParseLength(const std::string& s, int64_t* ticks) {
    double value = 0;
    auto slash = s.find('/');
    if (slash != std::string::npos) {
        double a = 0, b = 0;
        // Both sides must be numbers and the divisor positive, so "3/0" and "3/" fail here.
        if (!ParseNumber(s.substr(0, slash), &a) || !ParseNumber(s.substr(slash + 1), &b) || b <= 0)
            return false;
        value = a / b;
    } else if (!ParseNumber(s, &value)) {
        return false;
    }
    double t = value * kTicksPerBeat;
    // Only whole ticks pass, with a little slack for binary fractions: "3/2" is 1440 ticks and
    // "1/3" is 320, but "1/7" is 137.14 and fails. The upper bound also catches a quotient that
    // overflowed to infinity.
    if (t <= 0 || t > 1e7 || std::fabs(t - std::round(t)) > 1e-6) return false;
    *ticks = int64_t(std::llround(t));
    return true;
}

// "c4", "f#5", "bb3" -> MIDI key; c4 is 60.
bool ParsePitch(const std::string& s, int* key) {
    static const int kBase[] = {9, 11, 0, 2, 4, 5, 7};   // a b c d e f g
    if (s.size() < 2 || s[0] < 'a' || s[0] > 'g') return false;
    int k = kBase[s[0] - 'a'];
    // The first letter is the note, so any b after it is a flat: "bb3" is 11 - 1 + 48 = 58. Flats
    // add up, as in "ebb4" = 4 - 2 + 60 = 62.
    size_t i = 1;
    while (i < s.size() && (s[i] == '#' || s[i] == 'b')) k += s[i++] == '#' ? 1 : -1;
    // Exactly one digit must be left, so octaves run from 0 to 9. With the key limit below, g9 =
    // 127 is accepted and a9 = 129 is not.
    if (i + 1 != s.size() || s[i] < '0' || s[i] > '9') return false;
    k += (s[i] - '0' + 1) * 12;
    if (k < 0 || k > 127) return false;
    *key = k;
    return true;
}

// A remainder that is never negative for a positive m, where % keeps the sign of a. Ticks inside
// the pickup need this: one beat before the first full bar of 4, Mod(-960, 3840) is 2880, the
// fourth beat.
int64_t Mod(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// One Reader serves one text: Read adds to score_, phrases_ and states_ without clearing them, so
// a second call would mix two songs. Success is judged by the error list being empty, so the list
// must also be empty at the start.
class Reader {
public:
    explicit Reader(std::vector<std::string>* errors) : errors_(errors) {}

    std::optional<Score> Read(const std::string& text) {
        std::istringstream in(text);
        std::string raw;
        int lineNo = 0;
        std::string phrase;   // the phrase being defined, if any
        int voice = -1;
        // Tokens are only collected here, since meter, pickup, transpose and the phrases they
        // depend on may still change further down.
        std::vector<std::pair<int, Token>> voiceTokens;   // voice index, token, in file order
        while (std::getline(in, raw)) {
            ++lineNo;
            auto hash = raw.find('#');
            // A '#' right after a note letter is a sharp, not a comment.
            while (hash != std::string::npos && hash > 0 && raw[hash - 1] >= 'a' && raw[hash - 1] <= 'g')
                hash = raw.find('#', hash + 1);
            // In "c4 f#5 # turn" the first '#' is skipped as a sharp and the line is cut at the
            // second.
            if (hash != std::string::npos) raw.resize(hash);
            auto words = Words(raw);
            if (words.empty()) continue;
            const std::string& key = words[0];
            // On a bad line this records the error and returns false, so the setting keeps its
            // earlier value and reading goes on to find further errors.
            auto needValue = [&](double* out) {
                if (words.size() != 2 || !ParseNumber(words[1], out)) {
                    Error(lineNo, key + " needs one number");
                    return false;
                }
                return true;
            };
            if (key == "title" || key == "composer") {
                // These lines may hold any words; without this branch they would be taken for
                // notes.
                continue;
            } else if (key == "tempo") {
                double v = 0;
                if (needValue(&v)) {
                    if (v < 40 || v > 240) Error(lineNo, "tempo must lie between 40 and 240 beats per minute");
                    else score_.tempo = v;
                }
            } else if (key == "meter") {
                double v = 0;
                if (needValue(&v)) {
                    if (v < 1 || v > 12 || v != std::floor(v)) Error(lineNo, "meter must be 1 to 12 beats");
                    else score_.meter = int(v);
                }
            } else if (key == "pickup") {
                double v = 0;
                if (needValue(&v)) {
                    if (v < 0 || v >= 12) Error(lineNo, "pickup must be 0 to 12 beats");
                    else score_.pickup = v;
                }
            } else if (key == "transpose") {
                double v = 0;
                if (needValue(&v)) {
                    if (std::fabs(v) > 24 || v != std::floor(v)) Error(lineNo, "transpose must be -24 to 24 semitones");
                    else score_.transpose = int(v);
                }
            } else if (key == "tail") {
                double v = 0;
                if (needValue(&v)) {
                    if (v < 0.5 || v > 10) Error(lineNo, "tail must be 0.5 to 10 seconds");
                    else score_.tail = v;
                }
            } else if (key == "define") {
                if (words.size() != 2) {
                    Error(lineNo, "define needs one phrase name");
                } else if (!phrase.empty()) {
                    Error(lineNo, "define inside the phrase " + phrase + " (missing end)");
                } else if (phrases_.count(words[1])) {
                    Error(lineNo, "the phrase " + words[1] + " is defined twice");
                } else {
                    phrase = words[1];
                    // Indexing creates the entry at once, so a phrase with no tokens can still be
                    // pasted and a second define of the name is noticed.
                    phrases_[phrase];
                }
            } else if (key == "end") {
                if (phrase.empty()) Error(lineNo, "end without define");
                phrase.clear();
            } else if (key == "voice") {
                if (!phrase.empty()) {
                    Error(lineNo, "voice inside the phrase " + phrase + " (missing end)");
                    // Closing the phrase after the report lets the following notes go to the voice
                    // instead of the unfinished phrase.
                    phrase.clear();
                }
                voice = OpenVoice(words, lineNo);
            } else {
                for (const auto& w : words) {
                    // An open phrase takes the tokens before the voice does. The voice index
                    // survives a define block, so notes after "end" continue the voice that was
                    // open before it.
                    if (!phrase.empty()) phrases_[phrase].tokens.push_back({w, lineNo});
                    else if (voice >= 0) voiceTokens.push_back({voice, {w, lineNo}});
                    else Error(lineNo, "notes outside any voice or phrase: " + w);
                }
            }
        }
        if (!phrase.empty()) Error(lineNo, "the phrase " + phrase + " has no end");

        // Each voice keeps its own cursor, length and loudness from line to line.
        cursors_.assign(score_.voices.size(), 0);
        // A voice starts with a length of one beat, its own vel and the song's transposition, in
        // the same order as score_.voices so that the voice index fits all three lists.
        for (const auto& v : score_.voices) states_.push_back({kTicksPerBeat, v.velocity, score_.transpose});
        for (const auto& [v, token] : voiceTokens) Play(v, token, states_[size_t(v)], 0);
        if (errors_ && !errors_->empty()) return std::nullopt;
        // Finish reads notes.front(), so a score made only of rests has to stop here.
        if (score_.notes.empty()) {
            Error(lineNo, "the score has no notes");
            return std::nullopt;
        }
        Finish();
        // Finish adds errors of its own when onsets lie too close together, hence the second look
        // at the list.
        if (errors_ && !errors_->empty()) return std::nullopt;
        return score_;
    }

private:
    // The part of a voice that tokens can set. It is kept apart from the cursor so that a pasted
    // phrase can work on a copy while still moving the voice on in time.
    struct State {
        int64_t length;
        int velocity;
        int transpose;
    };

    // Besides recording the message this clears ok_, which stops Paste from expanding anything
    // more.
    void Error(int line, const std::string& message) {
        ok_ = false;
        if (errors_) errors_->push_back(std::to_string(line) + ": " + message);
    }

    // Returns the index of the voice in score_.voices, or -1 when it cannot be opened. A known
    // name gives back its old index, and with it the cursor and state to continue from.
    int OpenVoice(const std::vector<std::string>& words, int line) {
        // "voice", the name and whole pairs make an even count: "voice bass vel 80" has four
        // words, while a setting without its value leaves an odd number.
        if (words.size() < 2 || words.size() % 2 != 0) {
            Error(line, "voice needs a name and then pairs such as: vel 80 program 0");
            return -1;
        }
        auto it = std::find_if(score_.voices.begin(), score_.voices.end(),
                               [&](const Voice& v) { return v.name == words[1]; });
        if (it != score_.voices.end()) {
            if (words.size() > 2) Error(line, "the voice " + words[1] + " was set up already");
            return int(it - score_.voices.begin());
        }
        Voice v;
        v.name = words[1];
        int channel = int(score_.voices.size());
        // Channels count from 0, so the drum channel is 9 here. Voices 0 to 8 keep their index,
        // voice 9 moves to channel 10 and voice 14 gets 15, the last; a sixteenth voice is
        // refused.
        if (channel >= 9) ++channel;   // channel 10 is the drum kit
        if (channel > 15) {
            Error(line, "too many voices");
            return -1;
        }
        v.channel = channel;
        for (size_t i = 2; i + 1 < words.size(); i += 2) {
            int n = 0;
            if (!ParseInt(words[i + 1], &n)) {
                Error(line, words[i] + " needs a whole number");
            } else if (words[i] == "vel") {
                if (n < 1 || n > 127) Error(line, "vel must be 1 to 127");
                else v.velocity = n;
            } else if (words[i] == "program") {
                if (n < 0 || n > 127) Error(line, "program must be 0 to 127");
                else v.program = n;
            } else if (words[i] == "kit") {
                // A drum kit plays on channel 10, its notes the kit's instruments.
                if (n != 0 && n != 1) Error(line, "kit must be 0 or 1");
                else if (n == 1) v.channel = 9;
            } else {
                Error(line, "unknown voice setting " + words[i]);
            }
        }
        score_.voices.push_back(v);
        return int(score_.voices.size() - 1);
    }

    // The first character decides the kind of token. Capital L and V cannot clash with notes,
    // whose letters are lower case a to g. What is left is read as marks, then a note, chord or
    // rest, then an optional length after the colon.
    void Play(int v, const Token& token, State& st, int depth) {
        const std::string& t = token.text;
        // A reference, so notes played through Paste move the same cursor as the voice's own
        // tokens.
        int64_t& cursor = cursors_[size_t(v)];
        if (t == "|" || t == "||") {
            int64_t bar = int64_t(score_.meter) * kTicksPerBeat;
            int64_t pickup = int64_t(std::llround(score_.pickup * kTicksPerBeat));
            // With meter 4 and pickup 1, bars start at ticks 960, 4800 and so on. A bar line only
            // checks; it never moves the cursor.
            if (Mod(cursor - pickup, bar) != 0)
                Error(token.line, "bar check failed in voice " + score_.voices[size_t(v)].name + ": " +
                                      BeatText(cursor) + " is not the start of a bar");
            return;
        }
        if (t[0] == '@') {
            Paste(v, token, st, depth);
            return;
        }
        if (t[0] == 'L') {
            int64_t len = 0;
            if (!ParseLength(t.substr(1), &len)) Error(token.line, "bad length " + t);
            else st.length = len;
            return;
        }
        if (t[0] == 'V') {
            int n = 0;
            if (!ParseInt(t.substr(1), &n) || n < 1 || n > 127) Error(token.line, "bad loudness " + t);
            else st.velocity = n;
            return;
        }
        std::string body = t;
        int accent = 0;
        bool detached = false;
        // The marks may come in any order, and each '>' adds another 15.
        while (!body.empty() && (body[0] == '>' || body[0] == '\'')) {
            if (body[0] == '>') accent += 15;
            else detached = true;
            body.erase(0, 1);
        }
        // A length after the colon holds for this token alone; st.length stays as it was.
        int64_t len = st.length;
        auto colon = body.find(':');
        if (colon != std::string::npos) {
            if (!ParseLength(body.substr(colon + 1), &len)) {
                Error(token.line, "bad length in " + t);
                return;
            }
            body.resize(colon);
        }
        if (body == "r") {
            cursor += len;
            return;
        }
        std::vector<int> keys;
        size_t start = 0;
        // The <= lets a trailing '+', as in "c3+", reach one more, empty part, which ParsePitch
        // refuses. Notes are stored after the loop, so a bad chord adds none of its keys.
        while (start <= body.size()) {
            auto plus = body.find('+', start);
            std::string part = body.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            int key = 0;
            if (!ParsePitch(part, &key)) {
                Error(token.line, "not a note: " + t);
                return;
            }
            key += st.transpose;
            if (key < 0 || key > 127) {
                Error(token.line, "note out of range after transposing: " + t);
                return;
            }
            keys.push_back(key);
            if (plus == std::string::npos) break;
            start = plus + 1;
        }
        // An accented note at V80 on the first beat of a bar gets 80 + 15 + 6 = 101. The clamp
        // matters because velocity 0 in a MIDI note-on means note-off.
        int velocity = std::clamp(st.velocity + accent + MetricAccent(cursor), 1, 127);
        // Half of a 960-tick beat sounds for 480, and at least one tick remains. The cursor still
        // moves by the full length, so the notes after it keep their place.
        int64_t sounding = detached ? std::max<int64_t>(len / 2, 1) : len;
        for (int key : keys)
            score_.notes.push_back({cursor, cursor + sounding, key, velocity, score_.voices[size_t(v)].channel});
        cursor += len;
    }

    void Paste(int v, const Token& token, State& st, int depth) {
        std::string paste = token.text.substr(1);
        int repeat = 1, shift = 0;
        // The repeat count is cut off before the shift is looked for: "@A^7*2" becomes "A^7", then
        // "A". The other way round, "7*2" would fail as a number.
        auto star = paste.find('*');
        if (star != std::string::npos) {
            if (!ParseInt(paste.substr(star + 1), &repeat) || repeat < 1 || repeat > 64) {
                Error(token.line, "bad repeat count in " + token.text);
                return;
            }
            paste.resize(star);
        }
        auto caret = paste.find('^');
        if (caret != std::string::npos) {
            if (!ParseInt(paste.substr(caret + 1), &shift) || std::abs(shift) > 48) {
                Error(token.line, "bad transposition in " + token.text);
                return;
            }
            paste.resize(caret);
        }
        auto it = phrases_.find(paste);
        if (it == phrases_.end()) {
            Error(token.line, "unknown phrase " + paste);
            return;
        }
        // Depth grows by one with each paste inside a paste, so a phrase that pastes itself ends
        // here instead of exhausting the stack.
        if (depth > 16) {
            Error(token.line, "phrases paste each other without end: " + paste);
            return;
        }
        // Testing ok_ ends the repeats after an error; without it a self-pasting phrase would
        // branch again on its way back through every level.
        for (int r = 0; r < repeat && ok_; ++r) {
            // Each round starts from the caller's state, so L and V changes inside the phrase do
            // not leak out or into the next round. Shifts add up: ^7 inside a phrase pasted with
            // ^-12 moves by -5.
            State inner{st.length, st.velocity, st.transpose + shift};
            for (const auto& inside : it->second.tokens) Play(v, inside, inner, depth + 1);
        }
    }

    // Gives the first beat of a bar 6 more velocity, leaves the other beats alone and takes 4 from
    // anything between beats.
    int MetricAccent(int64_t cursor) const {
        int64_t bar = int64_t(score_.meter) * kTicksPerBeat;
        int64_t pickup = int64_t(std::llround(score_.pickup * kTicksPerBeat));
        int64_t inBar = Mod(cursor - pickup, bar);
        if (inBar == 0) return 6;
        if (inBar % kTicksPerBeat == 0) return 0;
        return -4;
    }

    // Counts bars and beats from 1, with the pickup as bar 0. With meter 4 and pickup 1, tick 0
    // reads "bar 0 beat 4" and tick 5280 "bar 2 beat 1.5".
    std::string BeatText(int64_t tick) const {
        int64_t pickup = int64_t(std::llround(score_.pickup * kTicksPerBeat));
        int64_t bar = int64_t(score_.meter) * kTicksPerBeat;
        int64_t from = tick - pickup;
        int64_t barNo = from >= 0 ? from / bar + 1 : 0;
        double beat = double(Mod(from, bar)) / kTicksPerBeat + 1;
        char buf[64];
        std::snprintf(buf, sizeof buf, "bar %lld beat %g", static_cast<long long>(barNo), beat);
        return buf;
    }

    // Works in a fixed order: trim overlaps, move the first note to tick 0, sort by time, then
    // check the gaps, which needs the final order. The list must not be empty.
    void Finish() {
        auto& notes = score_.notes;
        int64_t first = notes.front().startTick;
        for (const auto& n : notes) first = std::min(first, n.startTick);
        // One key of one channel sounds once at a time: a new strike ends the one before.
        std::sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
            if (a.channel != b.channel) return a.channel < b.channel;
            if (a.pitch != b.pitch) return a.pitch < b.pitch;
            return a.startTick < b.startTick;
        });
        std::vector<Note> kept;
        for (size_t i = 0; i < notes.size(); ++i) {
            Note n = notes[i];
            if (i + 1 < notes.size() && notes[i + 1].channel == n.channel && notes[i + 1].pitch == n.pitch) {
                // Dropping all but the last of equal strikes also means the next start is truly
                // later, so the trimming below cannot leave a note without length.
                if (notes[i + 1].startTick == n.startTick) continue;   // the same note twice
                // A note from 0 to 1920 that is struck again at 960 now ends at 960.
                n.endTick = std::min(n.endTick, notes[i + 1].startTick);
            }
            kept.push_back(n);
        }
        for (auto& n : kept) {
            n.startTick -= first;
            n.endTick -= first;
        }
        std::sort(kept.begin(), kept.end(), [](const Note& a, const Note& b) {
            if (a.startTick != b.startTick) return a.startTick < b.startTick;
            return a.pitch < b.pitch;
        });
        notes = std::move(kept);
        firstTick_ = first;

        auto onsets = score_.Onsets();
        for (size_t i = 1; i < onsets.size(); ++i) {
            // At tempo 120 a quarter of a beat is 125 ms and passes, while an eighth is 62.5 ms
            // and fails. The 1e-9 keeps rounding from failing a gap of exactly the minimum.
            if (onsets[i] - onsets[i - 1] < kMinOnsetGap - 1e-9) {
                char buf[160];
                // The notes were shifted by now, so firstTick_ is added back to name the bar and
                // beat as written in the score.
                std::snprintf(buf, sizeof buf, "notes start %.0f ms apart at %.3f s (%s); keep them %.0f ms or more apart",
                              (onsets[i] - onsets[i - 1]) * 1000, onsets[i],
                              BeatText(TickAt(onsets[i]) + firstTick_).c_str(), kMinOnsetGap * 1000);
                Error(0, buf);
            }
        }
    }

    // The inverse of SecondsAt, in ticks from the first note.
    int64_t TickAt(double seconds) const {
        return int64_t(std::llround((seconds - kLeadSeconds) * 1e6 / double(score_.MicrosPerBeat()) * kTicksPerBeat));
    }

    std::vector<std::string>* errors_;
    bool ok_ = true;
    Score score_;
    std::map<std::string, Phrase> phrases_;
    // The next free tick of each voice, counted from the start of the pickup.
    std::vector<int64_t> cursors_;
    std::vector<State> states_;
    int64_t firstTick_ = 0;
};

// Most significant byte first, as MIDI files store their numbers.
void PutU32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xff));
}

// Seven bits to a byte, high group first, with the top bit set on all but the last byte: 960
// becomes 87 40. The groups are gathered from the low end and written out backwards; ten bytes are
// enough for 64 bits.
void PutVarLen(std::string& s, uint64_t v) {
    char buf[10];
    int n = 0;
    buf[n++] = char(v & 0x7f);
    while (v >>= 7) buf[n++] = char(0x80 | (v & 0x7f));
    while (n) s.push_back(buf[--n]);
}

}  // namespace

// Rounded to whole microseconds: tempo 112 gives 535714.
int64_t Score::MicrosPerBeat() const { return int64_t(std::llround(60e6 / tempo)); }

double Score::SecondsAt(int64_t tick) const {
    return kLeadSeconds + double(tick) * double(MicrosPerBeat()) / kTicksPerBeat / 1e6;
}

std::vector<double> Score::Onsets() const {
    std::vector<double> out;
    // No tick is negative, so -1 lets the first note count. Comparing with the previous start
    // alone is enough because the notes are sorted by start.
    int64_t last = -1;
    for (const auto& n : notes) {
        if (n.startTick == last) continue;
        last = n.startTick;
        out.push_back(SecondsAt(n.startTick));
    }
    return out;
}

double Score::LengthSeconds() const {
    int64_t end = 0;
    // The note that starts last need not end last, so all ends are compared.
    for (const auto& n : notes) end = std::max(end, n.endTick);
    return SecondsAt(end) + tail;
}

std::optional<Score> Parse(const std::string& text, std::vector<std::string>* errors) {
    std::vector<std::string> local;
    // Read needs a real list to see that something failed, even when the caller does not want the
    // messages.
    Reader reader(errors ? errors : &local);
    return reader.Read(text);
}

std::optional<Score> ParseFile(const std::string& path, std::vector<std::string>* errors) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (errors) errors->push_back("cannot read " + path);
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str(), errors);
}

std::string ToMidi(const Score& score) {
    struct Event {
        int64_t tick;
        int order;   // at one tick: set-up, then note ends, then note starts
        std::string bytes;
    };
    std::vector<Event> events;
    const int64_t lead = kTicksPerBeat;   // one beat at a tempo that makes it kLeadSeconds long
    auto tempoEvent = [](int64_t tick, int64_t micros) {
        std::string b = "\xff\x51\x03";
        // The tempo is stored in three bytes; the slowest allowed, 40 beats per minute, is 1500000
        // microseconds and fits.
        b.push_back(char((micros >> 16) & 0xff));
        b.push_back(char((micros >> 8) & 0xff));
        b.push_back(char(micros & 0xff));
        return Event{tick, 0, b};
    };
    // 960 ticks at 500000 microseconds per beat last 0.5 s. The song's own tempo takes over at
    // tick 960, just where the first note starts.
    events.push_back(tempoEvent(0, int64_t(std::llround(kLeadSeconds * 1e6))));
    events.push_back(tempoEvent(lead, score.MicrosPerBeat()));
    for (const auto& v : score.voices) {
        uint8_t ch = uint8_t(v.channel);
        // The braces build a string from the listed bytes; with parentheses the two values would
        // mean a count and a fill character.
        events.push_back({0, 0, std::string{char(0xC0 | ch), char(v.program)}});
        events.push_back({0, 0, std::string{char(0xB0 | ch), char(7), char(100)}});    // volume
        events.push_back({0, 0, std::string{char(0xB0 | ch), char(91), char(28)}});    // a little room
        events.push_back({0, 0, std::string{char(0xB0 | ch), char(93), char(0)}});     // no chorus
    }
    int64_t end = 0;
    for (const auto& n : score.notes) {
        uint8_t ch = uint8_t(n.channel);
        events.push_back({lead + n.startTick, 2, std::string{char(0x90 | ch), char(n.pitch), char(n.velocity)}});
        events.push_back({lead + n.endTick, 1, std::string{char(0x80 | ch), char(n.pitch), char(64)}});
        end = std::max(end, n.endTick);
    }
    // Tail seconds turned into ticks at the song's tempo: 2 s at 120 beats per minute are 3840
    // ticks.
    int64_t tail = int64_t(std::llround(score.tail * 1e6 / double(score.MicrosPerBeat()) * kTicksPerBeat));
    // An idle controller at the very end keeps the player going through the ring-out.
    events.push_back({lead + end + tail, 3, std::string{char(0xB0), char(110), char(0)}});
    // Ends must come before starts at one tick: Finish lets a repeated key end just where it is
    // struck again, and a later note-off would silence the new note.
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });

    std::string track;
    int64_t at = 0;
    for (const auto& e : events) {
        // MIDI stores the ticks since the previous event, not absolute time; the sort keeps these
        // differences from going negative.
        PutVarLen(track, uint64_t(e.tick - at));
        at = e.tick;
        track += e.bytes;
    }
    PutVarLen(track, 0);
    // The explicit length keeps the closing zero byte, at which a plain literal would end.
    track += std::string("\xff\x2f\x00", 3);

    std::string out = "MThd";
    PutU32(out, 6);
    out += std::string("\x00\x00\x00\x01", 4);   // format 0, one track
    out.push_back(char(kTicksPerBeat >> 8));
    out.push_back(char(kTicksPerBeat & 0xff));
    out += "MTrk";
    // The chunk length stands before the data, so the track is built in full first.
    PutU32(out, uint32_t(track.size()));
    out += track;
    return out;
}

}  // namespace songscore
