#!/usr/bin/env bash
# One song from its score to MP3: score -> MIDI -> FluidSynth (float, so nothing clips) ->
# cut and levelled 16-bit PCM -> LAME, all at 48 kHz, the sound device's rate, so the game
# plays a song as decoded, with no rate conversion. Intermediate files live in a temporary folder; the MP3
# appears only when every step succeeded. STALE, when given, is the song's file in the folder it
# no longer belongs to (its inLocal changed), removed once the new one is in place.
#   render.sh SONGSCORE FLUIDSYNTH LAME SOUNDFONT SCORE OUT.mp3 [STALE.mp3]
set -euo pipefail
songscore=$1 fluidsynth=$2 lame=$3 soundfont=$4 score=$5 out=$6 stale=${7:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

length=$("$songscore" length "$score")
"$songscore" midi "$score" "$work/song.mid"
"$fluidsynth" -n -i -q -F "$work/raw.wav" -T wav -O float -r 48000 -g 0.5 \
  -o synth.reverb.active=1 -o synth.chorus.active=0 "$soundfont" "$work/song.mid" >/dev/null
"$songscore" master "$work/raw.wav" "$work/song.wav" "$length"
mkdir -p "$(dirname "$out")"
"$lame" --quiet --noreplaygain -b 160 -q 2 --resample 48 "$work/song.wav" "$work/song.mp3"
mv "$work/song.mp3" "$out"
if [[ -n "$stale" ]]; then rm -f "$stale"; fi
