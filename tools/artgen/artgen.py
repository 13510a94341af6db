#!/usr/bin/env python3
"""Writes the game's pictures as SVG into content/art/: one folder per atlas, and Scenes/ for the
run backgrounds. The output is committed; the build only rasterises it. Run it again after a
change here:

    python3 tools/artgen/artgen.py            # from the repository root

Everything is seeded, so a run without changes rewrites the same bytes. Hand-made pictures (the
Common atlas) are left alone: this script only writes the folders it owns.
"""
import json
import math
import os
import random
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
ART = os.path.join(ROOT, "content", "art")
FONT = "Noto Sans CJK SC"

# The scenes of the scene table, by id: name, tile colours (top, bottom, rim) and the sky.
SCENES = {
    1: dict(key="starry", tile=("#7fb4ff", "#3a4dff", "#d9ecff"), glow="#6fd3ff",
            sky=("#02030c", "#0a1140", "#1b2a78")),
    2: dict(key="sea", tile=("#6ff2de", "#0c8fa8", "#d8fff6"), glow="#3be8c4",
            sky=("#010609", "#032431", "#06506a")),
    3: dict(key="aurora", tile=("#b8ff8a", "#22a86a", "#f0ffe0"), glow="#9cff7a",
            sky=("#020607", "#061a1a", "#0d3a34")),
    4: dict(key="sunset", tile=("#ffc27a", "#ff5a4a", "#fff0dc"), glow="#ff9a5c",
            sky=("#07030c", "#2a0b2e", "#7a2a3a")),
    5: dict(key="sakura", tile=("#ffc2e4", "#e8509c", "#fff0f8"), glow="#ff7fc8",
            sky=("#08030a", "#280c24", "#5a1c48")),
    # Scene 6 tints every tile with a colour of its own: its tile is white and greys only.
    6: dict(key="neon", tile=("#ffffff", "#c8ccd8", "#ffffff"), glow="#ffffff",
            sky=("#030208", "#120a2c", "#2a0f52")),
}


WRITTEN = set()


def write(folder, name, svg):
    path = os.path.join(ART, folder, name + ".svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    WRITTEN.add(path)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == svg:
                return   # unchanged: keep its time, so the build does not redraw it
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg)


def svg(w, h, body, defs="", note=""):
    head = f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
    if note:
        head += f"  <!-- {note} -->\n"
    if defs:
        head += f"  <defs>\n{defs}  </defs>\n"
    return head + body + "</svg>\n"


def lin(id_, stops, x1=0, y1=0, x2=0, y2=1):
    s = "".join(f'      <stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>\n' for o, c, a in stops)
    return f'    <linearGradient id="{id_}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">\n{s}    </linearGradient>\n'


def rad(id_, stops, cx=0.5, cy=0.5, r=0.5, fx=None, fy=None):
    f = f' fx="{fx}" fy="{fy}"' if fx is not None else ""
    s = "".join(f'      <stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>\n' for o, c, a in stops)
    return f'    <radialGradient id="{id_}" cx="{cx}" cy="{cy}" r="{r}"{f}>\n{s}    </radialGradient>\n'


def f1(v):
    return f"{v:.1f}".rstrip("0").rstrip(".")


def star_path(cx, cy, ro, ri, points=5, rot=-90):
    pts = []
    for i in range(points * 2):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180 / points)
        pts.append(f"{f1(cx + r * math.cos(a))},{f1(cy + r * math.sin(a))}")
    return "M " + " L ".join(pts) + " Z"


def rounded_star_path(cx, cy, ro, ri, points=5, rot=-90, round_=0.18):
    """A star with softly rounded tips (quadratic corners)."""
    verts = []
    for i in range(points * 2):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180 / points)
        verts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    n = len(verts)
    d = ""
    for i in range(n):
        p0, p1, p2 = verts[i - 1], verts[i], verts[(i + 1) % n]
        a = (p1[0] + (p0[0] - p1[0]) * round_, p1[1] + (p0[1] - p1[1]) * round_)
        b = (p1[0] + (p2[0] - p1[0]) * round_, p1[1] + (p2[1] - p1[1]) * round_)
        d += ("M " if i == 0 else " L ") + f"{f1(a[0])},{f1(a[1])} Q {f1(p1[0])},{f1(p1[1])} {f1(b[0])},{f1(b[1])}"
    return d + " Z"


def heart_path(cx, top, w, h):
    """A heart w wide and h tall whose notch is at (cx, top + 0.28 h)."""
    x0, x1 = cx - w / 2, cx + w / 2
    y = lambda t: top + t * h
    return (f"M {f1(cx)},{f1(y(1))} "
            f"C {f1(cx - w * 0.12)},{f1(y(0.9))} {f1(x0)},{f1(y(0.66))} {f1(x0)},{f1(y(0.33))} "
            f"C {f1(x0)},{f1(y(0.1))} {f1(cx - w * 0.3)},{f1(y(-0.02))} {f1(cx - w * 0.22)},{f1(y(0.0))} "
            f"C {f1(cx - w * 0.1)},{f1(y(0.0))} {f1(cx)},{f1(y(0.12))} {f1(cx)},{f1(y(0.24))} "
            f"C {f1(cx)},{f1(y(0.12))} {f1(cx + w * 0.1)},{f1(y(0.0))} {f1(cx + w * 0.22)},{f1(y(0.0))} "
            f"C {f1(cx + w * 0.3)},{f1(y(-0.02))} {f1(x1)},{f1(y(0.1))} {f1(x1)},{f1(y(0.33))} "
            f"C {f1(x1)},{f1(y(0.66))} {f1(cx + w * 0.12)},{f1(y(0.9))} {f1(cx)},{f1(y(1))} Z")


def mix(a, b, t):
    ca = [int(a[i:i + 2], 16) for i in (1, 3, 5)]
    cb = [int(b[i:i + 2], 16) for i in (1, 3, 5)]
    return "#" + "".join(f"{round(x + (y - x) * t):02x}" for x, y in zip(ca, cb))


# ---------------------------------------------------------------------------------------------
# Block: the tiles of every scene.

def block_atlas():
    sprites = {}
    for sid, sc in SCENES.items():
        top, bottom, rim = sc["tile"]
        deep = mix(bottom, "#000000", 0.3)
        name = f"Block_00{sid}"
        # The tile: 270 x 480, a rounded slab with a bright rim and a glossy top. Long tiles use
        # the same sprite sliced, so the caps stay round however tall the tile is.
        defs = (lin("body", [(0, top, 1), (0.55, bottom, 1), (1, deep, 1)])
                + lin("gloss", [(0, "#ffffff", 0.75), (1, "#ffffff", 0)])
                + lin("rim", [(0, rim, 1), (0.5, rim, 0.55), (1, rim, 0.9)])
                + lin("foot", [(0, "#000000", 0), (1, "#000000", 0.35)]))
        body = (
            '  <rect x="8" y="6" width="254" height="468" rx="26" fill="url(#body)"/>\n'
            '  <rect x="8" y="380" width="254" height="94" rx="26" fill="url(#foot)"/>\n'
            '  <path d="M 22 30 Q 22 18 40 18 L 230 18 Q 248 18 248 30 L 248 64 Q 135 84 22 64 Z" fill="url(#gloss)"/>\n'
            '  <rect x="10.5" y="8.5" width="249" height="463" rx="24" fill="none" stroke="url(#rim)" stroke-width="5"/>\n'
            '  <rect x="16" y="14" width="238" height="452" rx="20" fill="none" stroke="#ffffff" stroke-opacity="0.18" stroke-width="2"/>\n')
        write("Block", name + "a", svg(270, 480, body, defs, "A tap tile of the scene; sliced for long tiles."))
        sprites[name + "a"] = {"border": [40, 96, 40, 80]}

        # The track line up the middle of a long tile.
        defs = lin("l", [(0, rim, 0), (0.5, rim, 0.95), (1, rim, 0)], x2=1, y2=0)
        body = ('  <rect x="0" y="0" width="36" height="96" rx="18" fill="url(#l)"/>\n'
                '  <rect x="15" y="6" width="6" height="84" rx="3" fill="#ffffff" fill-opacity="0.9"/>\n')
        write("Block", name + "_Line", svg(36, 96, body, defs, "The track line of a long tile."))
        sprites[name + "_Line"] = {"border": [0, 24, 0, 24]}

        # Where the finger starts on a long tile.
        defs = (rad("halo", [(0, rim, 0.9), (0.55, sc["glow"], 0.45), (1, sc["glow"], 0)])
                + rad("core", [(0, "#ffffff", 1), (0.7, rim, 1), (1, top, 1)], fx=0.4, fy=0.35))
        body = ('  <circle cx="60" cy="60" r="60" fill="url(#halo)"/>\n'
                '  <circle cx="60" cy="60" r="30" fill="url(#core)"/>\n'
                '  <circle cx="60" cy="60" r="38" fill="none" stroke="#ffffff" stroke-opacity="0.85" stroke-width="4"/>\n')
        write("Block", name + "_Point", svg(120, 120, body, defs, "The start point of a long tile."))

        # The hold fill that grows up the long tile while it is held; its cap stays round.
        defs = (lin("fill", [(0, "#ffffff", 0.95), (0.25, rim, 0.85), (1, sc["glow"], 0.55)], y1=0, y2=1)
                + lin("edge", [(0, "#ffffff", 0), (0.5, "#ffffff", 0.5), (1, "#ffffff", 0)], x2=1, y2=0)
                + lin("cap", [(0, "#ffffff", 1), (0.4, "#ffffff", 0.7), (1, "#ffffff", 0)]))
        body = ('  <path d="M 10 200 L 10 28 Q 10 4 34 4 L 236 4 Q 260 4 260 28 L 260 200 Z" fill="url(#fill)"/>\n'
                '  <rect x="10" y="4" width="250" height="40" rx="20" fill="url(#cap)"/>\n'
                '  <rect x="40" y="30" width="190" height="170" fill="url(#edge)" fill-opacity="0.5"/>\n')
        write("Block", name + "_Finger", svg(270, 200, body, defs, "The hold indicator of a long tile, sliced."))
        sprites[name + "_Finger"] = {"border": [40, 10, 40, 60]}
    return sprites


# ---------------------------------------------------------------------------------------------
# GamePanel: the HUD, the words of the judgement, stars and hearts, reward icons, particles.

def gold_coin(size, note="A gold coin."):
    s = size
    c = s / 2
    defs = (rad("face", [(0, "#fff6b0", 1), (0.6, "#ffd23a", 1), (1, "#e8960c", 1)], fx=0.38, fy=0.32)
            + lin("rim", [(0, "#fff2a0", 1), (1, "#b86a00", 1)]))
    r = s * 0.46
    body = (f'  <circle cx="{f1(c)}" cy="{f1(c + s * 0.02)}" r="{f1(r)}" fill="#8a4a00" fill-opacity="0.5"/>\n'
            f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(r)}" fill="url(#rim)"/>\n'
            f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(r * 0.82)}" fill="url(#face)"/>\n'
            f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(r * 0.64)}" fill="none" stroke="#c77a00" stroke-opacity="0.55" stroke-width="{f1(s * 0.03)}"/>\n'
            f'  <path d="{star_path(c, c, r * 0.42, r * 0.18)}" fill="#fff3b8"/>\n'
            f'  <path d="{star_path(c, c + s * 0.015, r * 0.42, r * 0.18)}" fill="#c97800" fill-opacity="0.35"/>\n'
            f'  <path d="{star_path(c, c, r * 0.42, r * 0.18)}" fill="#fff7c8"/>\n'
            f'  <ellipse cx="{f1(c - r * 0.3)}" cy="{f1(c - r * 0.45)}" rx="{f1(r * 0.35)}" ry="{f1(r * 0.16)}" fill="#ffffff" fill-opacity="0.7" transform="rotate(-30 {f1(c - r * 0.3)} {f1(c - r * 0.45)})"/>\n')
    return svg(s, s, body, defs, note)


