#!/usr/bin/env python3
"""Stages what the page ships.

Into --stage (preloaded with the game): the native build's assets without the songs and without
the pictures of the scenes a new player has not reached (those are fetched when first needed),
plus the Chinese font cut down to the characters the content and the game's own texts use.
Pictures are recompressed losslessly (optipng) on the way: they are most of the first download.
Into --page (served beside the game): every song at /pianosong/{id}.mp3, the scenes' pictures at
/lazy/..., the page itself, its service worker, its manifest and icons.
A stamp (stage/.stamp) changes only when what was staged changes.
"""
import argparse
import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess
import sys

FIRST_SCENE = re.compile(r"Resources/Scenes/Scene_001\d\.png$")
LAZY = re.compile(r"Resources/Scenes/Scene_\d+\.png$")
SONG = re.compile(r"StreamingAssets/Song/\d+\.mp3$")
FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-{}.ttc"
FONT_NUMBER = 2   # the simplified Chinese face in the collection
TEXT_FILES = (".json", ".csv", ".txt", ".song", ".cpp", ".h")


def copy_if_changed(src, dst):
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    if os.path.exists(dst) and os.path.getsize(dst) == os.path.getsize(src) and \
            os.path.getmtime(dst) >= os.path.getmtime(src):
        return
    shutil.copy2(src, dst)


def stage_picture(src, dst, optipng):
    """A PNG staged once per change of its source, recompressed without loss."""
    # Written after its source (a plain copy keeps the source's time, so is done again).
    if os.path.exists(dst) and os.path.getmtime(dst) > os.path.getmtime(src):
        return
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    tmp = dst + ".tmp.png"
    shutil.copyfile(src, tmp)
    if optipng:
        subprocess.run([optipng, "-quiet", "-o1", "-strip", "all", tmp], check=True)
    os.replace(tmp, dst)


def characters(roots):
    chars = set(chr(c) for c in range(0x20, 0x7f))
    chars.update("，。！？：；、“”‘’（）《》【】…—·％＋－×÷")
    for root in roots:
        for folder, _, files in os.walk(root):
            for name in files:
                if not name.endswith(TEXT_FILES):
                    continue
                try:
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        chars.update(ch for ch in f.read() if ord(ch) >= 0x80)
                except (UnicodeDecodeError, OSError):
                    continue
    return "".join(sorted(chars))


def subset_font(pyftsubset, weight, text_file, out):
    if os.path.exists(out) and os.path.getmtime(out) >= os.path.getmtime(text_file):
        return
    subprocess.run([pyftsubset, FONT.format(weight), f"--font-number={FONT_NUMBER}", f"--text-file={text_file}",
                    "--layout-features=*", "--no-hinting", "--desubroutinize", f"--output-file={out}"],
                   check=True)


