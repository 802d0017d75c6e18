#!/usr/bin/env python3
"""Stages the assets of the browser build: a copy of assets/ without what the page never reads
(the debug overlay's regular font), with the game's font cut to the characters it draws.

usage: web-assets.py ASSETS_DIR OUT_DIR
"""
import shutil
import subprocess
import sys
from pathlib import Path

# The overlay falls back to Dear ImGui's built-in font without it.
LEFT_OUT = {"Fonts/DejaVuSans.ttf"}
# The characters the renderer bakes (platform/render/Font.cpp, BakedCodepoints): printable
# ASCII, Latin-1, and a few marks of punctuation and symbols.
BAKED = "U+0020-007E,U+00A0-00FF,U+2026,U+2022,U+2013,U+2014,U+2018,U+2019,U+201C,U+201D,U+20AC,U+2605,U+FFFD"
SUBSET = {"Fonts/DejaVuSans-Bold.ttf"}


def main():
    source, out = Path(sys.argv[1]), Path(sys.argv[2])
    if out.exists():
        shutil.rmtree(out)
    for file in sorted(source.rglob("*")):
        relative = file.relative_to(source).as_posix()
        if file.is_dir() or relative in LEFT_OUT:
            continue
        target = out / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        if relative in SUBSET:
            # Outlines, metrics and kerning: the baked distance fields need no hinting and no other layout.
            subprocess.run(["pyftsubset", str(file), f"--unicodes={BAKED}", f"--output-file={target}",
                            "--no-hinting", "--layout-features=kern", "--notdef-outline"], check=True)
        else:
            shutil.copyfile(file, target)


if __name__ == "__main__":
    main()
