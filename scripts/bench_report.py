#!/usr/bin/env python3
"""Writes the performance page from the raw outputs of scripts/bench.sh (build/bench/)."""
import argparse
import datetime
import json
import os
import platform
import re
import subprocess


def run(cmd):
    try:
        return subprocess.run(cmd, shell=True, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


def machine():
    cpu = run("lscpu | sed -n 's/^Model name: *//p'") or platform.processor()
    mem_kib = run("sed -n 's/^MemTotal: *\\([0-9]*\\) kB/\\1/p' /proc/meminfo")
    mem = f"{int(mem_kib) / 1048576:.1f} GiB" if mem_kib.isdigit() else "?"
    osname = run(". /etc/os-release && echo $PRETTY_NAME")
    compiler = run("c++ --version | head -1")
    return f"{cpu}, {os.cpu_count()} logical CPUs, {mem} RAM; {osname}, Linux {platform.release()}; {compiler}"


def fields(line):
    """'key v key v ...' after the leading word and name -> dict of floats (and the name)."""
    words = line.split()
    out = {"name": words[1]}
    rest = words[2:]
    for i in range(0, len(rest) - 1, 2):
        try:
            out[rest[i]] = float(rest[i + 1])
        except ValueError:
            out[rest[i]] = rest[i + 1]
    return out


def lines(path, prefix):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [fields(l) for l in f if l.startswith(prefix + " ")]


def ratio(a, b):
    return f"{a / b:.1f}" if b else "-"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--raw", required=True)
    ap.add_argument("--runs", type=int, required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--command", required=True)
    ap.add_argument("--quick", action="store_true")
    a = ap.parse_args()
    raw = a.raw
    commit = run("git rev-parse --short HEAD")
    dirty = " (with uncommitted changes)" if run("git status --porcelain --untracked-files=no") else ""
    build_type = run(f"sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' {a.build}/CMakeCache.txt") or "?"
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")

    out = []
    w = out.append
    w("# Performance")
    w("")
    w("Written by `scripts/bench.sh`; do not edit by hand, run it again. Every figure is the median over")
    w(f"{a.runs} run{'s' if a.runs != 1 else ''}, next to a baseline measured in the same run and the ratio of the two.")
    w("")
    w(f"- Command: `{a.command}`")
    w(f"- Date: {now}")
    w(f"- Commit: {commit}{dirty}; build: `{a.build}` ({build_type})")
    w(f"- Machine: {machine()}")
    start = open(f"{raw}/load-start").read().split() if os.path.exists(f"{raw}/load-start") else ["?"] * 3
    w(f"- Load average (1, 5, 15 min) at the start: {', '.join(start)}; at the end: "
      f"{', '.join(f'{x:.1f}' for x in os.getloadavg())} (other work on the machine slows the figures down)")
    if a.quick:
        w("- The short version (CI): a smoke run whose figures are not for comparison.")
    w("")

    levels = lines(f"{raw}/levels.txt", "level")
    if levels:
        w("## Headless cost of a frame, per level")
        w("")
        w("Each template played with the bot's winning taps from its set-up to its end, every frame timed")
        w("(the world's step on the 1/60 s virtual clock: input, behaviours, physics, tweens, animators).")
        w("Baseline: a bare Bullet world holding the same bodies (copied from the set-up level: shapes,")
        w("sizes, poses; triggers as contact-free objects; kinematic bodies kept kinematic and moved every")
        w("step), stepped with the same fixed 0.02 s steps for as many frames.")
        w("Command: `bench_LevelCost --templates 1-10 --runs N`.")
        w("")
        w("| template | frames | bodies | frame median (µs) | frame p99 (µs) | Bullet median (µs) | Bullet p99 (µs) | ratio (median) |")
        w("|---|---|---|---|---|---|---|---|")
        for l in levels:
            w(f"| {l['name']} | {l['frames']:.0f} | {l['bodies']:.0f} | {l['game_median_us']:.1f} | {l['game_p99_us']:.1f} | "
              f"{l['bullet_median_us']:.1f} | {l['bullet_p99_us']:.1f} | {ratio(l['game_median_us'], l['bullet_median_us'])} |")
        w("")

    setup = lines(f"{raw}/setup.txt", "setup")
    if setup:
        w("## From the scene-loaded notification to a playable level")
        w("")
        w("The level scene's loaded notification to the end of the frame in which the level controller has")
        w("instantiated the template and wired every actor. Baseline: parsing the JSON of the level scene,")
        w("the template and every template it nests (text already in memory), the floor of any set-up.")
        w("Command: `bench_LevelCost --setup 1-10 --runs N`.")
        w("")
        w("| template | set-up (ms) | JSON parse (ms) | files | ratio |")
        w("|---|---|---|---|---|")
        for l in setup:
            w(f"| {l['name']} | {l['median_us'] / 1000:.2f} | {l['parse_us'] / 1000:.2f} | {l['files']:.0f} | "
              f"{ratio(l['median_us'], l['parse_us'])} |")
        w("")

    check = lines(f"{raw}/check.txt", "check")
    if check:
        c = check[0]
        w("## The level check over all templates")
        w("")
        w("`--check-levels`' work in process: validation and the bot's searches (win, most coins, loss) of")
        w("all ten templates. Baseline: one replay of each template's winning taps in a fresh session.")
        w("Command: `bench_LevelCost --check --runs N`.")
        w("")
        w("| level check (s) | ten replays (s) | ratio | all passed |")
        w("|---|---|---|---|")
        w(f"| {c['median_ms'] / 1000:.2f} | {c['replay_ms'] / 1000:.3f} | {ratio(c['median_ms'], c['replay_ms'])} | "
          f"{'yes' if c.get('passed') == 1 else 'no'} |")
        w("")

    render = os.path.join(raw, "render.txt")
    if os.path.exists(render):
        with open(render) as f:
            text = f.read()
        med = {}
        for l in text.splitlines():
            m = re.match(r"^(empty window|handoff)\s+median\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)", l)
            if m:
                med[m.group(1)] = [float(x) for x in m.groups()[1:]]
        w("## Start, frame time and memory with a window (Xvfb, Mesa llvmpipe)")
        w("")
        w("`bench_RenderBench`: the game playing level 10 with the bot's taps, drawn every frame, next to")
        w("`bench_EmptyWindow` (an SDL2 + GLES3 window that only clears and swaps) in the same virtual")
        w("display; process start to the end of the first drawn frame, frame times (step, draw, swap,")
        w("glFinish, no pacing) and peak resident memory. Command: `bench_RenderBench --runs N --frames 300`.")
        w("")
        if "empty window" in med and "handoff" in med:
            e, h = med["empty window"], med["handoff"]
            w("| | start to first frame (ms) | frame mean (ms) | frame p99 (ms) | peak memory (MiB) |")
            w("|---|---|---|---|---|")
            w(f"| handoff | {h[0]:.1f} | {h[1]:.2f} | {h[2]:.2f} | {h[3]:.1f} |")
            w(f"| empty window | {e[0]:.1f} | {e[1]:.2f} | {e[2]:.2f} | {e[3]:.1f} |")
            w(f"| ratio | {ratio(h[0], e[0])} | {ratio(h[1], e[1])} | {ratio(h[2], e[2])} | {ratio(h[3], e[3])} |")
            w("")
        w("Every run, as the program printed it:")
        w("")
        w("```")
        w(text.strip())
        w("```")
        w("")

    save = os.path.join(raw, "save.json")
    if os.path.exists(save):
        with open(save) as f:
            doc = json.load(f)
        times = {}
        for b in doc.get("benchmarks", []):
            name = b["run_name"].split("/")[0]
            if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration" and a.runs == 1):
                times[name] = b["real_time"]
        if "ProgressSave" in times and "RawSqliteProgressSave" in times:
            p, r = times["ProgressSave"], times["RawSqliteProgressSave"]
            w("## Saving a won level's progress")
            w("")
            w("The session controller's save (one transaction: the next level number and the coin total,")
            w("scrambled, through the preference store) against the same transaction in raw SQLite on the")
            w("same file (BEGIN, two upserts of the same bytes, COMMIT; write-ahead log, synchronous FULL).")
            w("Both wait for the disk's sync. Command: `bench_ProgressSave --benchmark_repetitions=N`.")
            w("")
            w("| progress save (µs) | raw SQLite (µs) | ratio |")
            w("|---|---|---|")
            w(f"| {p:.1f} | {r:.1f} | {ratio(p, r)} |")
            w("")

    gen = lines(f"{raw}/generated.txt", "level")
    if gen:
        w("## How the cost grows: generated levels")
        w("")
        w("Levels generated with N heroes 20 units apart along the course, N enemies patrolling lanes of")
        w("their own beside it and N coins; a 300-frame stretch after the first tap (the first hero runs,")
        w("every enemy patrols, every character animates). Baseline: the bare Bullet world of the same bodies,")
        w("as above. Command: `bench_LevelCost --generated 10,100,1000 --frames 300 --runs N`.")
        w("")
        w("| heroes and enemies | bodies | frame median (µs) | per hero and enemy (µs) | growth for 10x | Bullet median (µs) | Bullet growth for 10x | ratio | set-up and first frame (ms) | its growth for 10x |")
        w("|---|---|---|---|---|---|---|---|---|---|")
        prev = None
        for l in gen:
            n = int(l["name"].split("-")[-1])
            growth = bgrowth = fgrowth = "-"
            first = l.get("first_frames_ms", 0.0)
            if prev and n == prev[0] * 10:
                growth = ratio(l["game_median_us"], prev[1])
                bgrowth = ratio(l["bullet_median_us"], prev[2])
                fgrowth = ratio(first, prev[3])
            w(f"| {n} | {l['bodies']:.0f} | {l['game_median_us']:.1f} | {l['game_median_us'] / (2 * n):.2f} | {growth} | "
              f"{l['bullet_median_us']:.1f} | {bgrowth} | {ratio(l['game_median_us'], l['bullet_median_us'])} | "
              f"{first:.1f} | {fgrowth} |")
            prev = (n, l["game_median_us"], l["bullet_median_us"], first)
        w("")
        notes = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bench", "growth-notes.md")
        if os.path.exists(notes) and not a.quick:
            with open(notes) as f:
                w(f.read().strip())
            w("")

    print("\n".join(out))


if __name__ == "__main__":
    main()
