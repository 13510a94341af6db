#!/usr/bin/python3
"""The chart tool's evaluation corpus: seeded pieces the tool and its tuning never saw, rendered
as our songs are (score -> MIDI -> FluidSynth -> LAME), each also as a hard copy (room reverb and
pink noise 10 to 20 dB under the music), then measured with chartcheck and scored with mir_eval.

    /usr/bin/python3 tools/chartcheck/corpus.py [--build DIR] [--work DIR] [--found DIR] [--first N]
                                                [--pieces N] [--only NAME,NAME] [--jobs N]
                                                [--family pieces|walking] [--plain]
                                                [--chartcheck "OPTIONS"]

--first picks where the seeds start: pieces 0-29 are the ones the detector was tuned on, 30 and
on are held out (the same tempo range, other notes, meters and instruments' parts). --found is
where the measured onsets go (default WORK/found), so that two checks sharing one set of
renderings do not write over each other's results.

Pieces: a lead (piano, mallets, guitars, harp, banjo, e-piano) over a bass, some with a drum
kit, in 3/4 and 4/4, straight and swung, 60 to 200 BPM. The bass of these (`--family pieces`,
names p00..) plays the first and third beat of a bar (the first in 3/4). `--family walking`
(names w00.., seeds of their own, the same leads, kit and swing) has a bass on every beat: a
walking bass (legato, a new scale step on each beat), a march (detached, root and fifth in turn)
or an oom-pah (the bass on the first and third beat, a chord on the others), half of its tempos
under 100 BPM, where twice the beat is still a tempo. Adding the family left every p piece's
score as it was. --plain drops the lead's accent on each bar's first note (either family; give
it a --work folder of its own, the names are the same). Every rendering is cached in the work
folder under a name that carries the hash of its score, so a second run renders nothing.
Prints a Markdown table (onset F, precision and recall at +-50 ms, tempo) and the summary.
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import subprocess
import sys
import tempfile

LEADS = [(0, "piano"), (12, "marimba"), (11, "vibraphone"), (13, "xylophone"), (24, "nylon guitar"),
         (25, "steel guitar"), (46, "harp"), (105, "banjo"), (4, "e-piano"), (8, "celesta")]
BASSES = [32, 33, 0]
SCALE = [0, 2, 4, 5, 7, 9, 11]
NAMES = ["c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"]
STRESS = True   # the lead accents each bar's first note (--plain: no accents at all)


def note(midi):
    return f"{NAMES[midi % 12]}{midi // 12 - 1}"


def frac(x):
    from fractions import Fraction
    f = Fraction(x).limit_denominator(12)
    return f"{f.numerator}/{f.denominator}" if f.denominator != 1 else str(f.numerator)


def lead_bar(rng, meter, swing, subdivisions, root, degree):
    """One bar of the lead: quarters, halves or quarters of beats (thirds when swung), a rest now
    and then, the bar's first note accented. Returns its tokens and the scale degree it ends on."""
    cells = []
    for b in range(meter):
        if swing:
            choices = [[1], [2 / 3, 1 / 3]] + ([[1 / 3, 1 / 3, 1 / 3]] if 3 in subdivisions else [])
        else:
            choices = [[1], [1 / 2, 1 / 2]] + ([[1 / 4] * 4, [3 / 4, 1 / 4], [1 / 2, 1 / 4, 1 / 4]] if 4 in subdivisions else [])
            if 2 not in subdivisions:
                choices = [[1]]
        cell = rng.choice(choices)
        if rng.random() < 0.12 and b > 0:
            cell = ["r"]
        cells.append(cell)
    tokens = []
    for b, cell in enumerate(cells):
        if cell == ["r"]:
            tokens.append("r:1")
            continue
        for k, length in enumerate(cell):
            degree = max(0, min(14, degree + rng.choice([-2, -1, -1, 0, 1, 1, 2])))
            midi = root + 12 * (degree // 7) + SCALE[degree % 7] - 12
            accent = ">" if STRESS and b == 0 and k == 0 else ""
            tokens.append(f"{accent}{note(midi)}:{frac(length)}")
    return tokens, degree


def kit_bar(meter, swing, subdivisions):
    """One bar of the kit: kick on the first (and third) beat, snare between, hi-hats on the off-beats."""
    hits = []
    for b in range(meter):
        first = "c2" if b == 0 or (meter == 4 and b == 2) else ("d2" if b % 2 == 1 else "f#2")
        if 2 in subdivisions or (swing and 3 in subdivisions):
            off = "f#2"
            hits.append(f"{first}:{frac(2 / 3 if swing else 1 / 2)} {off}:{frac(1 / 3 if swing else 1 / 2)}")
        else:
            hits.append(f"{first}:1")
    return " ".join(hits) + " |"


def end_voices(lines, meter, root, lead, bass, kit, chords=None):
    """Ends the voices with the last bar (one long note, so the piece ends as songs do; a rest for
    the chords) and adds them to the score's lines. `lead`, `bass`, `chords`: (voice line, bars);
    an empty kit is none."""
    (lead_voice, melody), (bass_voice, low) = lead, bass
    melody.append(f"{note(root)}:{meter} |")
    low.append(f"{note(root - 24)}:{meter} |")
    if kit:
        kit.append(f"c2:{meter} |")
    lines += [lead_voice] + melody + [bass_voice] + low
    if chords:
        lines += [chords[0]] + chords[1] + [f"r:{meter} |"]
    if kit:
        lines += ["voice kit vel 64 kit 1"] + kit


def piece(index):
    """The score text of piece `index`, and a short description."""
    rng = random.Random(1000 + index)
    tempo = [60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 126, 132, 138, 144,
             150, 156, 162, 168, 174, 180, 186, 192, 196, 200][index % 30]
    tempo += rng.choice([0, 1, -1, 2])
    tempo = max(60, min(200, tempo))
    meter = rng.choice([3, 4, 4])
    swing = rng.random() < 0.35
    drums = rng.random() < 0.45
    program, lead = LEADS[index % len(LEADS)]
    bass = rng.choice(BASSES)
    beat = 60.0 / tempo
    # The finest step a player can tell apart (and the score allows: 90 ms between notes).
    subdivisions = [s for s in ([1, 2, 3] if swing else [1, 2, 4]) if beat / s >= 0.1]
    bars = max(12, int(48 / (beat * meter)))
    root = 60 + rng.choice([0, 2, 5, 7, -3])
    lines = [f"# corpus piece {index}: {lead}, {tempo} bpm, {meter}/4" + (", swung" if swing else "") +
             (", drums" if drums else ""), f"tempo {tempo}", f"meter {meter}", "tail 2"]
    melody, low, kit = [], [], []
    degree = 7
    for bar in range(bars):
        tokens, degree = lead_bar(rng, meter, swing, subdivisions, root, degree)
        melody.append(" ".join(tokens) + " |")
        bass_note = note(root - 24 + rng.choice([0, 5, 7, 0]))
        if meter == 3:
            low.append(f"{bass_note}:1 r:2 |")
        else:
            low.append(f"{bass_note}:1 r:1 {bass_note}:1 r:1 |")
        if drums:
            kit.append(kit_bar(meter, swing, subdivisions))
    end_voices(lines, meter, root, (f"voice lead vel 96 program {program}", melody),
               (f"voice bass vel 70 program {bass}", low), kit)
    desc = f"{lead}, {meter}/4" + (", swing" if swing else "") + (", drums" if drums else "")
    return "\n".join(lines) + "\n", desc, tempo


BASS_KINDS = ["walking", "march", "oom-pah"]
CHORDS = [(0, "piano"), (24, "nylon guitar"), (4, "e-piano"), (21, "accordion")]


def walking_piece(index):
    """Piece `index` of the walking family: the bass on every beat, or on the first and third
    with a chord between. `walking`: legato quarters stepping through the scale, a new pitch on
    every beat; `march`: detached quarters, root and fifth in turn; `oom-pah`: the bass on the
    bar's first (and third) beat, a chord on the others. Leads, kit and swing as in `piece`."""
    rng = random.Random(5000 + index)
    # Half the tempos lie where twice the beat is still a tempo (up to 100), where a bass on
    # every beat can pass for one on half bars.
    tempo = [60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 83, 86, 89, 92, 95, 98, 101,
             106, 112, 120, 128, 136, 144, 152, 160, 170, 180, 190, 200][index % 30]
    tempo = max(60, min(200, tempo + rng.choice([0, 1, -1, 2])))
    meter = rng.choice([3, 4, 4])
    swing = rng.random() < 0.35
    drums = rng.random() < 0.45
    kind = BASS_KINDS[(index // 2) % 3] if index % 2 == 0 else rng.choice(BASS_KINDS)
    program, lead = LEADS[(index * 3) % len(LEADS)]
    bass = rng.choice(BASSES)
    chord_program, _ = rng.choice(CHORDS)
    beat = 60.0 / tempo
    subdivisions = [s for s in ([1, 2, 3] if swing else [1, 2, 4]) if beat / s >= 0.1]
    bars = max(12, int(48 / (beat * meter)))
    root = 60 + rng.choice([0, 2, 5, 7, -3])
    lines = [f"# walking piece {index}: {lead}, {kind} bass, {tempo} bpm, {meter}/4" +
             (", swung" if swing else "") + (", drums" if drums else ""),
             f"tempo {tempo}", f"meter {meter}", "tail 2"]
    melody, low, chords, kit = [], [], [], []
    degree, step = 7, 0
    for bar in range(bars):
        tokens, degree = lead_bar(rng, meter, swing, subdivisions, root, degree)
        melody.append(" ".join(tokens) + " |")
        # The bar's chord: on the scale's first, fourth, fifth or sixth degree.
        base = rng.choice([0, 3, 4, 5, 0])
        triad = [root - 12 + 12 * ((base + k) // 7) + SCALE[(base + k) % 7] for k in (0, 2, 4)]
        chord = "+".join(note(m) for m in triad)
        bass_root = root - 24 + SCALE[base]
        if kind == "walking":
            notes = []
            for b in range(meter):
                # Chord tones on the bar's first beat, steps of the scale between.
                step = base if b == 0 else step + rng.choice([-2, -1, 1, 1, 2])
                step = max(-3, min(9, step))
                notes.append(root - 24 + 12 * (step // 7) + SCALE[step % 7])
            low.append(" ".join(f"{note(m)}:1" for m in notes) + " |")
            chords.append(f"r:{meter} |")
        elif kind == "march":
            low.append(" ".join(f"'{note(bass_root + (7 if b % 2 else 0))}:1" for b in range(meter)) + " |")
            chords.append(f"r:{meter} |")
        else:
            ons = [0, 2] if meter == 4 else [0]
            low.append(" ".join(f"'{note(bass_root + (7 if b == 2 else 0))}:1" if b in ons else "r:1"
                                for b in range(meter)) + " |")
            chords.append(" ".join("r:1" if b in ons else f"'{chord}:1" for b in range(meter)) + " |")
        if drums:
            kit.append(kit_bar(meter, swing, subdivisions))
    end_voices(lines, meter, root, (f"voice lead vel 96 program {program}", melody),
               (f"voice bass vel 80 program {bass}", low), kit,
               (f"voice chord vel 56 program {chord_program}", chords) if kind == "oom-pah" else None)
    desc = f"{lead}, {kind}, {meter}/4" + (", swing" if swing else "") + (", drums" if drums else "")
    return "\n".join(lines) + "\n", desc, tempo


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw).stdout


def hard_copy(mp3, out, snr):
    """The piece in a room, with pink noise `snr` dB under the music, as an MP3."""
    with tempfile.TemporaryDirectory() as tmp:
        clean, wet, noise, mix = (os.path.join(tmp, n) for n in ("c.wav", "w.wav", "n.wav", "m.wav"))
        decoded = os.path.join(tmp, "d.wav")
        run(["lame", "--quiet", "--decode", mp3, decoded])
        run(["sox", "-q", decoded, "-r", "44100", "-c", "1", clean])
        stat = subprocess.run(["sox", clean, "-n", "stat"], capture_output=True, text=True).stderr
        rms = float(stat.split("RMS     amplitude:")[1].split()[0])
        length = subprocess.run(["soxi", "-D", clean], capture_output=True, text=True).stdout.strip()
        run(["sox", "-q", "-R", clean, wet, "reverb", "50", "50", "80", "100", "20", "0"])
        vol = rms * 10 ** (-snr / 20) / 0.22
        run(["sox", "-q", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", noise, "synth", length,
             "pinknoise", "vol", f"{vol:.6f}"])
        run(["sox", "-q", "-R", "-m", wet, noise, "-b", "16", mix])
        run(["lame", "--quiet", "-b", "160", mix, out + ".tmp"])
        os.replace(out + ".tmp", out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    ap.add_argument("--work", default=None)
    ap.add_argument("--found", default=None)
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("--pieces", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--only", default="")
    ap.add_argument("--family", choices=["pieces", "walking"], default="pieces",
                    help="pieces: p00.. (bass on the half bars); walking: w00.. (bass on every beat)")
    ap.add_argument("--plain", action="store_true",
                    help="no accent on the bar's first note (render into a work folder of its own)")
    ap.add_argument("--chartcheck", default="", help="more chartcheck options, as one string")
    args = ap.parse_args()
    global STRESS
    STRESS = not args.plain
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "corpus"))
    audio, truth = (os.path.join(work, d) for d in ("audio", "truth"))
    found = os.path.abspath(args.found or os.path.join(work, "found"))
    for d in (audio, truth, found):
        os.makedirs(d, exist_ok=True)
    songscore = os.path.join(build, "songscore")
    render = os.path.join(here, "..", "songscore", "render.sh")
    only = set(filter(None, args.only.split(",")))
    meta = {}
    todo = []
    for i in range(args.first, args.first + args.pieces):
        text, desc, tempo = (walking_piece if args.family == "walking" else piece)(i)
        tag = hashlib.sha1(text.encode()).hexdigest()[:8]
        name = f"{args.family[0]}{i:02d}"
        if only and name not in only:
            continue
        snr = 10 + (i * 7) % 11   # 10 to 20 dB
        mp3 = os.path.join(audio, f"{name}.mp3")
        stamp = os.path.join(work, f"{name}.tag")
        if not (os.path.exists(stamp) and open(stamp).read() == tag and os.path.exists(mp3)):
            todo.append((i, name, text, tag, snr))
        meta[name] = (desc, tempo, "clean")
        meta[name + "h"] = (desc, tempo, f"hard {snr} dB")

    def make(job):
        i, name, text, tag, snr = job
        score = os.path.join(work, f"{name}-{tag}.song")
        mp3 = os.path.join(audio, f"{name}.mp3")
        with open(score, "w") as f:
            f.write(text)
        run(["bash", render, songscore, "fluidsynth", "lame", "/usr/share/sounds/sf2/TimGM6mb.sf2", score, mp3])
        hard_copy(mp3, os.path.join(audio, f"{name}h.mp3"), snr)
        for n in (name, name + "h"):
            with open(os.path.join(truth, n + ".onsets"), "w") as f:
                f.write(run([songscore, "onsets", score]))
            with open(os.path.join(truth, n + ".tempo"), "w") as f:
                f.write(run([songscore, "tempo", score]))
        with open(os.path.join(work, f"{name}.tag"), "w") as f:
            f.write(tag)

    with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
        list(pool.map(make, todo))
    names = sorted(meta)
    out = run([os.path.join(build, "chartcheck"), "--audio", audio, "--truth", truth, "--dump", found,
               "--no-targets"] + args.chartcheck.split() + sum((["--only", n] for n in names), []))
    speeds = {}
    for line in out.splitlines():
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) > 12 and cells[0] in meta:
            speeds[cells[0]] = cells[12]
    import numpy as np
    import mir_eval

    def numbers(path):
        with open(path) as f:
            return np.array([float(x) for x in f.read().split()])

    print("| piece | kind | audio | F | precision | recall | true bpm | found bpm | tempo | speed |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    fs, within1, acc1, acc2, pscores = [], 0, 0, 0, []
    for n in names:
        ref = numbers(os.path.join(truth, n + ".onsets"))
        est = numbers(os.path.join(found, n + ".onsets"))
        f, p, r = mir_eval.onset.f_measure(ref, est, window=0.05)
        true_bpm = numbers(os.path.join(truth, n + ".tempo"))[0]
        bpm = numbers(os.path.join(found, n + ".tempo"))[0]
        err = bpm / true_bpm - 1
        ok1 = abs(err) <= 0.01
        a1 = abs(err) <= 0.04
        a2 = any(abs(bpm * k / true_bpm - 1) <= 0.04 for k in (1, 2, 0.5, 3, 1 / 3))
        # P-score with the notated beat as the reference (its half as the second, weight 1).
        ps = mir_eval.tempo.detection(np.array([true_bpm / 2, true_bpm]), 0.0, np.array([bpm / 2, bpm]), tol=0.08)[0] \
            if bpm > 0 else 0.0
        fs.append(f)
        within1 += ok1
        acc1 += a1
        acc2 += a2
        pscores.append(ps)
        desc, _, kind = meta[n]
        verdict = "ok" if ok1 else ("octave" if a2 else "wrong")
        print(f"| {n} | {desc} | {kind} | {f:.3f} | {p:.3f} | {r:.3f} | {true_bpm:.1f} | {bpm:.1f} | "
              f"{err * 100:+.1f} % {verdict} | {speeds.get(n, '-')} |")
    count = len(names)
    print(f"\n{count} pieces: onset F min {min(fs):.3f}, mean {sum(fs) / count:.3f}, "
          f"F >= 0.95 on {sum(f >= 0.95 for f in fs)}; tempo within 1 % on {within1}, "
          f"accuracy 1 (4 %) {acc1 / count:.2f}, accuracy 2 (octaves allowed) {acc2 / count:.2f}, "
          f"P-score {sum(pscores) / count:.2f}")


if __name__ == "__main__":
    sys.exit(main())
