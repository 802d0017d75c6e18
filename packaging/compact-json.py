#!/usr/bin/env python3
"""Rewrites every JSON file (.json, .gltf) under a folder of installed assets without its
indentation: the game reads the same values (Python's float repr round-trips every double), and
the whitespace is a third of those files. The source tree keeps its indented, diff-friendly files.

usage: compact-json.py INSTALLED_ASSETS_DIR
"""
import json
import sys
from pathlib import Path


def main():
    folder = Path(sys.argv[1])
    if not folder.is_dir():
        sys.exit(f"compact-json.py: {folder} is not a folder")
    for file in sorted(folder.rglob("*")):
        if file.suffix not in {".json", ".gltf"} or not file.is_file():
            continue
        try:
            value = json.loads(file.read_text(encoding="utf-8"))
        except ValueError as error:
            sys.exit(f"compact-json.py: {file}: {error}")
        text = json.dumps(value, ensure_ascii=False, separators=(",", ":")) + "\n"
        file.write_text(text, encoding="utf-8")


if __name__ == "__main__":
    main()
