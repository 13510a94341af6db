#!/usr/bin/python3
"""Trains the onset activation: a network of one hidden layer that reads, for each detector frame,
what the analyzer measures of its band groups (their rises over their courses a few frames either
side, how their levels move, their levels) and says how likely a note starts there. The frames come
from `chartcheck --frames DIR` (one {id}.frames file a row), the note starts from the corpus's truth
folders ({id}.onsets).

    /usr/bin/python3 tools/chartcheck/activation.py --frames DIR --truth DIR [--truth DIR]...
        [--fit-seeds EXPR] [--score-seeds EXPR] [--hidden N] [--epochs N] [--seed N]
        [--found DIR] [--write src/platform/OnsetNetWeights.cpp]

EXPR is a Python expression in `seed` (the row's number, p26h -> 26), `family` ("p" or "w") and
`hard` (a hard copy), e.g. "seed // 10 % 2 == 1". Training is seeded: the same frames give the same
weights. Prints the frame-level AUC on the fitted and the scored rows and, with --found (the onsets
the program found, `corpus.py --found`), how well the activation and the flux each tell the notes
the program missed from instants 80 ms or more from any note (AUC, on the scored rows).
"""
import argparse
import glob
import os
import re
import sys

import numpy as np

RISE_OFFSETS = [-8, -4, -2, -1, 0, 1, 2, 4, 8]   # as kRiseOffsets in platform/MusicAnalyzer.cpp


def read_frames(path):
    with open(path, "rb") as f:
        head = f.readline().decode().split()
        n, c = int(head[1]), int(head[3])
        step, latency = float(head[5]), float(head[7])
        a = np.fromfile(f, dtype=np.float32, count=n * c).reshape(n, c)
    return a, step, latency


def inputs(a, idx):
    """The network's inputs at frames `idx`, laid out as ActivationInputs lays them out."""
    g = (a.shape[1] - 2) // 2
    n = len(a)
    rise, level = a[:, :g], a[:, g:2 * g]
    at = lambda k: np.clip(idx + k, 0, n - 1)
    parts = [rise[at(k)] for k in RISE_OFFSETS]
    parts += [level[at(4)] - level[at(-4)], level[at(8)] - level[at(0)], level[at(0)]]
    return np.hstack(parts).astype(np.float32)


def labels(times, onsets):
    """1 where a note starts 5 ms after to 15 ms before the frame, 0 where none is within 50 ms,
    -1 (left out) between."""
    if len(onsets) == 0:
        return np.zeros(len(times))
    j = np.searchsorted(onsets, times)
    d = np.full(len(times), np.inf)   # frame time less the nearest onset's
    for k in (j - 1, j):
        ok = (k >= 0) & (k < len(onsets))
        dk = np.where(ok, times - onsets[np.clip(k, 0, len(onsets) - 1)], np.inf)
        d = np.where(np.abs(dk) < np.abs(d), dk, d)
    y = np.full(len(times), -1.0)
    y[(d >= -0.005) & (d <= 0.015)] = 1
    y[np.abs(d) > 0.05] = 0
    return y


def auc(pos, neg):
    if len(pos) == 0 or len(neg) == 0:
        return float("nan")
    allv = np.concatenate([pos, neg])
    # Ranks, ties sharing their mean rank.
    sv, inverse, counts = np.unique(allv, return_inverse=True, return_counts=True)
    ends = np.cumsum(counts)
    ranks = (ends - (counts - 1) / 2.0)[inverse]
    return (ranks[:len(pos)].sum() - len(pos) * (len(pos) + 1) / 2) / (len(pos) * len(neg))


class Net:
    def __init__(self, d, h, rng):
        self.w1 = rng.normal(0, 1 / np.sqrt(d), (d, h))
        self.b1 = np.zeros(h)
        self.w2 = rng.normal(0, 1 / np.sqrt(h), h)
        self.b2 = 0.0

    def forward(self, x):
        hid = np.tanh(x @ self.w1 + self.b1)
        return hid, 1 / (1 + np.exp(-(hid @ self.w2 + self.b2)))