def finish(page, sw_source):
    """After the link: the service worker names this build, so browsers see a new one."""
    h = hashlib.sha256()
    for name in ("velmora.js", "velmora.wasm", "velmora.data", "velmora.worker.js", "index.html", "audio-output.js"):
        p = os.path.join(page, name)
        if os.path.exists(p):
            with open(p, "rb") as f:
                h.update(f.read())
    text = open(sw_source, encoding="utf-8").read().replace("@BUILD@", h.hexdigest()[:16])
    out = os.path.join(page, "sw.js")
    if not os.path.exists(out) or open(out, encoding="utf-8").read() != text:
        with open(out, "w", encoding="utf-8") as f:
            f.write(text)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--finish":
        return finish(sys.argv[2], sys.argv[3])
    ap = argparse.ArgumentParser()
    ap.add_argument("--assets", required=True)
    ap.add_argument("--content", required=True, help="the source tree (content/ and src/ texts)")
    ap.add_argument("--server-songs", required=True)
    ap.add_argument("--stage", required=True)
    ap.add_argument("--page", required=True)
    ap.add_argument("--pyftsubset", required=True)
    a = ap.parse_args()
    if not os.path.isfile(os.path.join(a.assets, "settings.json")):
        sys.exit(f"stage: no native assets in {a.assets} (build the native game first)")
    web = os.path.join(a.content, "web")
    optipng = shutil.which("optipng")
    if not optipng:
        print("stage: optipng is missing (scripts/setup.sh installs it); pictures are shipped as built",
              file=sys.stderr)
    pictures = []
    wanted = set()
    for folder, _, files in os.walk(a.assets):
        for name in files:
            src = os.path.join(folder, name)
            rel = os.path.relpath(src, a.assets).replace(os.sep, "/")
            if SONG.search(rel):
                dst = os.path.join(a.page, "pianosong", name)
            elif LAZY.search(rel) and not FIRST_SCENE.search(rel):
                dst = os.path.join(a.page, "lazy", rel)
            else:
                dst = os.path.join(a.stage, rel)
                wanted.add(os.path.normpath(dst))
            if rel.endswith(".png"):
                pictures.append((src, dst))
            else:
                copy_if_changed(src, dst)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for done in [pool.submit(stage_picture, src, dst, optipng) for src, dst in pictures]:
            done.result()
    if os.path.isdir(a.server_songs):
        for name in os.listdir(a.server_songs):
            if name.endswith(".mp3"):
                copy_if_changed(os.path.join(a.server_songs, name), os.path.join(a.page, "pianosong", name))

    os.makedirs(os.path.join(a.stage, "Fonts"), exist_ok=True)
    text_file = os.path.join(a.page, "..", "font-text.txt")
    text = characters([a.assets, os.path.join(a.content, "content"), os.path.join(a.content, "src")])
    old = open(text_file, encoding="utf-8").read() if os.path.exists(text_file) else None
    if old != text:
        with open(text_file, "w", encoding="utf-8") as f:
            f.write(text)
    for weight in ("Regular", "Bold"):
        out = os.path.join(a.stage, "Fonts", f"CJK-{weight}.otf")
        subset_font(a.pyftsubset, weight, text_file, out)
        wanted.add(os.path.normpath(out))
    # Nothing left over from an earlier staging (a scene made lazy, a file removed).
    for folder, _, files in os.walk(a.stage):
        for name in files:
            p = os.path.normpath(os.path.join(folder, name))
            if p not in wanted and name != ".stamp":
                os.remove(p)

    for name in ("index.html", "manifest.webmanifest", "audio-output.js"):
        copy_if_changed(os.path.join(web, name), os.path.join(a.page, name))
    # The icons: the loading screen's emblem on the game's night background, made square.
    icon_svg = os.path.join(a.content, "content", "art", "Loading", "keys.svg")
    art = open(icon_svg, encoding="utf-8").read()
    inner = art[art.index(">", art.index("<svg")) + 1:art.rindex("</svg>")]
    square = os.path.join(a.page, "..", "icon.svg")
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="600" height="600" viewBox="0 0 600 600">'
           '<rect width="600" height="600" fill="#140c2e"/>'
           f'<svg x="30" y="88" width="540" height="414" viewBox="0 0 600 460">{inner}</svg></svg>')
    if not os.path.exists(square) or open(square, encoding="utf-8").read() != svg:
        with open(square, "w", encoding="utf-8") as f:
            f.write(svg)
    for size in (192, 512):
        out = os.path.join(a.page, f"icon-{size}.png")
        if not os.path.exists(out) or os.path.getmtime(out) < os.path.getmtime(square):
            subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", out, square], check=True)

    h = hashlib.sha256()
    for p in sorted(wanted):
        st = os.stat(p)
        h.update(f"{p} {st.st_size} {st.st_mtime_ns}\n".encode())
    stamp = os.path.join(a.stage, ".stamp")
    digest = h.hexdigest()
    if not os.path.exists(stamp) or open(stamp).read() != digest:
        with open(stamp, "w") as f:
            f.write(digest)


if __name__ == "__main__":
    main()