def diamond(size, note="A diamond."):
    s = size
    # A brilliant cut seen from the side: table on top, crown facets, pavilion down to a point.
    L, R = s * 0.06, s * 0.94
    t1, t2 = s * 0.36, s * 0.64
    top, girdle, tip = s * 0.14, s * 0.38, s * 0.92
    cx = s / 2
    defs = (lin("crown", [(0, "#e6fbff", 1), (1, "#6fd8ff", 1)])
            + lin("pav", [(0, "#4fc8ff", 1), (1, "#1c5cff", 1)]))
    p = lambda *pts: " ".join(f"{f1(x)},{f1(y)}" for x, y in pts)
    body = (
        f'  <polygon points="{p((L + s*0.14, top), (R - s*0.14, top), (R, girdle), (cx, tip), (L, girdle))}" fill="url(#pav)"/>\n'
        f'  <polygon points="{p((L + s*0.14, top), (R - s*0.14, top), (R, girdle), (L, girdle))}" fill="url(#crown)"/>\n'
        f'  <polygon points="{p((t1, top), (t2, top), (s*0.7, girdle), (s*0.3, girdle))}" fill="#ffffff" fill-opacity="0.55"/>\n'
        f'  <polygon points="{p((s*0.3, girdle), (s*0.7, girdle), (cx, tip))}" fill="#7ee6ff" fill-opacity="0.75"/>\n'
        f'  <polygon points="{p((L, girdle), (s*0.3, girdle), (cx, tip))}" fill="#2a7cff" fill-opacity="0.6"/>\n'
        f'  <polygon points="{p((L + s*0.14, top), (t1, top), (s*0.3, girdle), (L, girdle))}" fill="#bff2ff" fill-opacity="0.7"/>\n'
        f'  <polygon points="{p((L + s*0.14, top), (R - s*0.14, top), (R, girdle), (cx, tip), (L, girdle))}" fill="none" stroke="#ffffff" stroke-opacity="0.9" stroke-width="{f1(s*0.025)}" stroke-linejoin="round"/>\n'
        f'  <path d="{star_path(s*0.3, s*0.2, s*0.12, s*0.025, 4, -90)}" fill="#ffffff"/>\n')
    return svg(s, s, body, defs, note)


def star_icon(size, on, note):
    s = size
    c = s / 2
    ro, ri = s * 0.48, s * 0.22
    if on:
        defs = (rad("face", [(0, "#fff8c0", 1), (0.55, "#ffd43a", 1), (1, "#ff9a10", 1)], cy=0.4, r=0.6)
                + lin("gloss", [(0, "#ffffff", 0.85), (1, "#ffffff", 0)]))
        body = (f'  <path d="{rounded_star_path(c, c + s*0.04, ro, ri)}" fill="#7a3a00" fill-opacity="0.45"/>\n'
                f'  <path d="{rounded_star_path(c, c + s*0.02, ro, ri)}" fill="url(#face)" stroke="#fff3b0" stroke-width="{f1(s*0.03)}" stroke-linejoin="round"/>\n'
                f'  <path d="{rounded_star_path(c, c - s*0.02, ro*0.62, ri*0.62)}" fill="url(#gloss)" fill-opacity="0.6"/>\n')
    else:
        defs = lin("face", [(0, "#3a4270", 1), (1, "#1c2044", 1)])
        body = (f'  <path d="{rounded_star_path(c, c + s*0.02, ro, ri)}" fill="url(#face)" fill-opacity="0.9" stroke="#7c88c8" stroke-opacity="0.7" stroke-width="{f1(s*0.03)}" stroke-linejoin="round"/>\n')
    return svg(s, s, body, defs, note)


def heart_icon(size, full):
    s = size
    hp = heart_path(s / 2, s * 0.12, s * 0.9, s * 0.8)
    if full:
        defs = (rad("face", [(0, "#ffb0c4", 1), (0.5, "#ff3e6c", 1), (1, "#c8003c", 1)], cx=0.4, cy=0.35, r=0.7)
                + lin("gloss", [(0, "#ffffff", 0.8), (1, "#ffffff", 0)]))
        body = (f'  <path d="{heart_path(s/2, s*0.15, s*0.9, s*0.8)}" fill="#5a0018" fill-opacity="0.45"/>\n'
                f'  <path d="{hp}" fill="url(#face)" stroke="#ffd0dc" stroke-width="{f1(s*0.03)}" stroke-linejoin="round"/>\n'
                f'  <ellipse cx="{f1(s*0.32)}" cy="{f1(s*0.3)}" rx="{f1(s*0.13)}" ry="{f1(s*0.08)}" fill="url(#gloss)" transform="rotate(-35 {f1(s*0.32)} {f1(s*0.3)})"/>\n')
        return svg(s, s, body, defs, "A full heart: a life left.")
    defs = lin("face", [(0, "#3a2a4a", 1), (1, "#1a1428", 1)])
    body = f'  <path d="{hp}" fill="url(#face)" fill-opacity="0.85" stroke="#8a7aa8" stroke-opacity="0.75" stroke-width="{f1(s*0.035)}" stroke-linejoin="round"/>\n'
    return svg(s, s, body, defs, "An empty heart: a life lost.")


WORDS = {
    # word: fill top, fill bottom, outline, glow
    "Perfect": ("#fffbd0", "#ffb020", "#6a2a00", "#ffd24a"),
    "Great": ("#e0fff4", "#2fe0a8", "#003a3a", "#4fffc8"),
    "Cool": ("#e6f0ff", "#5a8cff", "#0a1a5a", "#7ab0ff"),
    "Miss": ("#f0e8f0", "#a0a0b8", "#3a0a1a", "#ff4a6a"),
}


def judgement_word(word):
    top, bottom, outline, glow = WORDS[word]
    w, h = 560, 180
    defs = (lin("fill", [(0, top, 1), (0.55, bottom, 1), (1, mix(bottom, "#000000", 0.2), 1)])
            + rad("halo", [(0, glow, 0.45), (0.6, glow, 0.12), (1, glow, 0)]))
    text = (f'font-family="{FONT}" font-weight="bold" font-size="124" text-anchor="middle" '
            f'letter-spacing="2"')
    tr = 'transform="translate(280 132) skewX(-10)"'
    body = (f'  <ellipse cx="280" cy="92" rx="276" ry="86" fill="url(#halo)"/>\n'
            f'  <text {tr} x="0" y="6" {text} fill="#000000" fill-opacity="0.45" stroke="#000000" stroke-opacity="0.45" stroke-width="22" stroke-linejoin="round">{word}</text>\n'
            f'  <text {tr} x="0" y="0" {text} fill="{outline}" stroke="{outline}" stroke-width="20" stroke-linejoin="round">{word}</text>\n'
            f'  <text {tr} x="0" y="0" {text} fill="url(#fill)" stroke="#ffffff" stroke-opacity="0.9" stroke-width="3" stroke-linejoin="round">{word}</text>\n')
    return svg(w, h, body, defs, f'The judgement word "{word}".')


def pill(w, h, top, bottom, rim, note, gloss=True, shadow=True):
    r = h / 2
    defs = (lin("fill", [(0, top, 1), (1, bottom, 1)])
            + lin("gloss", [(0, "#ffffff", 0.55), (1, "#ffffff", 0)]))
    body = ""
    if shadow:
        body += f'  <rect x="4" y="10" width="{w - 8}" height="{h - 12}" rx="{f1(r - 4)}" fill="#000000" fill-opacity="0.35"/>\n'
    body += (f'  <rect x="4" y="2" width="{w - 8}" height="{h - 10}" rx="{f1(r - 5)}" fill="url(#fill)"/>\n'
             f'  <rect x="5.5" y="3.5" width="{w - 11}" height="{h - 13}" rx="{f1(r - 6.5)}" fill="none" stroke="{rim}" stroke-width="3"/>\n')
    if gloss:
        body += f'  <rect x="{f1(r * 0.6)}" y="7" width="{f1(w - r * 1.2)}" height="{f1((h - 10) * 0.42)}" rx="{f1((h - 10) * 0.21)}" fill="url(#gloss)"/>\n'
    return svg(w, h, body, defs, note)


def round_button(s, top, bottom, rim, glyph, note):
    c = s / 2
    defs = (lin("fill", [(0, top, 1), (1, bottom, 1)])
            + lin("gloss", [(0, "#ffffff", 0.6), (1, "#ffffff", 0)]))
    r = s * 0.44
    body = (f'  <circle cx="{f1(c)}" cy="{f1(c + s*0.035)}" r="{f1(r)}" fill="#000000" fill-opacity="0.35"/>\n'
            f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(r)}" fill="url(#fill)" stroke="{rim}" stroke-width="{f1(s*0.025)}"/>\n'
            f'  <ellipse cx="{f1(c)}" cy="{f1(c - r*0.5)}" rx="{f1(r*0.7)}" ry="{f1(r*0.38)}" fill="url(#gloss)"/>\n'
            + glyph)
    return svg(s, s, body, defs, note)


def particle_textures(folder):
    # White, so the particle colour tints them.
    write(folder, "FX_Spark", svg(64, 64, '  <rect width="64" height="64" fill="url(#g)"/>\n',
                                  rad("g", [(0, "#ffffff", 1), (0.25, "#ffffff", 0.9), (0.6, "#ffffff", 0.25), (1, "#ffffff", 0)]),
                                  "A soft round spark; white, tinted by the particle colour."))
    write(folder, "FX_Glow", svg(128, 128, '  <rect width="128" height="128" fill="url(#g)"/>\n',
                                 rad("g", [(0, "#ffffff", 0.9), (0.4, "#ffffff", 0.35), (1, "#ffffff", 0)]),
                                 "A wide soft glow."))
    write(folder, "FX_Star", svg(96, 96,
                                 f'  <circle cx="48" cy="48" r="48" fill="url(#g)"/>\n  <path d="{star_path(48, 48, 46, 7, 4)}" fill="#ffffff"/>\n',
                                 rad("g", [(0, "#ffffff", 0.7), (0.35, "#ffffff", 0.15), (1, "#ffffff", 0)]),
                                 "A four-pointed twinkle."))
    write(folder, "FX_Ring", svg(128, 128,
                                 '  <circle cx="64" cy="64" r="54" fill="none" stroke="#ffffff" stroke-width="10"/>\n'
                                 '  <circle cx="64" cy="64" r="54" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="20"/>\n',
                                 note="A ring for hit bursts."))
    write(folder, "FX_Confetti", svg(24, 40, '  <rect x="1" y="1" width="22" height="38" rx="4" fill="#ffffff"/>\n',
                                     note="A confetti strip."))
    write(folder, "FX_Petal", svg(48, 48,
                                  '  <path d="M 24 4 C 40 10 46 30 24 44 C 2 30 8 10 24 4 Z" fill="#ffffff"/>\n'
                                  '  <path d="M 24 10 L 24 38" stroke="#000000" stroke-opacity="0.12" stroke-width="3"/>\n',
                                  note="A petal."))


