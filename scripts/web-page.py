#!/usr/bin/env python3
"""Assembles the browser build's pages from what the web preset linked.

  BUILD/split/   index.html, handoff.{js,wasm,data}, manifest.webmanifest, sw.js, icons/: the
                 hosted, installable page
  BUILD/handoff.html  one self-contained file (program, wasm, assets, icon inlined) that also
                 opens from disk

usage: web-page.py BUILD_DIR ICONS_DIR
ICONS_DIR holds icon-<size>.png for each size in ICON_SIZES. Fails when the one-file page is
over the size limits of a playable advert.
"""
import base64
import gzip
import hashlib
import json
import shutil
import sys
from pathlib import Path

PAGE = Path(__file__).resolve().parent.parent / "src" / "app" / "page"
ICON_SIZES = [180, 192, 512]
SINGLE_LIMIT = 5 * 1000 * 1000
SINGLE_GZIP_LIMIT = 2.5 * 1000 * 1000


def icon_links(href):
    return (f'<link rel="icon" type="image/png" sizes="192x192" href="{href(192)}">\n'
            f'<link rel="apple-touch-icon" sizes="180x180" href="{href(180)}">')


def build_split(build, icons):
    split = build / "split"
    (split / "icons").mkdir(exist_ok=True)
    for size in ICON_SIZES:
        shutil.copyfile(icons / f"icon-{size}.png", split / "icons" / f"icon-{size}.png")
    manifest_icons = [{"src": f"icons/icon-{s}.png", "sizes": f"{s}x{s}", "type": "image/png", "purpose": "any"}
                      for s in ICON_SIZES if s != 180]
    (split / "manifest.webmanifest").write_text(
        (PAGE / "manifest.webmanifest").read_text().replace("@ICONS@", json.dumps(manifest_icons, indent=2)))
    head = '<link rel="manifest" href="manifest.webmanifest">\n' + icon_links(lambda s: f"icons/icon-{s}.png")
    program = ('<script src="handoff.js"></script>\n'
               "<script>\n  // Each start asks for the worker again, so that a new version is found and cached for the next.\n"
               "  if ('serviceWorker' in navigator)\n"
               "    navigator.serviceWorker.register('sw.js').then(function (r) { return r.update(); }).catch(function () {});\n"
               "</script>")
    page = (PAGE / "index.html").read_text().replace("<!--HEAD-->", head).replace("<!--PROGRAM-->", program)
    (split / "index.html").write_text(page)

    files = ["index.html", "handoff.js", "handoff.wasm", "handoff.data", "manifest.webmanifest"] + \
            [f"icons/icon-{s}.png" for s in ICON_SIZES]
    digest = hashlib.sha256()
    for name in files:
        digest.update(name.encode() + b"\0" + (split / name).read_bytes())
    worker = (PAGE / "service-worker.js").read_text() \
        .replace("@VERSION@", digest.hexdigest()[:16]) \
        .replace("@FILES@", json.dumps(["./"] + files))
    (split / "sw.js").write_text(worker)
    return [split / name for name in files + ["sw.js"]]


def build_single(build, icons):
    program = (build / "single" / "handoff.js").read_text()
    # Inside a <script> element only "</script" ends it early.
    program = program.replace("</script", "<\\/script")
    icon = lambda s: "data:image/png;base64," + base64.b64encode((icons / f"icon-{s}.png").read_bytes()).decode()
    head = icon_links(icon)
    page = (PAGE / "index.html").read_text().replace("<!--HEAD-->", head) \
        .replace("<!--PROGRAM-->", "<script>\n" + program + "\n</script>")
    out = build / "handoff.html"
    out.write_text(page)
    return out


def sizes(path):
    data = path.read_bytes()
    return len(data), len(gzip.compress(data, 9))


def main():
    build, icons = Path(sys.argv[1]), Path(sys.argv[2])
    split_files = build_split(build, icons)
    single = build_single(build, icons)
    print("web-page: split build in", build / "split")
    for f in split_files:
        raw, packed = sizes(f)
        print(f"  {f.name:22} {raw / 1e6:7.2f} MB  ({packed / 1e6:.2f} MB gzipped)")
    raw, packed = sizes(single)
    print(f"web-page: one-file page {single}: {raw / 1e6:.2f} MB ({packed / 1e6:.2f} MB gzipped)")
    if raw > SINGLE_LIMIT or packed > SINGLE_GZIP_LIMIT:
        print(f"web-page: the one-file page is over the limits (5 MB, 2.5 MB gzipped)", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
