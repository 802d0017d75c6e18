#!/usr/bin/env python3
"""Stages the assets of the browser build: a copy of assets/ without what the page never reads
(the debug overlay's regular font), with the game's font cut to the characters it draws and the
JSON files (scenes, templates, prefabs, glTF) written without their indentation: the one-file page
carries every byte in base64, and the whitespace was a seventh of the assets.

usage: web-assets.py ASSETS_DIR OUT_DIR
"""
import importlib.util
import shutil
import subprocess
import sys
from pathlib import Path

# The install's JSON compaction (packaging/compact-json.py), which keeps a .gltf's bytes but its
# white space, so that the compact model beside it stays current.
_spec = importlib.util.spec_from_file_location(
    "compact_json", Path(__file__).resolve().parent.parent / "packaging" / "compact-json.py")
compact_json = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(compact_json)

# Files read as JSON. Python's float repr round-trips every double, so the values the game parses
# are the same as from the indented files (the desktop and the browser play alike).
COMPACTED = {".json", ".gltf"}
# The overlay falls back to Dear ImGui's built-in font without it.
LEFT_OUT = {"Fonts/DejaVuSans.ttf"}
# The compact models (Models/*.model): the one-file page carries every byte in base64 and must stay
# within its limits, and without them the browser reads the glTF files, which give the same models.
LEFT_OUT_SUFFIXES = {".model"}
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
        if file.is_dir() or relative in LEFT_OUT or file.suffix in LEFT_OUT_SUFFIXES:
            continue
        target = out / relative
        target.parent.mkdir(parents=True, exist_ok=True)
        if relative in SUBSET:
            # Outlines, metrics and kerning: the baked distance fields need no hinting and no other layout.
            subprocess.run(["pyftsubset", str(file), f"--unicodes={BAKED}", f"--output-file={target}",
                            "--no-hinting", "--layout-features=kern", "--notdef-outline"], check=True)
        elif file.suffix in COMPACTED:
            target.write_text(compact_json.compacted(file), encoding="utf-8")
        else:
            shutil.copyfile(file, target)


if __name__ == "__main__":
    main()