def game_panel_atlas():
    F = "GamePanel"
    sprites = {}
    write(F, "G002_Heart_001b", heart_icon(96, True))
    write(F, "G002_Heart_001a", heart_icon(96, False))
    write(F, "G002_Star_001b", star_icon(80, True, "An earned star (progress bar, song card)."))
    write(F, "G002_Star_001a", star_icon(80, False, "An unearned star (progress bar, song card)."))
    write(F, "G005_Star_001b", star_icon(220, True, "An earned star on the results screen."))
    write(F, "G005_Star_001a", star_icon(220, False, "An unearned star on the results screen."))
    write(F, "G_Start_BgStar002", star_icon(128, True, "A lit star of the rating prompt."))
    write(F, "G_Start_BgStar001", star_icon(128, False, "An unlit star of the rating prompt."))
    for w in WORDS:
        write(F, w, judgement_word(w))
    write(F, "G_Gold", gold_coin(128))
    write(F, "G_Diamond", diamond(128))

    # The progress bar: a dark track and a bright fill, both sliced left and right.
    defs = lin("t", [(0, "#000000", 0.55), (1, "#1a1e3a", 0.7)])
    write(F, "G_Bar_Track", svg(96, 32,
                                '  <rect x="1" y="1" width="94" height="30" rx="15" fill="url(#t)" stroke="#ffffff" stroke-opacity="0.25" stroke-width="2"/>\n',
                                defs, "The progress bar's track, sliced."))
    sprites["G_Bar_Track"] = {"border": [16, 0, 16, 0]}
    defs = (lin("f", [(0, "#6fd3ff", 1), (0.5, "#8f7bff", 1), (1, "#ff7fc8", 1)], x2=1, y2=0)
            + lin("g", [(0, "#ffffff", 0.7), (1, "#ffffff", 0)]))
    write(F, "G_Bar_Fill", svg(96, 24,
                               '  <rect x="0" y="0" width="96" height="24" rx="12" fill="url(#f)"/>\n'
                               '  <rect x="6" y="3" width="84" height="8" rx="4" fill="url(#g)"/>\n',
                               defs, "The progress bar's fill: drawn filled horizontally."))
    sprites["G_Bar_Fill"] = {"border": [12, 0, 12, 0]}

    # The dead line: a bright core with a soft glow either side, stretched across the screen.
    defs = lin("g", [(0, "#ffffff", 0), (0.35, "#9fe6ff", 0.45), (0.5, "#ffffff", 1), (0.65, "#9fe6ff", 0.45), (1, "#ffffff", 0)])
    write(F, "G_DeadLine", svg(64, 40, '  <rect width="64" height="40" fill="url(#g)"/>\n', defs,
                               "The dead line: white and glowing, stretched to the screen width."))

    # Buttons of the HUD and the pause menu.
    play = '  <path d="M 92 68 L 92 172 L 178 120 Z" fill="#ffffff" stroke="#ffffff" stroke-width="10" stroke-linejoin="round"/>\n'
    write(F, "G_Btn_Start", round_button(240, "#ffd866", "#ff8a1f", "#fff2c0", play, "The big start button."))
    pause = ('  <rect x="34" y="30" width="14" height="44" rx="7" fill="#ffffff"/>\n'
             '  <rect x="56" y="30" width="14" height="44" rx="7" fill="#ffffff"/>\n')
    write(F, "G_Btn_Pause", round_button(104, "#5a66c8", "#2a2f7a", "#b0b8ff", pause, "The pause button."))
    cross = ('  <path d="M 34 34 L 70 70 M 70 34 L 34 70" stroke="#ffffff" stroke-width="12" stroke-linecap="round"/>\n')
    write(F, "G_Btn_Close", round_button(104, "#ff7a8a", "#c8264a", "#ffd0d8", cross, "A round close button."))
    write(F, "G_Btn_Setting", round_button(104, "#5a66c8", "#2a2f7a", "#b0b8ff", icon_glyph("setting", 52, 52, 60, "#ffffff"),
                                           "The pause menu's settings button."))
    write(F, "G_Btn_001a", pill(360, 132, "#ffd866", "#ff8a1f", "#fff2c0", "A primary button (label drawn by text), sliced."))
    write(F, "G_Btn_001b", pill(360, 132, "#6fd3ff", "#2a6cf0", "#d0f0ff", "A secondary button (label drawn by text), sliced."))
    write(F, "G_Btn_001c", pill(360, 132, "#6a6f94", "#3a3e5e", "#b8bcd8", "A quiet button (label drawn by text), sliced."))
    for n in ("G_Btn_001a", "G_Btn_001b", "G_Btn_001c"):
        sprites[n] = {"border": [64, 0, 64, 0]}

    # Panels: the song card and the pause menu sheet; both sliced.
    defs = (lin("f", [(0, "#262c66", 0.96), (1, "#141838", 0.96)])
            + lin("e", [(0, "#c8d0ff", 0.6), (1, "#c8d0ff", 0.12)]))
    write(F, "G_Panel_001", svg(192, 192,
                                '  <rect x="2" y="2" width="188" height="188" rx="60" fill="url(#f)"/>\n'
                                '  <rect x="4" y="4" width="184" height="184" rx="58" fill="none" stroke="url(#e)" stroke-width="4"/>\n',
                                defs, "A rounded panel for the song card and the pause menu, sliced."))
    sprites["G_Panel_001"] = {"border": [72, 72, 72, 72]}
    write(F, "G_Mask", svg(8, 8, '  <rect width="8" height="8" fill="#05060e" fill-opacity="0.72"/>\n', note="A dimmer behind menus."))
    particle_textures(F)
    return sprites


# ---------------------------------------------------------------------------------------------
# The run backgrounds: Scenes/Scene_00{id}{stage}, 1080 x 1920. Stage 1 is calm; stages 2 and 3
# are brighter and richer, rewarding the stars of the run.

W, H = 1080, 1920


def stars_layer(rnd, n, y0, y1, rmax, opacity, color="#ffffff"):
    out = ""
    for _ in range(n):
        x, y = rnd.uniform(0, W), rnd.uniform(y0, y1)
        r = rnd.uniform(0.8, rmax)
        a = rnd.uniform(0.35, 1) * opacity
        out += f'  <circle cx="{f1(x)}" cy="{f1(y)}" r="{f1(r)}" fill="{color}" fill-opacity="{a:.2f}"/>\n'
    return out


def twinkles(rnd, n, y0, y1, size, color="#ffffff"):
    out = ""
    for _ in range(n):
        x, y = rnd.uniform(40, W - 40), rnd.uniform(y0, y1)
        s = rnd.uniform(size * 0.5, size)
        out += f'  <circle cx="{f1(x)}" cy="{f1(y)}" r="{f1(s * 1.6)}" fill="url(#tw)"/>\n'
        out += f'  <path d="{star_path(x, y, s, s * 0.14, 4)}" fill="{color}" fill-opacity="0.9"/>\n'
    return out


def glow(cx, cy, rx, ry, gid):
    return f'  <ellipse cx="{f1(cx)}" cy="{f1(cy)}" rx="{f1(rx)}" ry="{f1(ry)}" fill="url(#{gid})"/>\n'


def background(sid, stage):
    defs, body = background_parts(sid, stage)
    return svg(W, H, body, defs, f"Scene {sid}, stage {stage}.")


