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


def write(folder, name, svg):
    path = os.path.join(ART, folder, name + ".svg")
    os.makedirs(os.path.dirname(path), exist_ok=True)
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
                + lin("edge", [(0, "#ffffff", 0), (0.5, "#ffffff", 0.5), (1, "#ffffff", 0)], x2=1, y2=0))
        body = ('  <rect x="10" y="4" width="250" height="196" rx="24" fill="url(#fill)"/>\n'
                '  <rect x="10" y="4" width="250" height="20" rx="10" fill="#ffffff" fill-opacity="0.9"/>\n'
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
    return svg(W, H, body, defs, f"Scene {sid}, stage {stage}.")


def scenes():
    for sid in SCENES:
        for stage in (1, 2, 3):
            write("Scenes", f"Scene_00{sid}{stage}", background(sid, stage))


def write_sprites(folder, sprites):
    path = os.path.join(ART, folder, "sprites.json")
    with open(path, "w", encoding="utf-8") as f:
        f.write(json.dumps(sprites, indent=1, sort_keys=True) + "\n")


def clear(folder):
    d = os.path.join(ART, folder)
    if os.path.isdir(d):
        for n in os.listdir(d):
            if n.endswith(".svg") or n == "sprites.json":
                os.remove(os.path.join(d, n))


def main():
    for folder in ("Block", "GamePanel", "Scenes"):
        clear(folder)
    write_sprites("Block", block_atlas())
    write_sprites("GamePanel", game_panel_atlas())
    scenes()
    return 0


if __name__ == "__main__":
    sys.exit(main())