def train(x, y, hidden, epochs, seed, l2=1e-4, lr=2e-3, batch=1024):
    rng = np.random.default_rng(seed)
    net = Net(x.shape[1], hidden, rng)
    params = ["w1", "b1", "w2", "b2"]
    m = {p: np.zeros_like(np.asarray(getattr(net, p), dtype=float)) for p in params}
    v = {p: np.zeros_like(np.asarray(getattr(net, p), dtype=float)) for p in params}
    t = 0
    for epoch in range(epochs):
        order = rng.permutation(len(x))
        loss = 0.0
        for s in range(0, len(x), batch):
            b = order[s:s + batch]
            xb, yb = x[b].astype(np.float64), y[b]
            hid, p = net.forward(xb)
            p = np.clip(p, 1e-7, 1 - 1e-7)
            loss += -(yb * np.log(p) + (1 - yb) * np.log(1 - p)).sum()
            g = (p - yb) / len(b)
            grads = {"w2": hid.T @ g + l2 * net.w2, "b2": g.sum()}
            dh = np.outer(g, net.w2) * (1 - hid * hid)
            grads["w1"] = xb.T @ dh + l2 * net.w1
            grads["b1"] = dh.sum(0)
            t += 1
            rate = lr * (0.5 if epoch >= epochs * 2 // 3 else 1.0)
            for pname in params:
                m[pname] = 0.9 * m[pname] + 0.1 * grads[pname]
                v[pname] = 0.999 * v[pname] + 0.001 * grads[pname] ** 2
                mh, vh = m[pname] / (1 - 0.9 ** t), v[pname] / (1 - 0.999 ** t)
                setattr(net, pname, getattr(net, pname) - rate * mh / (np.sqrt(vh) + 1e-8))
        print(f"  epoch {epoch + 1}: loss {loss / len(x):.4f}", flush=True)
    return net


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--frames", required=True)
    ap.add_argument("--truth", action="append", required=True)
    ap.add_argument("--fit-seeds", default="True")
    ap.add_argument("--score-seeds", default="False")
    ap.add_argument("--skip", default="", help="rows never read, NAME,NAME (the check slice)")
    ap.add_argument("--hidden", type=int, default=16)
    ap.add_argument("--epochs", type=int, default=6)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--negatives", type=float, default=2.0, help="negative frames sampled per positive one")
    ap.add_argument("--found", default="")
    ap.add_argument("--write", default="")
    args = ap.parse_args()
    skip = set(filter(None, args.skip.split(",")))

    truth = {}
    for d in args.truth:
        for p in glob.glob(os.path.join(d, "*.onsets")):
            truth.setdefault(os.path.basename(p)[:-7], p)
    rows = []
    for p in sorted(glob.glob(os.path.join(args.frames, "*.frames"))):
        name = os.path.basename(p)[:-7]
        m = re.match(r"([pw])(\d+)(h?)$", name)
        if not m or name in skip or name not in truth:
            continue
        rows.append((name, m.group(1), int(m.group(2)), m.group(3) == "h", p))

    def pick(expr):
        return [r for r in rows if eval(expr, {}, {"seed": r[2], "family": r[1], "hard": r[3]})]

    fit_rows, score_rows = pick(args.fit_seeds), pick(args.score_seeds)
    rng = np.random.default_rng(args.seed)

    def sample(rowset, negatives):
        xs, ys = [], []
        for name, *_rest, path in rowset:
            a, step, latency = read_frames(path)
            times = np.arange(len(a)) * step - latency
            on = np.loadtxt(truth[name], ndmin=1)
            y = labels(times, np.sort(on))
            pos = np.flatnonzero(y == 1)
            neg = np.flatnonzero(y == 0)
            if negatives > 0:
                neg = rng.choice(neg, size=min(len(neg), int(negatives * len(pos)) + 1), replace=False)
            idx = np.concatenate([pos, neg])
            xs.append(inputs(a, idx))
            ys.append(y[idx])
        return np.vstack(xs), np.concatenate(ys)

    print(f"fitting on {len(fit_rows)} rows, scoring {len(score_rows)}", flush=True)
    x, y = sample(fit_rows, args.negatives)
    mu, sd = x.mean(0), x.std(0)
    sd[sd < 1e-6] = 1
    z = ((x - mu) / sd).astype(np.float32)
    del x
    print(f"{len(y)} frames, {int(y.sum())} at a note start, {z.shape[1]} inputs", flush=True)
    net = train(z, y, args.hidden, args.epochs, args.seed)
    # The inputs' scaling folded into the first layer.
    w1 = net.w1 / sd[:, None]
    b1 = net.b1 - (mu / sd) @ net.w1

    def activation(a, idx=None):
        idx = np.arange(len(a)) if idx is None else idx
        hid = np.tanh(inputs(a, idx).astype(np.float64) @ w1 + b1)
        return 1 / (1 + np.exp(-(hid @ net.w2 + net.b2)))

    _, p = net.forward(z)
    print(f"frame AUC, fitted rows: {auc(p[y == 1], p[y == 0]):.4f}")
    if score_rows:
        xs, ys = sample(score_rows, args.negatives)
        hid = np.tanh(xs.astype(np.float64) @ w1 + b1)
        ps = 1 / (1 + np.exp(-(hid @ net.w2 + net.b2)))
        print(f"frame AUC, scored rows: {auc(ps[ys == 1], ps[ys == 0]):.4f}")
    if args.found and score_rows:
        # The notes the program missed, against instants away from any note: the activation's
        # largest value within 25 ms, and the flux's rise there over the 100 ms before, over its
        # local level (as the picker reads it).
        per = []
        allm, allr, fm, fr = [], [], [], []
        for name, *_rest, path in score_rows:
            fp = os.path.join(args.found, name + ".onsets")
            if not os.path.exists(fp):
                continue
            a, step, latency = read_frames(path)
            fps = 1 / step
            on = np.sort(np.loadtxt(truth[name], ndmin=1))
            found = np.sort(np.loadtxt(fp, ndmin=1)) if os.path.getsize(fp) else np.array([])
            missed = [t for t in on if len(found) == 0 or np.min(np.abs(found - t)) > 0.05]
            act = activation(a)
            odf = a[:, -2].astype(np.float64)
            n = len(odf)
            pre = np.concatenate([[0], np.cumsum(odf)])
            avg = np.array([(pre[t] - pre[max(0, t - 20)]) / max(1, t - max(0, t - 20)) for t in range(n)])
            song = odf.mean()
            w = int(2 * fps)
            lo, hi = np.clip(np.arange(n) - w, 0, n), np.clip(np.arange(n) + w, 0, n)
            level = np.maximum((pre[hi] - pre[lo]) / np.maximum(1, hi - lo), song)
            rel = (odf - avg) / level

            def peak(v, t):
                c = int(round((t + latency) * fps))
                k = int(round(0.025 * fps))
                return v[max(0, c - k):min(n, c + k + 1)].max()

            times = np.arange(n) * step - latency
            away = times[(np.min(np.abs(times[:, None] - on[None, :]), axis=1) >= 0.08)
                         & (times > on[0]) & (times < on[-1])] if len(on) else times
            rs = np.random.default_rng(args.seed).choice(away, size=min(len(away), 1500), replace=False)
            ma, ra = [peak(act, t) for t in missed], [peak(act, t) for t in rs]
            mf, rf = [peak(rel, t) for t in missed], [peak(rel, t) for t in rs]
            allm += ma; allr += ra; fm += mf; fr += rf
            if missed:
                per.append((name, len(missed), auc(np.array(ma), np.array(ra)), auc(np.array(mf), np.array(rf))))
        for name, k, aa, af in per:
            if k >= 5:
                print(f"  {name}: {k} missed, AUC activation {aa:.3f}, flux {af:.3f}")
        print(f"missed against away, scored rows: AUC activation {auc(np.array(allm), np.array(allr)):.4f}, "
              f"flux {auc(np.array(fm), np.array(fr)):.4f} ({len(allm)} missed notes)")
    if args.write:
        def floats(v):
            return ",".join(f"{x:.6g}f" for x in np.asarray(v).ravel())
        text = f"""// Written by tools/chartcheck/activation.py; not edited by hand.
// Fitted on {len(fit_rows)} corpus rows ({"all those read" if args.fit_seeds == "True" else args.fit_seeds}), {args.hidden} hidden units, seed {args.seed}.
#include "platform/OnsetNet.h"

namespace platform {{

const OnsetNet& TrainedOnsetNet() {{
    static const OnsetNet net{{
        {w1.shape[0]}, {w1.shape[1]},
        {{{floats(w1.T)}}},
        {{{floats(b1)}}},
        {{{floats(net.w2)}}},
        {net.b2:.6g}f}};
    return net;
}}

}}  // namespace platform
"""
        with open(args.write, "w") as f:
            f.write(text)
        print(f"wrote {args.write}")


if __name__ == "__main__":
    sys.exit(main())