def background_parts(sid, stage):
    sc = SCENES[sid]
    rnd = random.Random(sid * 100 + stage)
    k = sc["key"]
    a, b, c = sc["sky"]
    lift = (stage - 1) * 0.22     # each stage lifts the sky towards its light
    top = mix(a, b, lift)
    mid = mix(b, c, lift)
    low = mix(c, sc["glow"], 0.08 + lift * 0.35)
    defs = lin("sky", [(0, top, 1), (0.55, mid, 1), (1, low, 1)])
    defs += rad("tw", [(0, "#ffffff", 0.55), (1, "#ffffff", 0)])
    for n, sd in (("soft", 8), ("blur", 28), ("haze", 60)):
        defs += (f'    <filter id="{n}" x="-30%" y="-30%" width="160%" height="160%">'
                 f'<feGaussianBlur stdDeviation="{sd}"/></filter>\n')
    body = f'  <rect width="{W}" height="{H}" fill="url(#sky)"/>\n'

    if k == "starry":
        defs += rad("neb1", [(0, "#6a5cff", 0.5), (0.5, "#3a2a9a", 0.22), (1, "#000000", 0)])
        defs += rad("neb2", [(0, "#3fd0ff", 0.45), (0.6, "#1a5a9a", 0.15), (1, "#000000", 0)])
        defs += rad("moon", [(0, "#ffffff", 1), (0.7, "#e8f0ff", 1), (1, "#b8c8ff", 1)], fx=0.4, fy=0.4)
        defs += rad("moonglow", [(0, "#cfe0ff", 0.5), (1, "#cfe0ff", 0)])
        defs += lin("band", [(0, "#c8d8ff", 0), (0.5, "#c8d8ff", 0.3), (1, "#c8d8ff", 0)])
        defs += ('    <mask id="crescent"><rect width="1080" height="1920" fill="#ffffff"/>'
                 f'<circle cx="{852 + 8 * stage}" cy="282" r="{66 + 10 * stage}" fill="#000000"/></mask>\n')
        if stage >= 2:
            body += glow(260, 700, 520, 380, "neb1") + glow(820, 1200, 480, 420, "neb2")
        if stage >= 3:
            body += (f'  <g filter="url(#haze)" transform="rotate(-28 540 940)">'
                     f'<rect x="-300" y="800" width="1700" height="280" fill="url(#band)"/>'
                     f'<ellipse cx="420" cy="940" rx="360" ry="70" fill="#e0c8ff" fill-opacity="0.18"/></g>\n')
            body += stars_layer(rnd, 160, 820, 1060, 1.6, 0.8).replace("<circle", f'<circle transform="rotate(-28 540 940)"')
        body += stars_layer(rnd, 90 + 90 * stage, 0, H, 2.2 + 0.4 * stage, 0.55 + 0.15 * stage)
        body += twinkles(rnd, 3 + 4 * stage, 80, H - 300, 18 + 4 * stage)
        if stage >= 2:
            body += glow(820, 300, 240, 240, "moonglow")
            body += f'  <circle cx="820" cy="300" r="{70 + 10 * stage}" fill="url(#moon)" mask="url(#crescent)"/>\n'
    elif k == "sea":
        defs += lin("ray", [(0, "#9ffff0", 0.10 + 0.07 * stage), (1, "#9ffff0", 0)])
        defs += rad("bub", [(0, "#ffffff", 0), (0.7, "#bffff4", 0.15), (0.9, "#ffffff", 0.6), (1, "#ffffff", 0)])
        defs += rad("jelly", [(0, "#ff9af0", 0.75), (0.6, "#b06aff", 0.25), (1, "#000000", 0)])
        defs += rad("surf", [(0, "#5affe0", 0.25 + 0.1 * stage), (1, "#5affe0", 0)])
        body += glow(540, -100, 900, 520, "surf")
        for i in range(2 + 2 * stage):
            x = 120 + i * (860 / max(1, 1 + 2 * stage)) + rnd.uniform(-40, 40)
            w = rnd.uniform(60, 140)
            body += f'  <polygon points="{f1(x)},-20 {f1(x + w)},-20 {f1(x + w * 3.2)},{H * 0.9:.0f} {f1(x + w * 1.2)},{H * 0.9:.0f}" fill="url(#ray)"/>\n'
        for _ in range(12 + 14 * stage):
            x, y, r = rnd.uniform(0, W), rnd.uniform(200, H), rnd.uniform(6, 14 + 4 * stage)
            body += f'  <circle cx="{f1(x)}" cy="{f1(y)}" r="{f1(r)}" fill="url(#bub)"/>\n'
        body += stars_layer(rnd, 80 * stage, 0, H, 2.0, 0.35, "#bffff4")
        if stage >= 3:
            for x, y, s in ((230, 640, 1.0), (850, 1050, 0.8), (420, 1380, 0.6)):
                body += glow(x, y, 120 * s, 90 * s, "jelly")
                for t in range(4):
                    tx = x - 50 * s + t * 33 * s
                    body += f'  <path d="M {f1(tx)} {f1(y + 30 * s)} q {f1(-18 * s)} {f1(60 * s)} 0 {f1(120 * s)} q {f1(18 * s)} {f1(60 * s)} 0 {f1(120 * s)}" fill="none" stroke="#ffc8f8" stroke-opacity="0.35" stroke-width="{f1(5 * s)}" stroke-linecap="round"/>\n'
        body += f'  <path d="M 0 {H - 130} C 200 {H - 200} 380 {H - 90} 560 {H - 150} C 760 {H - 210} 900 {H - 120} {W} {H - 170} L {W} {H} L 0 {H} Z" fill="#000000" fill-opacity="0.45"/>\n'
    elif k == "aurora":
        body += stars_layer(rnd, 120 + 40 * stage, 0, H * 0.75, 2.0, 0.7)
        # Curtains of light: each hangs from a wavy lower edge and fades upwards, with streaks.
        palettes = [("#5affa0", "#20c0a0"), ("#9cff7a", "#3ad0c8"), ("#c07aff", "#ff7ad8")]
        for i in range(stage):
            c1, c2 = palettes[i]
            gid = f"au{i}"
            peak = 0.34 + 0.1 * stage - 0.06 * i
            defs += lin(gid, [(0, c2, 0), (0.55, c2, peak * 0.35), (0.92, c1, peak), (1, c1, peak * 0.6)])
            base = 760 + i * 170 + rnd.uniform(-30, 30)
            amp = rnd.uniform(70, 120)
            pts = [(x, base + amp * math.sin(x / 180.0 + i * 1.7 + sid) + rnd.uniform(-15, 15)) for x in range(-80, 1181, 60)]
            tall = 560 - 80 * i
            d = f"M {pts[0][0]} {f1(pts[0][1] - tall)} "
            d += " ".join(f"L {x} {f1(y - tall - 40 * math.sin(x / 90.0))}" for x, y in pts[1:])
            d += " " + " ".join(f"L {x} {f1(y)}" for x, y in reversed(pts)) + " Z"
            body += f'  <path d="{d}" fill="url(#{gid})" filter="url(#blur)"/>\n'
            for x, y in pts[1:-1]:
                if rnd.random() < 0.6:
                    h = rnd.uniform(0.4, 0.95) * tall
                    body += (f'  <rect x="{f1(x + rnd.uniform(-25, 25))}" y="{f1(y - h)}" width="{f1(rnd.uniform(6, 16))}" height="{f1(h)}" '
                             f'fill="{c1}" fill-opacity="{rnd.uniform(0.06, 0.16) * stage:.2f}" filter="url(#soft)"/>\n')
            line = " ".join(f"{x},{f1(y)}" for x, y in pts)
            body += f'  <polyline points="{line}" fill="none" stroke="{c1}" stroke-opacity="{0.3 + 0.12 * stage:.2f}" stroke-width="10" filter="url(#soft)"/>\n'
        body += twinkles(rnd, 2 + 3 * stage, 60, 900, 14 + 3 * stage)
        defs += lin("hill", [(0, "#061410", 1), (1, "#000000", 1)])
        body += f'  <path d="M 0 {H - 260} L 140 {H - 380} L 260 {H - 300} L 420 {H - 470} L 600 {H - 320} L 760 {H - 420} L 920 {H - 300} L {W} {H - 360} L {W} {H} L 0 {H} Z" fill="url(#hill)"/>\n'
    elif k == "sunset":
        defs += rad("sun", [(0, "#fff4c8", 1), (0.5, "#ffc060", 1), (1, "#ff7040", 1)])
        defs += rad("sunglow", [(0, "#ff9a5c", 0.55 + 0.1 * stage), (0.5, "#ff5a6a", 0.2), (1, "#ff5a6a", 0)])
        sy = 1500 - 120 * stage
        body += glow(540, sy, 700, 520, "sunglow")
        body += stars_layer(rnd, 60, 0, 700, 1.8, 0.6)
        body += f'  <circle cx="540" cy="{sy}" r="{120 + 30 * stage}" fill="url(#sun)"/>\n'
        for i in range(3 + stage):
            y = 500 + i * 180 + rnd.uniform(-30, 30)
            x = rnd.uniform(-100, 700)
            w = rnd.uniform(380, 640)
            col = mix("#ff8a6a", "#ffd0a0", i / 6)
            hh = rnd.uniform(30, 60)
            body += f'  <ellipse cx="{f1(x + w / 2)}" cy="{f1(y)}" rx="{f1(w / 2)}" ry="{f1(hh)}" fill="{col}" fill-opacity="{0.14 + 0.07 * stage:.2f}" filter="url(#blur)"/>\n'
            body += f'  <ellipse cx="{f1(x + w / 2)}" cy="{f1(y + hh * 0.4)}" rx="{f1(w * 0.4)}" ry="{f1(hh * 0.3)}" fill="#ffd8b0" fill-opacity="{0.1 + 0.05 * stage:.2f}" filter="url(#soft)"/>\n'
        defs += lin("sea", [(0, "#3a1030", 1), (1, "#0a0410", 1)])
        body += f'  <rect x="0" y="{H - 300}" width="{W}" height="300" fill="url(#sea)"/>\n'
        for i in range(4 + 2 * stage):
            y = H - 290 + i * 40
            w = 260 - i * 18 + 30 * stage
            body += f'  <rect x="{f1(540 - w / 2)}" y="{y}" width="{f1(w)}" height="6" rx="3" fill="#ffc080" fill-opacity="{0.5 - i * 0.04:.2f}"/>\n'
    elif k == "sakura":
        defs += rad("bloom", [(0, "#ff9ad0", 0.55), (0.6, "#c04a9a", 0.18), (1, "#000000", 0)])
        defs += rad("moon", [(0, "#fff0f8", 1), (1, "#ffc8e4", 1)])
        body += glow(540, 500, 620, 500, "bloom") if stage >= 2 else ""
        body += stars_layer(rnd, 60 + 30 * stage, 0, H * 0.6, 1.8, 0.6)
        body += f'  <circle cx="780" cy="420" r="{80 + 10 * stage}" fill="url(#moon)" fill-opacity="{0.55 + 0.15 * stage:.2f}"/>\n'
        # A branch from the upper left with blossoms along it.
        body += '  <path d="M -20 260 C 200 300 320 380 470 360 C 560 350 640 300 700 260 M 300 340 C 330 420 300 500 260 560" fill="none" stroke="#1a0810" stroke-width="18" stroke-linecap="round"/>\n'
        for _ in range(10 + 10 * stage):
            t = rnd.uniform(0, 1)
            x, y = -20 + t * 720 + rnd.uniform(-40, 40), 260 + math.sin(t * 3) * 80 + rnd.uniform(-50, 50)
            r = rnd.uniform(14, 26)
            col = rnd.choice(["#ffc8e4", "#ff9ad0", "#ffe0f0"])
            for p in range(5):
                ang = p * 72 + rnd.uniform(0, 20)
                px, py = x + r * 0.6 * math.cos(math.radians(ang)), y + r * 0.6 * math.sin(math.radians(ang))
                body += f'  <ellipse cx="{f1(px)}" cy="{f1(py)}" rx="{f1(r * 0.55)}" ry="{f1(r * 0.4)}" fill="{col}" fill-opacity="0.85" transform="rotate({ang:.0f} {f1(px)} {f1(py)})"/>\n'
            body += f'  <circle cx="{f1(x)}" cy="{f1(y)}" r="{f1(r * 0.22)}" fill="#ffee88"/>\n'
        for _ in range(20 + 30 * stage):
            x, y = rnd.uniform(0, W), rnd.uniform(300, H)
            r = rnd.uniform(7, 15)
            ang = rnd.uniform(0, 180)
            body += f'  <ellipse cx="{f1(x)}" cy="{f1(y)}" rx="{f1(r)}" ry="{f1(r * 0.6)}" fill="#ffb8dc" fill-opacity="{rnd.uniform(0.3, 0.8):.2f}" transform="rotate({ang:.0f} {f1(x)} {f1(y)})"/>\n'
    elif k == "neon":
        defs += lin("floor", [(0, "#ff3ad8", 0), (1, "#ff3ad8", 0.35 + 0.1 * stage)])
        defs += rad("sunN", [(0, "#ffe04a", 1), (0.6, "#ff5a9a", 1), (1, "#c030ff", 1)])
        defs += rad("halo", [(0, "#ff5ad8", 0.5), (1, "#ff5ad8", 0)])
        hy = 1160
        body += stars_layer(rnd, 50 + 30 * stage, 0, hy - 200, 1.8, 0.7)
        body += glow(540, hy - 80, 520, 380, "halo")
        body += f'  <circle cx="540" cy="{hy - 150}" r="{170 + 20 * stage}" fill="url(#sunN)" fill-opacity="{0.6 + 0.13 * stage:.2f}"/>\n'
        if stage >= 3:
            # A wire-frame range on the horizon.
            pts = [(0, hy - 90), (120, hy - 220), (230, hy - 120), (330, hy - 260), (430, hy - 60), (650, hy - 70),
                   (760, hy - 240), (870, hy - 130), (960, hy - 280), (1080, hy - 110)]
            d = "M 0 " + str(hy) + " " + " ".join(f"L {x} {y}" for x, y in pts) + f" L 1080 {hy} Z"
            body += f'  <path d="{d}" fill="#0a0420" stroke="#4af0ff" stroke-opacity="0.8" stroke-width="4" stroke-linejoin="round"/>\n'
            body += f'  <path d="{d}" fill="none" stroke="#4af0ff" stroke-opacity="0.5" stroke-width="14" filter="url(#soft)"/>\n'
        sr = 170 + 20 * stage
        defs += f'    <clipPath id="sunclip"><circle cx="540" cy="{hy - 150}" r="{sr}"/></clipPath>\n'
        body += '  <g clip-path="url(#sunclip)">\n'
        for i in range(6):
            y = hy - 200 + i * 34
            body += f'    <rect x="300" y="{y}" width="480" height="{6 + i * 3}" fill="{mix(a, b, 0.6)}"/>\n'
        body += '  </g>\n'
        body += f'  <rect x="0" y="{hy}" width="{W}" height="{H - hy}" fill="#08031a"/>\n'
        body += f'  <rect x="0" y="{hy}" width="{W}" height="{H - hy}" fill="url(#floor)"/>\n'
        line = mix("#ff4ad8", "#4af0ff", 0.2 * (stage - 1))
        op = 0.35 + 0.2 * stage
        for i in range(-8, 9):
            x2 = 540 + i * 260
            body += f'  <line x1="540" y1="{hy}" x2="{x2}" y2="{H}" stroke="{line}" stroke-opacity="{op:.2f}" stroke-width="3"/>\n'
        y, step = hy + 12, 14
        while y < H:
            body += f'  <line x1="0" y1="{y:.0f}" x2="{W}" y2="{y:.0f}" stroke="{line}" stroke-opacity="{op:.2f}" stroke-width="3"/>\n'
            step *= 1.35
            y += step
        body += f'  <line x1="0" y1="{hy}" x2="{W}" y2="{hy}" stroke="#4af0ff" stroke-opacity="{0.5 + 0.15 * stage:.2f}" stroke-width="5"/>\n'
        if stage >= 2:
            for i in range(3 * stage):
                x, y = rnd.uniform(60, W - 60), rnd.uniform(120, hy - 420)
                col = rnd.choice(["#4af0ff", "#ff4ad8", "#ffe04a"])
                body += f'  <rect x="{f1(x)}" y="{f1(y)}" width="{f1(rnd.uniform(80, 200))}" height="6" rx="3" fill="{col}" fill-opacity="0.5"/>\n'
    # A gentle vignette keeps the lanes readable at the edges.
    defs += rad("vig", [(0, "#000000", 0), (0.7, "#000000", 0.05), (1, "#000000", 0.45 - 0.08 * stage)], r=0.75)
    body += f'  <rect width="{W}" height="{H}" fill="url(#vig)"/>\n'
    return defs, body

