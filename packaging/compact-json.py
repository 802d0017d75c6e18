#!/usr/bin/env python3
"""Rewrites every JSON file (.json, .gltf) under a folder of installed assets without its
indentation: the game reads the same values (Python's float repr round-trips every double), and
the whitespace is a third of those files. The source tree keeps its indented, diff-friendly files.

A .gltf loses only the white space between its tokens, every other byte kept: the compact model
beside it (Models/Hero.model) names the glTF's bytes without that white space, and is read in
its place only while they match.

usage: compact-json.py INSTALLED_ASSETS_DIR
"""
import json
import sys
from pathlib import Path


def without_whitespace(text):
    """The JSON text without the white space between its tokens (strings kept as they are)."""
    out, in_string, escaped = [], False, False
    for c in text:
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c in " \n\r\t":
            continue
        elif c == '"':
            in_string = True
        out.append(c)
    return "".join(out)


def compacted(file):
    """The text `file` is installed with; raises ValueError on a file that is not JSON."""
    text = file.read_text(encoding="utf-8")
    value = json.loads(text)
    if file.suffix == ".gltf":
        return without_whitespace(text)
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def main():
    folder = Path(sys.argv[1])
    if not folder.is_dir():
        sys.exit(f"compact-json.py: {folder} is not a folder")
    for file in sorted(folder.rglob("*")):
        if file.suffix not in {".json", ".gltf"} or not file.is_file():
            continue
        try:
            text = compacted(file)
        except ValueError as error:
            sys.exit(f"compact-json.py: {file}: {error}")
        file.write_text(text + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
