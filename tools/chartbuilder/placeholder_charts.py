#!/usr/bin/env python3
"""Writes simple hand-shaped charts, content/charts/{id}.csv, for every song of the song table
that has none yet, in the chart tool's layout (id,time,type,posx,other,bpm).

They stand in until the charts made from the real recordings arrive: notes on the beat or the
half beat by difficulty, never twice running in one lane, some long tiles, a few double notes,
and a tap as the last note (a run ends when the last-built tile is done).

    tools/chartbuilder/placeholder_charts.py [--force]
"""
import csv
import os
import random
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SONGS = os.path.join(ROOT, "content", "tables", "song.csv")
CHARTS = os.path.join(ROOT, "content", "charts")

LANES = [-2, -1, 1, 2]
PARTNER = {-2: 1, 1: -2, -1: 2, 2: -1}

# Tempo (beats per minute) and length (seconds) per song; the pieces' usual tempi.
TEMPO = {1045: 120, 1001: 100, 1002: 126, 1003: 90, 1004: 132, 1005: 112, 1006: 72,
         1007: 138, 1008: 116, 1009: 80, 1010: 150, 1011: 96, 1012: 124, 1013: 84}
SECONDS = {"easy": 60, "normal": 75, "hard": 90}
# (chance of a half-beat step, of a long tile, of a double tap, of a double long tile)
STYLE = {"easy": (0.0, 0.12, 0.04, 0.0), "normal": (0.25, 0.14, 0.07, 0.03), "hard": (0.45, 0.12, 0.1, 0.05)}


def number(v):
    """A float the way the chart tool prints one: shortest form, no trailing zeros."""
    v = round(v, 4)
    return str(int(v)) if v == int(v) else repr(v)


def make_chart(song_id, level):
    rng = random.Random(song_id)
    bpm = TEMPO.get(song_id, 110)
    period = 60.0 / bpm
    half, long_p, double_p, dlong_p = STYLE.get(level, STYLE["hard"])
    end = SECONDS.get(level, 90)
    rows = []
    lane = -1
    busy = {lane}
    t = 2 * period   # a short breath before the first note

    def pick():
        choices = [x for x in LANES if x not in busy]
        return rng.choice(choices)

    def add(time, kind, pos):
        rows.append((len(rows) + 1, time, kind, pos))

    add(t, 11, lane)
    while True:
        step = period / 2 if rng.random() < half else period
        t += step
        if t > end:
            break
        r = rng.random()
        lane = pick()
        if r < long_p and t + 3 * period < end:
            hold = period * rng.choice([2, 2, 3])
            add(t, 31, lane)
            add(t + hold, 32, lane)
            t += hold
            busy = {lane}
        elif r < long_p + dlong_p and t + 3 * period < end:
            hold = period * 2
            add(t, 33, lane)
            add(t + hold, 34, lane)
            t += hold
            busy = {lane, PARTNER[lane]}
        elif r < long_p + dlong_p + double_p:
            add(t, 21, lane)
            busy = {lane, PARTNER[lane]}
        else:
            add(t, 11, lane)
            busy = {lane}
    lane = pick()
    add(t + period, 11, lane)   # the closing tap
    return period, rows


def main():
    force = "--force" in sys.argv[1:]
    os.makedirs(CHARTS, exist_ok=True)
    with open(SONGS, encoding="utf-8", newline="") as f:
        songs = [(int(r["id"]), r["level"]) for r in csv.DictReader(f)]
    for song_id, level in songs:
        path = os.path.join(CHARTS, f"{song_id}.csv")
        if os.path.exists(path) and not force:
            continue
        period, rows = make_chart(song_id, level)
        with open(path, "w", encoding="utf-8", newline="") as out:
            out.write("id,time,type,posx,other,bpm\n")
            for rid, time, kind, pos in rows:
                out.write(f"{rid},{number(time)},{kind},{pos},0,{period:.3f}\n")
        print(f"{path}: {len(rows)} records")


if __name__ == "__main__":
    main()