# ---------------------------------------------------------------------------------------------
# Menus: Main (home, top bar, sign-in, lucky wheel, offers), SongPanel, Scene, SceneShow,
# ShopPanel, SettingPanel.

def icon_glyph(kind, cx, cy, s, color="#ffffff"):
    """Simple white pictograms, s = their size."""
    h = s / 2
    st = f'stroke="{color}" stroke-width="{f1(s * 0.09)}" stroke-linecap="round" stroke-linejoin="round" fill="none"'
    if kind == "home":
        return (f'  <path d="M {f1(cx - h)} {f1(cy - s*0.02)} L {f1(cx)} {f1(cy - h)} L {f1(cx + h)} {f1(cy - s*0.02)}" {st}/>\n'
                f'  <path d="M {f1(cx - h*0.7)} {f1(cy - s*0.1)} L {f1(cx - h*0.7)} {f1(cy + h)} L {f1(cx + h*0.7)} {f1(cy + h)} L {f1(cx + h*0.7)} {f1(cy - s*0.1)}" {st}/>\n'
                f'  <rect x="{f1(cx - s*0.1)}" y="{f1(cy + s*0.12)}" width="{f1(s*0.2)}" height="{f1(s*0.38)}" rx="{f1(s*0.05)}" fill="{color}"/>\n')
    if kind == "song":
        return (f'  <path d="M {f1(cx - s*0.12)} {f1(cy + s*0.3)} L {f1(cx - s*0.12)} {f1(cy - h*0.9)} L {f1(cx + h)} {f1(cy - h*1.05)} L {f1(cx + h)} {f1(cy + s*0.2)}" {st}/>\n'
                f'  <ellipse cx="{f1(cx - s*0.28)}" cy="{f1(cy + s*0.3)}" rx="{f1(s*0.18)}" ry="{f1(s*0.14)}" fill="{color}"/>\n'
                f'  <ellipse cx="{f1(cx + h - s*0.16)}" cy="{f1(cy + s*0.2)}" rx="{f1(s*0.18)}" ry="{f1(s*0.14)}" fill="{color}"/>\n')
    if kind == "shop":
        return (f'  <path d="M {f1(cx - h)} {f1(cy - h*0.7)} L {f1(cx + h)} {f1(cy - h*0.7)} L {f1(cx + h*0.8)} {f1(cy + h)} L {f1(cx - h*0.8)} {f1(cy + h)} Z" {st}/>\n'
                f'  <path d="M {f1(cx - h*0.4)} {f1(cy - h*0.4)} C {f1(cx - h*0.4)} {f1(cy - h*1.3)} {f1(cx + h*0.4)} {f1(cy - h*1.3)} {f1(cx + h*0.4)} {f1(cy - h*0.4)}" {st}/>\n')
    if kind == "setting":
        out = f'  <circle cx="{f1(cx)}" cy="{f1(cy)}" r="{f1(h*0.62)}" {st}/>\n  <circle cx="{f1(cx)}" cy="{f1(cy)}" r="{f1(h*0.2)}" fill="{color}"/>\n'
        for i in range(8):
            a = math.radians(i * 45)
            out += (f'  <line x1="{f1(cx + h*0.62*math.cos(a))}" y1="{f1(cy + h*0.62*math.sin(a))}" '
                    f'x2="{f1(cx + h*0.95*math.cos(a))}" y2="{f1(cy + h*0.95*math.sin(a))}" {st}/>\n')
        return out
    if kind == "calendar":
        return (f'  <rect x="{f1(cx - h)}" y="{f1(cy - h*0.7)}" width="{f1(s)}" height="{f1(s*0.85)}" rx="{f1(s*0.14)}" {st}/>\n'
                f'  <line x1="{f1(cx - h)}" y1="{f1(cy - h*0.2)}" x2="{f1(cx + h)}" y2="{f1(cy - h*0.2)}" {st}/>\n'
                f'  <line x1="{f1(cx - h*0.45)}" y1="{f1(cy - h)}" x2="{f1(cx - h*0.45)}" y2="{f1(cy - h*0.5)}" {st}/>\n'
                f'  <line x1="{f1(cx + h*0.45)}" y1="{f1(cy - h)}" x2="{f1(cx + h*0.45)}" y2="{f1(cy - h*0.5)}" {st}/>\n'
                f'  <path d="M {f1(cx - h*0.4)} {f1(cy + h*0.3)} L {f1(cx - h*0.05)} {f1(cy + h*0.6)} L {f1(cx + h*0.5)} {f1(cy + h*0.05)}" {st}/>\n')
    if kind == "wheel":
        out = f'  <circle cx="{f1(cx)}" cy="{f1(cy)}" r="{f1(h)}" {st}/>\n'
        for i in range(4):
            a = math.radians(i * 45)
            out += (f'  <line x1="{f1(cx - h*math.cos(a))}" y1="{f1(cy - h*math.sin(a))}" x2="{f1(cx + h*math.cos(a))}" y2="{f1(cy + h*math.sin(a))}" '
                    f'stroke="{color}" stroke-width="{f1(s*0.06)}"/>\n')
        return out + f'  <circle cx="{f1(cx)}" cy="{f1(cy)}" r="{f1(h*0.25)}" fill="{color}"/>\n'
    if kind == "star":
        return f'  <path d="{rounded_star_path(cx, cy + s*0.04, h*1.05, h*0.48)}" fill="{color}"/>\n'
    if kind == "share":
        return (f'  <circle cx="{f1(cx + h*0.6)}" cy="{f1(cy - h*0.6)}" r="{f1(s*0.14)}" fill="{color}"/>\n'
                f'  <circle cx="{f1(cx + h*0.6)}" cy="{f1(cy + h*0.6)}" r="{f1(s*0.14)}" fill="{color}"/>\n'
                f'  <circle cx="{f1(cx - h*0.6)}" cy="{f1(cy)}" r="{f1(s*0.14)}" fill="{color}"/>\n'
                f'  <path d="M {f1(cx + h*0.6)} {f1(cy - h*0.6)} L {f1(cx - h*0.6)} {f1(cy)} L {f1(cx + h*0.6)} {f1(cy + h*0.6)}" {st}/>\n')
    if kind == "bolt":
        return f'  <path d="M {f1(cx + h*0.2)} {f1(cy - h)} L {f1(cx - h*0.6)} {f1(cy + h*0.15)} L {f1(cx)} {f1(cy + h*0.15)} L {f1(cx - h*0.2)} {f1(cy + h)} L {f1(cx + h*0.6)} {f1(cy - h*0.15)} L {f1(cx)} {f1(cy - h*0.15)} Z" fill="{color}" stroke="{color}" stroke-width="{f1(s*0.04)}" stroke-linejoin="round"/>\n'
    if kind == "video":
        return (f'  <rect x="{f1(cx - h)}" y="{f1(cy - h*0.6)}" width="{f1(s*0.68)}" height="{f1(s*0.6)}" rx="{f1(s*0.1)}" fill="{color}"/>\n'
                f'  <path d="M {f1(cx + h*0.4)} {f1(cy - h*0.1)} L {f1(cx + h)} {f1(cy - h*0.5)} L {f1(cx + h)} {f1(cy + h*0.5)} L {f1(cx + h*0.4)} {f1(cy + h*0.1)} Z" fill="{color}"/>\n')
    if kind == "play":
        return f'  <path d="M {f1(cx - h*0.55)} {f1(cy - h*0.8)} L {f1(cx - h*0.55)} {f1(cy + h*0.8)} L {f1(cx + h*0.85)} {f1(cy)} Z" fill="{color}" stroke="{color}" stroke-width="{f1(s*0.08)}" stroke-linejoin="round"/>\n'
    if kind == "stop":
        return (f'  <rect x="{f1(cx - h*0.6)}" y="{f1(cy - h*0.7)}" width="{f1(s*0.22)}" height="{f1(s*0.7)}" rx="{f1(s*0.06)}" fill="{color}"/>\n'
                f'  <rect x="{f1(cx + h*0.16)}" y="{f1(cy - h*0.7)}" width="{f1(s*0.22)}" height="{f1(s*0.7)}" rx="{f1(s*0.06)}" fill="{color}"/>\n')
    if kind == "headphones":
        return (f'  <path d="M {f1(cx - h*0.8)} {f1(cy + h*0.3)} L {f1(cx - h*0.8)} {f1(cy - h*0.05)} C {f1(cx - h*0.8)} {f1(cy - h*1.05)} {f1(cx + h*0.8)} {f1(cy - h*1.05)} {f1(cx + h*0.8)} {f1(cy - h*0.05)} L {f1(cx + h*0.8)} {f1(cy + h*0.3)}" {st}/>\n'
                f'  <rect x="{f1(cx - h*0.95)}" y="{f1(cy + h*0.05)}" width="{f1(s*0.24)}" height="{f1(s*0.42)}" rx="{f1(s*0.08)}" fill="{color}"/>\n'
                f'  <rect x="{f1(cx + h*0.95 - s*0.24)}" y="{f1(cy + h*0.05)}" width="{f1(s*0.24)}" height="{f1(s*0.42)}" rx="{f1(s*0.08)}" fill="{color}"/>\n')
    if kind == "music":
        return icon_glyph("song", cx, cy, s, color)
    if kind == "sound":
        return (f'  <path d="M {f1(cx - h)} {f1(cy - h*0.35)} L {f1(cx - h*0.45)} {f1(cy - h*0.35)} L {f1(cx + h*0.1)} {f1(cy - h*0.85)} L {f1(cx + h*0.1)} {f1(cy + h*0.85)} L {f1(cx - h*0.45)} {f1(cy + h*0.35)} L {f1(cx - h)} {f1(cy + h*0.35)} Z" fill="{color}" stroke="{color}" stroke-width="{f1(s*0.05)}" stroke-linejoin="round"/>\n'
                f'  <path d="M {f1(cx + h*0.4)} {f1(cy - h*0.4)} Q {f1(cx + h*0.65)} {f1(cy)} {f1(cx + h*0.4)} {f1(cy + h*0.4)}" {st}/>\n'
                f'  <path d="M {f1(cx + h*0.65)} {f1(cy - h*0.75)} Q {f1(cx + h*1.1)} {f1(cy)} {f1(cx + h*0.65)} {f1(cy + h*0.75)}" {st}/>\n')
    if kind == "vibrate":
        return (f'  <rect x="{f1(cx - h*0.42)}" y="{f1(cy - h*0.85)}" width="{f1(s*0.42)}" height="{f1(s*0.85)}" rx="{f1(s*0.08)}" {st}/>\n'
                f'  <path d="M {f1(cx - h*0.7)} {f1(cy - h*0.4)} L {f1(cx - h*0.7)} {f1(cy + h*0.4)} M {f1(cx + h*0.7)} {f1(cy - h*0.4)} L {f1(cx + h*0.7)} {f1(cy + h*0.4)}" {st}/>\n'
                f'  <path d="M {f1(cx - h*0.95)} {f1(cy - h*0.2)} L {f1(cx - h*0.95)} {f1(cy + h*0.2)} M {f1(cx + h*0.95)} {f1(cy - h*0.2)} L {f1(cx + h*0.95)} {f1(cy + h*0.2)}" {st}/>\n')
    if kind == "lock":
        return (f'  <path d="M {f1(cx - h*0.45)} {f1(cy - h*0.05)} L {f1(cx - h*0.45)} {f1(cy - h*0.4)} C {f1(cx - h*0.45)} {f1(cy - h*1.0)} {f1(cx + h*0.45)} {f1(cy - h*1.0)} {f1(cx + h*0.45)} {f1(cy - h*0.4)} L {f1(cx + h*0.45)} {f1(cy - h*0.05)}" {st}/>\n'
                f'  <rect x="{f1(cx - h*0.75)}" y="{f1(cy - h*0.1)}" width="{f1(s*0.75)}" height="{f1(s*0.55)}" rx="{f1(s*0.1)}" fill="{color}"/>\n'
                f'  <circle cx="{f1(cx)}" cy="{f1(cy + h*0.4)}" r="{f1(s*0.07)}" fill="#000000" fill-opacity="0.45"/>\n')
    if kind == "tick":
        return f'  <path d="M {f1(cx - h*0.6)} {f1(cy)} L {f1(cx - h*0.12)} {f1(cy + h*0.5)} L {f1(cx + h*0.7)} {f1(cy - h*0.5)}" stroke="{color}" stroke-width="{f1(s*0.16)}" stroke-linecap="round" stroke-linejoin="round" fill="none"/>\n'
    if kind == "plus":
        return f'  <path d="M {f1(cx)} {f1(cy - h*0.6)} L {f1(cx)} {f1(cy + h*0.6)} M {f1(cx - h*0.6)} {f1(cy)} L {f1(cx + h*0.6)} {f1(cy)}" stroke="{color}" stroke-width="{f1(s*0.16)}" stroke-linecap="round"/>\n'
    raise ValueError(kind)


