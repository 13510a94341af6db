#!/usr/bin/python3
"""Fits the grid pass's learned admission: a logistic score over what the analyzer measures of
each candidate, from the candidates chartcheck weighed (`--candidates DIR`, one {id}.cands file
a row: the features, whether a true onset the first pass missed lies within 50 ms, whether the
chain of bars admitted it).

    /usr/bin/python3 tools/chartcheck/admission.py DIR... [--fit-seeds EXPR] [--score-seeds EXPR]
                                                   [--bar P] [--l2 X] [--skip ROW,ROW] [--drop FEATURE,..]
                                                   [--over b,w1,.. --only FEATURE,..]

EXPR is a Python expression in `seed` (the row's number, p26h -> 26) and `family` ("p" or "w"),
e.g. "seed % 20 < 10". Prints the weights (bias first, as AnalyzerSettings wants them and as
chartcheck --admission-weights takes them) and, on the scored rows, the notes and false ones
the chain and the score would admit.
"""
import argparse
import glob
import os
import re
import sys

import numpy as np


def load(dirs, skip):
    names, rows = None, []
    for d in dirs:
        for path in sorted(glob.glob(os.path.join(d, "*.cands"))):
            row = os.path.basename(path)[:-6]
            m = re.match(r"([pw])(\d+)", row)
            if not m or row in skip:
                continue
            with open(path) as f:
                header = f.readline().split()
                data = [list(map(float, line.split())) for line in f if line.strip()]
            if names is None:
                names = header
            if not data:
                continue
            a = np.array(data)
            rows.append((row, m.group(1), int(m.group(2)), a))
    return names, rows


def fit(x, y, l2, iters=60):
    """Logistic regression by Newton's method on standardised features; weights in raw units."""
    mu, sd = x.mean(0), x.std(0)
    sd[sd < 1e-9] = 1
    z = np.hstack([np.ones((len(x), 1)), (x - mu) / sd])
    w = np.zeros(z.shape[1])
    reg = np.full(z.shape[1], l2)
    reg[0] = 0
    for _ in range(iters):
        p = 1 / (1 + np.exp(-z @ w))
        g = z.T @ (p - y) + reg * w
        h = (z * (p * (1 - p))[:, None]).T @ z + np.diag(reg + 1e-9)
        step = np.linalg.solve(h, g)
        w -= step
        if np.abs(step).max() < 1e-8:
            break
    raw = w[1:] / sd
    return np.concatenate([[w[0] - (raw * mu).sum()], raw])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dirs", nargs="+")
    ap.add_argument("--fit-seeds", default="True")
    ap.add_argument("--score-seeds", default="False")
    ap.add_argument("--bar", type=float, default=0.5)
    ap.add_argument("--l2", type=float, default=1.0)
    ap.add_argument("--skip", default="")
    ap.add_argument("--drop", default="", help="features to leave out (weight 0), NAME,NAME")
    ap.add_argument("--over", default="", help="weights b,w1,.. to keep: fit only a scale of their score, a bias "
                    "and the --only features' weights on top")
    ap.add_argument("--only", default="", help="with --over: the features fitted on top, NAME,NAME")
    args = ap.parse_args()
    names, rows = load(args.dirs, set(filter(None, args.skip.split(","))))
    if not rows:
        sys.exit("no candidates found")
    nf = names.index("note")

    def pick(expr):
        sel = [r for r in rows if eval(expr, {}, {"seed": r[2], "family": r[1]})]
        return sel

    train = pick(args.fit_seeds)
    a = np.vstack([r[3] for r in train])
    if args.over:
        # A feature added to a score that stands: the score's own logit is one input, so the
        # weights fitted before keep their balance and only the new features' share is learned.
        base = np.array([float(v) for v in args.over.split(",")])
        if len(base) != nf + 1:
            sys.exit(f"--over needs {nf + 1} weights")
        extra = [names.index(n) for n in filter(None, args.only.split(","))]
        y = a[:, nf]
        fitted = fit(np.column_stack([base[0] + a[:, :nf] @ base[1:], a[:, extra]]), y, args.l2)
        w = fitted[1] * base
        w[0] += fitted[0]
        for k, i in enumerate(extra):
            w[i + 1] += fitted[2 + k]
    else:
        keep = [i for i in range(nf) if names[i] not in set(args.drop.split(","))]
        x, y = a[:, keep], a[:, nf]
        fitted = fit(x, y, args.l2)
        w = np.zeros(nf + 1)
        w[0] = fitted[0]
        w[[k + 1 for k in keep]] = fitted[1:]
    print(f"fitted on {len(train)} rows, {len(y)} candidates, {int(y.sum())} notes")
    print("weights: " + ",".join(f"{v:.4g}" for v in w))
    for n, v in zip(["bias"] + names[:nf], w):
        print(f"  {n:10s} {v:+.4f}")
    scored = pick(args.score_seeds)
    if not scored:
        return
    tot = {"chain": [0, 0], "score": [0, 0]}
    worse = []
    for row, _, _, a in scored:
        x, y, chain = a[:, :nf], a[:, nf], a[:, nf + 1]
        p = 1 / (1 + np.exp(-(w[0] + x @ w[1:])))
        mine = p >= args.bar
        c = (int((chain * y).sum()), int((chain * (1 - y)).sum()))
        m = (int((mine * y).sum()), int((mine * (1 - y)).sum()))
        tot["chain"][0] += c[0]; tot["chain"][1] += c[1]
        tot["score"][0] += m[0]; tot["score"][1] += m[1]
        if m[0] - m[1] < c[0] - c[1] or m[1] > c[1]:
            worse.append(f"{row}: chain {c[0]}/{c[1]} score {m[0]}/{m[1]} of {int(y.sum())}")
    print(f"scored {len(scored)} rows: notes / false ones admitted: chain {tot['chain'][0]} / {tot['chain'][1]}, "
          f"score {tot['score'][0]} / {tot['score'][1]}, notes there {int(sum(r[3][:, nf].sum() for r in scored))}")
    for line in worse:
        print("  " + line)


if __name__ == "__main__":
    main()