def icon_svg(kind, s, note):
    return svg(s, s, icon_glyph(kind, s / 2, s / 2, s * 0.8), note=note + " White: tinted by the image colour.")


def badge(s, top, bottom, rim, glyph_kind, note):
    """A round coloured badge with a white pictogram."""
    c = s / 2
    defs = lin("f", [(0, top, 1), (1, bottom, 1)]) + lin("g", [(0, "#ffffff", 0.55), (1, "#ffffff", 0)])
    body = (f'  <circle cx="{f1(c)}" cy="{f1(c + s*0.03)}" r="{f1(s*0.46)}" fill="#000000" fill-opacity="0.35"/>\n'
            f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(s*0.46)}" fill="url(#f)" stroke="{rim}" stroke-width="{f1(s*0.035)}"/>\n'
            f'  <ellipse cx="{f1(c)}" cy="{f1(c - s*0.2)}" rx="{f1(s*0.3)}" ry="{f1(s*0.16)}" fill="url(#g)"/>\n'
            + icon_glyph(glyph_kind, c, c, s * 0.46))
    return svg(s, s, body, defs, note)


def card(w, h, r, top, bottom, rim, rim_op=0.5, note="", glow=None):
    defs = lin("f", [(0, top, 0.97), (1, bottom, 0.97)]) + lin("e", [(0, rim, rim_op), (1, rim, rim_op * 0.3)])
    body = ""
    if glow:
        defs += f'    <filter id="gl" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="6"/></filter>\n'
        body += f'  <rect x="8" y="8" width="{w - 16}" height="{h - 16}" rx="{r}" fill="none" stroke="{glow}" stroke-width="10" filter="url(#gl)"/>\n'
    body += (f'  <rect x="8" y="8" width="{w - 16}" height="{h - 16}" rx="{r}" fill="url(#f)"/>\n'
             f'  <rect x="10" y="10" width="{w - 20}" height="{h - 20}" rx="{r - 2}" fill="none" stroke="url(#e)" stroke-width="4"/>\n')
    return svg(w, h, body, defs, note)


def pill_icon_button(w, h, top, bottom, rim, kind, note):
    """A pill button with a pictogram at its left; the price or label is Text to its right."""
    base = pill(w, h, top, bottom, rim, note)
    glyph = icon_glyph(kind, h * 0.55, (h - 8) / 2, h * 0.42)
    return base.replace("</svg>\n", glyph + "</svg>\n")


def wheel(s):
    c = s / 2
    r = s * 0.47
    prizes = [("100", "gold"), ("20", "diamond"), ("500", "gold"), ("10", "diamond"),
              ("100", "gold"), ("50", "diamond"), ("200", "gold"), ("10", "diamond")]
    colors = [("#ff9a5c", "#ff5a7a"), ("#6f7bff", "#3a4dff"), ("#ffd24a", "#ff9a1f"), ("#3be8c4", "#1a9aa8"),
              ("#ff9a5c", "#ff5a7a"), ("#c07aff", "#8a3aff"), ("#ffd24a", "#ff9a1f"), ("#3be8c4", "#1a9aa8")]
    defs = ""
    body = f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(r + s*0.02)}" fill="#1a1040"/>\n'
    # Sector k covers spin angles 45k .. 45k + 45: the wheel turns clockwise under a pointer at the
    # top, so the sector under the pointer lies that angle anticlockwise from the top.
    def pt(a, rr):
        return c - rr * math.sin(math.radians(a)), c - rr * math.cos(math.radians(a))
    for k, ((amount, kind), (c1, c2)) in enumerate(zip(prizes, colors)):
        a0, a1 = 45 * k, 45 * (k + 1)
        defs += rad(f"s{k}", [(0, c1, 1), (1, c2, 1)], r=0.9)
        x0, y0 = pt(a0, r)
        x1, y1 = pt(a1, r)
        body += f'  <path d="M {f1(c)} {f1(c)} L {f1(x0)} {f1(y0)} A {f1(r)} {f1(r)} 0 0 0 {f1(x1)} {f1(y1)} Z" fill="url(#s{k})" stroke="#ffffff" stroke-opacity="0.85" stroke-width="{f1(s*0.008)}"/>\n'
        mid = a0 + 22.5
        lx, ly = pt(mid, r * 0.68)
        ix, iy = pt(mid, r * 0.42)
        rot = -mid
        body += (f'  <text x="{f1(lx)}" y="{f1(ly)}" transform="rotate({f1(rot)} {f1(lx)} {f1(ly)})" font-family="{FONT}" font-weight="bold" '
                 f'font-size="{f1(s*0.075)}" text-anchor="middle" dominant-baseline="central" fill="#ffffff" stroke="#3a1040" stroke-opacity="0.6" stroke-width="{f1(s*0.012)}" paint-order="stroke">{amount}</text>\n')
        isz = s * 0.1
        if kind == "gold":
            inner = gold_coin(100).split("\n", 1)[1]
        else:
            inner = diamond(100).split("\n", 1)[1]
        inner = inner.replace("</svg>\n", "")
        # Nest the icon, with its gradient ids made unique to this sector.
        inner = inner.replace('id="', f'id="k{k}').replace("url(#", f"url(#k{k}")
        body += (f'  <g transform="translate({f1(ix)} {f1(iy)}) rotate({f1(rot)}) translate({f1(-isz/2)} {f1(-isz/2)}) scale({f1(isz/100)})">\n'
                 + inner + '  </g>\n')
    body += f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(r)}" fill="none" stroke="#ffe08a" stroke-width="{f1(s*0.02)}"/>\n'
    return svg(s, s, body, defs, "The lucky wheel: sector k (from the top, anticlockwise) holds the prize of spin angles 45k to 45k + 45.")


def wheel_frame(s):
    c = s / 2
    defs = lin("f", [(0, "#ffe08a", 1), (0.5, "#ff9a1f", 1), (1, "#c8560a", 1)])
    defs += rad("bulb", [(0, "#ffffff", 1), (0.5, "#fff4b0", 1), (1, "#ffc040", 0)])
    r = s * 0.47
    body = f'  <circle cx="{f1(c)}" cy="{f1(c)}" r="{f1(r)}" fill="none" stroke="url(#f)" stroke-width="{f1(s*0.05)}"/>\n'
    for i in range(24):
        a = math.radians(i * 15)
        body += f'  <circle cx="{f1(c + r*math.cos(a))}" cy="{f1(c + r*math.sin(a))}" r="{f1(s*0.016)}" fill="url(#bulb)"/>\n'
    return svg(s, s, body, defs, "The wheel's rim with lights; it does not turn.")


def wheel_pointer():
    defs = lin("f", [(0, "#fff2a0", 1), (1, "#ff8a1f", 1)])
    body = ('  <path d="M 60 150 L 22 68 A 44 44 0 1 1 98 68 Z" fill="#000000" fill-opacity="0.35" transform="translate(0 4)"/>\n'
            '  <path d="M 60 150 L 22 68 A 44 44 0 1 1 98 68 Z" fill="url(#f)" stroke="#ffffff" stroke-width="5" stroke-linejoin="round"/>\n'
            '  <circle cx="60" cy="50" r="16" fill="#ffffff" fill-opacity="0.85"/>\n')
    return svg(120, 160, body, defs, "The wheel's pointer; its tip points down at the wheel.")


def song_icon(sid, name, hue_i):
    hues = [("#ff7a8a", "#8a3aff"), ("#6fd3ff", "#3a4dff"), ("#ffd24a", "#ff5a4a"), ("#3be8c4", "#2a6cf0"),
            ("#ff9a5c", "#c8264a"), ("#9cff7a", "#1a9aa8"), ("#ff7fc8", "#6a3aff"), ("#c07aff", "#3a1a8a")]
    c1, c2 = hues[hue_i % len(hues)]
    defs = (lin("f", [(0, c1, 1), (1, c2, 1)], x1=0, y1=0, x2=1, y2=1)
            + lin("g", [(0, "#ffffff", 0.45), (1, "#ffffff", 0)]))
    ch = name[0]
    defs += '    <clipPath id="body"><rect x="4" y="4" width="152" height="152" rx="40"/></clipPath>\n'
    body = ('  <rect x="4" y="8" width="152" height="152" rx="40" fill="#000000" fill-opacity="0.35"/>\n'
            '  <rect x="4" y="4" width="152" height="152" rx="40" fill="url(#f)"/>\n'
            '  <path d="M 0 0 L 160 0 L 160 58 Q 80 84 0 58 Z" fill="url(#g)" clip-path="url(#body)"/>\n'
            '  <rect x="6" y="6" width="148" height="148" rx="38" fill="none" stroke="#ffffff" stroke-opacity="0.55" stroke-width="3"/>\n'
            + icon_glyph("song", 124, 124, 30, "#ffffff").replace('fill="#ffffff"', 'fill="#ffffff" fill-opacity="0.7"')
            + f'  <text x="74" y="110" font-family="{FONT}" font-weight="bold" font-size="80" text-anchor="middle" '
              f'fill="#ffffff" stroke="#000000" stroke-opacity="0.25" stroke-width="8" paint-order="stroke">{ch}</text>\n')
    return svg(160, 164, body, defs, f"The icon of song {sid}.")


def level_badge(top, bottom, note):
    defs = lin("f", [(0, top, 1), (1, bottom, 1)]) + lin("g", [(0, "#ffffff", 0.5), (1, "#ffffff", 0)])
    body = ('  <rect x="2" y="2" width="136" height="52" rx="26" fill="url(#f)"/>\n'
            '  <rect x="14" y="5" width="112" height="18" rx="9" fill="url(#g)"/>\n'
            '  <rect x="3.5" y="3.5" width="133" height="49" rx="24.5" fill="none" stroke="#ffffff" stroke-opacity="0.6" stroke-width="3"/>\n')
    return svg(140, 56, body, defs, note)


ICON_FOCUS = {1: 640, 2: 700, 3: 820, 4: 1320, 5: 520, 6: 1000}   # y of each scene's heart


def scene_picture(sid, w, h, r, note, stage=3, frame=True):
    defs, body = background_parts(sid, stage)
    defs += f'    <clipPath id="round"><rect x="6" y="6" width="{w - 12}" height="{h - 12}" rx="{r}"/></clipPath>\n'
    vh = W * h / w   # the part of the scene that fits the picture's shape, around its heart
    vy = min(max(ICON_FOCUS[sid] - vh / 2, 0), H - vh) if vh < H else 0
    view = f"0 {f1(vy)} {W} {f1(min(vh, H))}"
    out = (f'  <g clip-path="url(#round)"><svg x="0" y="0" width="{w}" height="{h}" viewBox="{view}" preserveAspectRatio="xMidYMid slice">\n'
           + body + '  </svg></g>\n')
    if frame:
        out += f'  <rect x="7.5" y="7.5" width="{w - 15}" height="{h - 15}" rx="{r}" fill="none" stroke="#ffffff" stroke-opacity="0.7" stroke-width="3"/>\n'
    return svg(w, h, out, defs, note)


def switch(on, knob=True):
    w, h = 188, 92
    top, bottom = ("#6bf0a0", "#18b070") if on else ("#4a4f70", "#2a2e48")
    defs = lin("f", [(0, bottom, 1), (1, top, 1)]) + rad("k", [(0, "#ffffff", 1), (0.8, "#eef0ff", 1), (1, "#c8cce0", 1)], fx=0.4, fy=0.35)
    body = (f'  <rect x="4" y="6" width="{w - 8}" height="{h - 10}" rx="{(h - 10) / 2}" fill="url(#f)"/>\n'
            f'  <rect x="5.5" y="7.5" width="{w - 11}" height="{h - 13}" rx="{(h - 13) / 2}" fill="none" stroke="#ffffff" stroke-opacity="0.35" stroke-width="3"/>\n')
    if knob:
        kx = w - 4 - (h - 10) / 2 if on else 4 + (h - 10) / 2
        body += (f'  <circle cx="{f1(kx)}" cy="{f1(6 + (h - 10) / 2 + 3)}" r="{f1((h - 10) / 2 - 6)}" fill="#000000" fill-opacity="0.3"/>\n'
                 f'  <circle cx="{f1(kx)}" cy="{f1(6 + (h - 10) / 2)}" r="{f1((h - 10) / 2 - 6)}" fill="url(#k)"/>\n')
    return svg(w, h, body, defs, ("A switch, on." if on else "A switch, off.") + ("" if knob else " Track only: the knob is a child."))


def main_atlas():
    F, sp = "Main", {}
    # Tabs of the top bar: selected and not; the icon and its label sit on top as children.
    defs = (lin("f", [(0, "#8f7bff", 1), (1, "#4a3ad0", 1)]) + lin("g", [(0, "#ffffff", 0.45), (1, "#ffffff", 0)]))
    write(F, "M_Btn_003a", svg(240, 136,
                               '  <rect x="6" y="10" width="228" height="120" rx="44" fill="#000000" fill-opacity="0.3"/>\n'
                               '  <rect x="6" y="4" width="228" height="120" rx="44" fill="url(#f)"/>\n'
                               '  <rect x="30" y="8" width="180" height="44" rx="22" fill="url(#g)"/>\n'
                               '  <rect x="7.5" y="5.5" width="225" height="117" rx="42.5" fill="none" stroke="#d8d0ff" stroke-width="3"/>\n',
                               defs, "A tab of the top bar, selected."))
    write(F, "M_Btn_003b", svg(240, 136,
                               '  <rect x="6" y="4" width="228" height="120" rx="44" fill="#ffffff" fill-opacity="0.06"/>\n'
                               '  <rect x="7.5" y="5.5" width="225" height="117" rx="42.5" fill="none" stroke="#ffffff" stroke-opacity="0.14" stroke-width="3"/>\n',
                               note="A tab of the top bar, not selected."))
    for k in ("home", "song", "shop", "setting"):
        write(F, f"M_Tab_{k.capitalize()}", icon_svg(k, 72, f"The {k} tab's icon."))
    write(F, "M_Point", svg(28, 28, '  <circle cx="14" cy="14" r="13" fill="url(#g)"/>\n  <circle cx="14" cy="14" r="6" fill="#ffffff"/>\n',
                            rad("g", [(0, "#ff7fc8", 1), (1, "#ff7fc8", 0)]), "The tab marker."))
    write(F, "M_Bar_Bg", card(128, 128, 44, "#1c2050", "#0e1030", "#a9b6ff", 0.35, "The top bar's and bottom bar's sheet, sliced."))
    sp["M_Bar_Bg"] = {"border": [56, 56, 56, 56]}
    write(F, "M_Currency_Bg", svg(120, 72,
                                  '  <rect x="2" y="2" width="116" height="68" rx="34" fill="#000000" fill-opacity="0.45"/>\n'
                                  '  <rect x="3.5" y="3.5" width="113" height="65" rx="32.5" fill="none" stroke="#ffffff" stroke-opacity="0.2" stroke-width="3"/>\n',
                                  note="The well behind a gold or diamond count, sliced."))
    sp["M_Currency_Bg"] = {"border": [36, 0, 36, 0]}
    write(F, "M_Btn_Add", badge(64, "#7ef07a", "#20a84a", "#e0ffd8", "plus", "A small plus button beside a count."))
    write(F, "M_Icon_Strength", badge(96, "#ffe04a", "#ff9a1f", "#fff4c0", "bolt", "Strength."))
    write(F, "M_Btn_Sign", badge(176, "#ff9a5c", "#ff4a6a", "#ffe0d0", "calendar", "The daily sign-in button."))
    write(F, "M_Btn_Rotate", badge(176, "#ffd24a", "#ff8a1f", "#fff4c0", "wheel", "The lucky wheel button."))
    write(F, "M_Btn_Rank", badge(176, "#6fd3ff", "#3a4dff", "#d8f4ff", "star", "The review button."))
    write(F, "M_Btn_Share", badge(176, "#3be8c4", "#1a8aa8", "#d0fff4", "share", "The share button."))
    write(F, "M_Icon_AD", badge(80, "#7ef07a", "#20a84a", "#e0ffd8", "video", "A rewarded advert mark."))
    # The tap area that starts the last song: a keyboard with a glowing play mark.
    defs = (lin("key", [(0, "#ffffff", 1), (1, "#d8dcf0", 1)]) + lin("blk", [(0, "#3a3f6a", 1), (1, "#0a0c1e", 1)])
            + rad("glow", [(0, "#8f7bff", 0.55), (1, "#8f7bff", 0)]) + lin("bed", [(0, "#262c66", 1), (1, "#10122e", 1)]))
    body = '  <ellipse cx="400" cy="200" rx="400" ry="200" fill="url(#glow)"/>\n'
    body += '  <rect x="40" y="70" width="720" height="280" rx="48" fill="url(#bed)" stroke="#a9b6ff" stroke-opacity="0.4" stroke-width="4"/>\n'
    for i in range(10):
        body += f'  <rect x="{72 + i * 66}" y="104" width="60" height="214" rx="14" fill="url(#key)"/>\n'
    for i in (0, 1, 3, 4, 5, 7, 8):
        body += f'  <rect x="{72 + i * 66 + 42}" y="104" width="42" height="128" rx="10" fill="url(#blk)"/>\n'
    body += badge(150, "#ffd866", "#ff8a1f", "#fff2c0", "play", "").split("\n", 1)[1].replace("</svg>\n", "").replace("<defs>", "").replace("</defs>", "") if False else ""
    body += ('  <circle cx="400" cy="211" r="84" fill="#000000" fill-opacity="0.35"/>\n'
             '  <circle cx="400" cy="205" r="84" fill="#ff9a1f" stroke="#fff2c0" stroke-width="6"/>\n'
             '  <ellipse cx="400" cy="170" rx="56" ry="30" fill="#ffffff" fill-opacity="0.35"/>\n'
             + icon_glyph("play", 408, 205, 84))
    write(F, "M_Piano", svg(800, 400, body, defs, "The home screen's tap area: play the last song."))
    write(F, "M_Logo", logo())
    # Sign-in days.
    write(F, "M_Sign_Day", card(220, 268, 40, "#2a3070", "#161a44", "#c8d0ff", 0.5, "A day of the sign-in, sliced."))
    sp["M_Sign_Day"] = {"border": [52, 52, 52, 52]}
    write(F, "M_Sign_Select", card(220, 268, 40, "#ffcf5a", "#ff8a1f", "#fff4c0", 0.9, "Today's day, highlighted, sliced.", glow="#ffe08a"))
    sp["M_Sign_Select"] = {"border": [52, 52, 52, 52]}
    # The same rounded body as the day card beneath it, so no corner shows past the card's.
    write(F, "M_Sign_Mask", svg(112, 112, '  <rect x="8" y="8" width="96" height="96" rx="40" fill="#05060e" fill-opacity="0.55"/>\n', note="Dims a day, sliced."))
    sp["M_Sign_Mask"] = {"border": [52, 52, 52, 52]}
    write(F, "M_Sign_State", badge(96, "#7ef07a", "#20a84a", "#e0ffd8", "tick", "A claimed day."))
    # The lucky wheel.
    write(F, "M_Wheel_001", wheel(720))
    write(F, "M_Wheel_Frame", wheel_frame(800))
    write(F, "M_Wheel_Pointer", wheel_pointer())
    write(F, "M_Wheel_Btn", round_button(220, "#ff7a8a", "#c8264a", "#ffd0d8", "", "The spin button in the wheel's middle; its label is Text."))
    # Big rewards for offers and results.
    write(F, "M_Gold_Big", gold_pile())
    write(F, "M_Diamond_Big", diamond_pile())
    write(F, "M_Rays", rays())
    write(F, "M_Panel_002", card(256, 256, 88, "#262c66", "#12153a", "#c8d0ff", 0.6, "A big rounded sheet for popups, sliced."))
    sp["M_Panel_002"] = {"border": [100, 100, 100, 100]}
    return sp


def logo():
    defs = (lin("f", [(0, "#ffffff", 1), (0.5, "#c8d8ff", 1), (1, "#8f7bff", 1)])
            + rad("g", [(0, "#8f7bff", 0.55), (1, "#8f7bff", 0)]))
    t = f'font-family="{FONT}" font-weight="bold" font-size="150" text-anchor="middle" letter-spacing="6"'
    body = ('  <ellipse cx="400" cy="150" rx="400" ry="140" fill="url(#g)"/>\n'
            f'  <text x="370" y="200" {t} fill="#1a1040" stroke="#1a1040" stroke-width="22" stroke-linejoin="round">Velmora</text>\n'
            f'  <text x="370" y="200" {t} fill="url(#f)">Velmora</text>\n'
            '  <g transform="translate(706 6) scale(0.5)" fill="#6fd3ff">\n'
            '    <path d="M 58 38 L 150 20 L 150 46 L 58 64 Z"/><rect x="58" y="50" width="11" height="82"/>\n'
            '    <rect x="139" y="32" width="11" height="82"/>\n'
            '    <ellipse cx="48" cy="134" rx="25" ry="18.5" transform="rotate(-22 48 134)"/>\n'
            '    <ellipse cx="129" cy="116" rx="25" ry="18.5" transform="rotate(-22 129 116)"/>\n  </g>\n')
    return svg(800, 280, body, defs, "The game's name.")


def gold_pile():
    coin = gold_coin(100).split("\n", 1)[1].replace("</svg>\n", "")
    body = ""
    for i, (x, y, sc) in enumerate([(40, 150, 1.1), (170, 160, 1.1), (100, 90, 1.2), (20, 60, 0.9), (190, 60, 0.9), (110, 10, 0.9)]):
        body += f'  <g transform="translate({x} {y}) scale({sc})">\n' + coin.replace('id="', f'id="c{i}').replace("url(#", f"url(#c{i}") + "  </g>\n"
    return svg(320, 280, body, note="A heap of gold for offers and results.")


def diamond_pile():
    d = diamond(100).split("\n", 1)[1].replace("</svg>\n", "")
    body = ""
    for i, (x, y, sc) in enumerate([(20, 130, 1.2), (180, 130, 1.2), (90, 40, 1.5)]):
        body += f'  <g transform="translate({x} {y}) scale({sc})">\n' + d.replace('id="', f'id="d{i}').replace("url(#", f"url(#d{i}") + "  </g>\n"
    return svg(320, 280, body, note="A heap of diamonds for offers and results.")


def rays():
    defs = rad("g", [(0, "#ffffff", 0.8), (0.6, "#ffffff", 0.2), (1, "#ffffff", 0)])
    defs += '    <mask id="m"><rect width="512" height="512" fill="url(#g)"/></mask>\n'
    body = '  <g mask="url(#m)">\n'
    for i in range(12):
        a0, a1 = math.radians(i * 30 - 6), math.radians(i * 30 + 6)
        body += f'    <path d="M 256 256 L {f1(256 + 300*math.cos(a0))} {f1(256 + 300*math.sin(a0))} L {f1(256 + 300*math.cos(a1))} {f1(256 + 300*math.sin(a1))} Z" fill="#ffffff"/>\n'
    body += '  </g>\n'
    return svg(512, 512, body, defs, "Light rays behind a reward, white; turn it slowly.")


def song_panel_atlas(songs):
    F, sp = "SongPanel", {}
    write(F, "easy", level_badge("#7ef07a", "#1a9a5a", "The difficulty badge \"easy\"; its label is Text."))
    write(F, "normal", level_badge("#6fd3ff", "#2a6cf0", "The difficulty badge \"normal\"; its label is Text."))
    write(F, "hard", level_badge("#ff7a8a", "#c8264a", "The difficulty badge for hard songs; its label is Text."))
    write(F, "M_Heart_001b", heart_icon(72, True).replace("A full heart: a life left.", "A favourite song."))
    hp = heart_path(36, 72 * 0.12, 72 * 0.9, 72 * 0.8)
    write(F, "M_Heart_001a", svg(72, 72, f'  <path d="{hp}" fill="#ffffff" fill-opacity="0.08" stroke="#ffffff" stroke-opacity="0.75" stroke-width="4" stroke-linejoin="round"/>\n',
                                 note="Not a favourite: an outlined heart."))
    write(F, "S_Item_Bg", card(256, 220, 56, "#222860", "#141838", "#c8d0ff", 0.45, "A song row, sliced (rows are 235 apart)."))
    sp["S_Item_Bg"] = {"border": [72, 72, 72, 72]}
    write(F, "S_Btn_Play", badge(120, "#ffd866", "#ff8a1f", "#fff2c0", "play", "Play the song."))
    write(F, "S_Btn_Audition", badge(96, "#6fd3ff", "#3a4dff", "#d8f4ff", "headphones", "Listen to the song."))
    write(F, "S_Btn_Pause", badge(96, "#ff7a8a", "#c8264a", "#ffd0d8", "stop", "Stop listening."))
    defs = ""
    write(F, "S_Progress", svg(96, 96, '  <circle cx="48" cy="48" r="42" fill="none" stroke="#ffffff" stroke-width="8"/>\n',
                               note="The listening download ring: drawn Filled Radial360, white, tinted."))
    write(F, "S_Btn_Gold", pill_icon_button(240, 100, "#ffd866", "#ff8a1f", "#fff2c0", "lock", "Unlock for gold; the price is Text, sliced."))
    write(F, "S_Btn_Diamond", pill_icon_button(240, 100, "#6fd3ff", "#2a6cf0", "#d0f0ff", "lock", "Unlock for diamonds; the price is Text, sliced."))
    write(F, "S_Btn_AD", pill_icon_button(240, 100, "#7ef07a", "#1a9a5a", "#e0ffd8", "video", "Unlock by a rewarded advert, sliced."))
    for n in ("S_Btn_Gold", "S_Btn_Diamond", "S_Btn_AD"):
        sp[n] = {"border": [96, 0, 50, 0]}
    write(F, "S_Tab_Select", svg(240, 96,
                                 '  <rect x="4" y="4" width="232" height="88" rx="44" fill="url(#f)"/>\n'
                                 '  <rect x="5.5" y="5.5" width="229" height="85" rx="42.5" fill="none" stroke="#ffffff" stroke-opacity="0.55" stroke-width="3"/>\n',
                                 lin("f", [(0, "#8f7bff", 1), (1, "#4a3ad0", 1)]),
                                 "The song list's selected tab (other tabs make it transparent)."))
    for i, (sid, name, icon) in enumerate(songs):
        write(F, icon, song_icon(sid, name, i))
    return sp


def scene_atlases(scenes_table):
    for sid, icon, show, name in scenes_table:
        write("Scene", icon, scene_picture(sid, 200, 200, 44, f"The shop icon of scene {sid} ({name})."))
        write("SceneShow", show, scene_picture(sid, 540, 960, 48, f"The shop's preview of scene {sid} ({name})."))


def shop_atlas():
    F, sp = "ShopPanel", {}
    write(F, "MT009_Bg_002a", card(240, 240, 52, "#222860", "#141838", "#c8d0ff", 0.4, "A scene item, not selected."))
    write(F, "MT009_Bg_002b", card(240, 240, 52, "#5a48e0", "#2a1f8a", "#ffe08a", 1.0, "A scene item, selected.", glow="#ffd24a"))
    write(F, "MT009_Lock_001a", badge(72, "#5a5f84", "#2a2e48", "#b8bcd8", "lock", "A scene not owned."))
    write(F, "MT009_Right_001a", badge(72, "#7ef07a", "#20a84a", "#e0ffd8", "tick", "The scene in use."))
    write(F, "MT009_Frame_001", card(192, 192, 60, "#141838", "#0a0c22", "#ffe08a", 0.8, "The preview's frame, sliced."))
    sp["MT009_Frame_001"] = {"border": [72, 72, 72, 72]}
    return sp


def setting_atlas():
    F, sp = "SettingPanel", {}
    write(F, "MT010_Btn_002a", switch(True))
    write(F, "MT010_Btn_002b", switch(False))
    write(F, "MT010_Track_On", switch(True, knob=False))
    write(F, "MT010_Track_Off", switch(False, knob=False))
    defs = rad("k", [(0, "#ffffff", 1), (0.8, "#eef0ff", 1), (1, "#c8cce0", 1)], fx=0.4, fy=0.35)
    write(F, "MT010_Knob", svg(84, 84, '  <circle cx="42" cy="45" r="36" fill="#000000" fill-opacity="0.3"/>\n  <circle cx="42" cy="42" r="36" fill="url(#k)"/>\n',
                               defs, "A switch's knob, moved 46 left or right by code."))
    for k in ("music", "sound", "vibrate"):
        write(F, f"MT010_Icon_{k.capitalize()}", badge(96, "#8f7bff", "#4a3ad0", "#d8d0ff", k, f"The {k} setting."))
    write(F, "MT010_Row_Bg", card(192, 160, 56, "#222860", "#141838", "#c8d0ff", 0.4, "A settings row, sliced."))
    sp["MT010_Row_Bg"] = {"border": [64, 64, 64, 64]}
    return sp


def read_csv(name):
    import csv
    with open(os.path.join(ROOT, "content", "tables", name + ".csv"), encoding="utf-8") as f:
        return list(csv.DictReader(f))


def scenes():
    for sid in SCENES:
        for stage in (1, 2, 3):
            write("Scenes", f"Scene_00{sid}{stage}", background(sid, stage))


def write_sprites(folder, sprites):
    path = os.path.join(ART, folder, "sprites.json")
    text = json.dumps(sprites, indent=1, sort_keys=True) + "\n"
    WRITTEN.add(path)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def remove_stale(folder):
    """Pictures this script no longer makes go, so they leave the atlas too."""
    d = os.path.join(ART, folder)
    if os.path.isdir(d):
        for n in os.listdir(d):
            p = os.path.join(d, n)
            if (n.endswith(".svg") or n == "sprites.json") and p not in WRITTEN:
                os.remove(p)


def main():
    folders = ("Block", "GamePanel", "Scenes", "Main", "SongPanel", "Scene", "SceneShow", "ShopPanel", "SettingPanel")
    write_sprites("Block", block_atlas())
    write_sprites("GamePanel", game_panel_atlas())
    scenes()
    write_sprites("Main", main_atlas())
    songs = [(int(r["id"]), r["songName"], r["icon"]) for r in read_csv("song")]
    write_sprites("SongPanel", song_panel_atlas(songs))
    table = [(int(r["id"]), r["sceneIcon"], r["sceneShow"], r["sceneName"]) for r in read_csv("scene")]
    for sid, *_ in table:
        if sid not in SCENES:
            sys.exit(f"artgen: scene {sid} of the scene table has no look here")
    scene_atlases(table)
    write_sprites("ShopPanel", shop_atlas())
    write_sprites("SettingPanel", setting_atlas())
    for folder in folders:
        remove_stale(folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
