#!/usr/bin/env python3
"""Writes the performance page from the raw outputs of scripts/bench.sh (build/bench/)."""
import argparse
import datetime
import json
import os
import statistics
import platform
import re
import subprocess


def run(cmd):
    try:
        return subprocess.run(cmd, shell=True, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


def machine(build):
    cpu = run("lscpu | sed -n 's/^Model name: *//p'") or platform.processor()
    mem_kib = run("sed -n 's/^MemTotal: *\\([0-9]*\\) kB/\\1/p' /proc/meminfo")
    mem = f"{int(mem_kib) / 1048576:.1f} GiB" if mem_kib.isdigit() else "?"
    osname = run(". /etc/os-release && echo $PRETTY_NAME")
    cxx = run(f"sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' {build}/CMakeCache.txt") or "c++"
    compiler = run(f"{cxx} --version | head -1")
    return f"{cpu}, {os.cpu_count()} logical CPUs, {mem} RAM; {osname}, Linux {platform.release()}; {compiler}"


def allowed_cpus():
    """The cores this process may run on, as a list ('6-9'), and how many."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("Cpus_allowed_list:"):
                return line.split()[1], len(os.sched_getaffinity(0))
    return "?", 0


def profile(path):
    """perf report --stdio --sort symbol -> [(percent, symbol)], the samples count."""
    if not os.path.exists(path):
        return [], 0
    rows, samples = [], 0
    with open(path) as f:
        for line in f:
            m = re.match(r"^# Samples: ([\d.]+)([KM]?)", line)
            if m:
                samples = int(float(m.group(1)) * {"": 1, "K": 1000, "M": 1000000}[m.group(2)])
            m = re.match(r"^\s+([\d.]+)%\s+\[[.k]\]\s+(.+?)(\s{2,}.*)?$", line)
            if m:
                rows.append((float(m.group(1)), m.group(2).strip()))
    return rows, samples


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


def medians(path, runs):
    """The benchmarks of a Google Benchmark JSON file by run name: each one's median over the
    repetitions, or its one run when `runs` is 1. None when the file is not there."""
    if not os.path.exists(path):
        return None
    with open(path) as f:
        doc = json.load(f)
    return {b["run_name"]: b for b in doc.get("benchmarks", [])
            if b.get("aggregate_name") == "median" or (b.get("run_type") == "iteration" and runs == 1)}


def ratio(a, b):
    return f"{a / b:.1f}" if b else "-"


def ratio2(a, b):
    """A ratio with two decimals, for comparisons against limits like a half."""
    return f"{a / b:.2f}" if b else "-"


def growth_words(factor, scale):
    """How a growth factor for `scale` times the count reads."""
    if factor <= scale * 1.3:
        return "about linearly"
    if factor >= scale * scale * 0.7:
        return "about as the square"
    return "faster than linearly"


# What the profiled functions do, for the reader of the profiles. Keyed by the function's name;
# only those that appear in a profile are explained under it.
EXPLAINED = {
    "JointBodies": "the physics layer's lookup of the two bodies of a joint",
    "RemoveConstraintsOf": "the physics layer's removal of a body's joints when the body is rebuilt or removed",
    "NeedsWorld": "the physics layer's test of whether a body belongs in the Bullet world",
    "__dynamic_cast": "the C++ runtime's type test (component look-ups by type)",
    "ForEachBehaviour": "the frame loop's walk over every component of the world, once per hook "
    "(fixed step, frame, late frame), most of them having no such hook",
    "MarkDirty": "the transform's invalidation of its subtree's cached world matrices; every animated "
    "bone sets its local pose each frame and marks its subtree again",
    "WritePose": "the animator writing each sampled bone pose into the transforms",
    "NodeTrack::Sample": "the animator sampling each bone's keyframes",
    "SetLocalRotation": "the bone rotations the animators write",
    "DestroyNow": "the destruction of objects at the end of a frame",
}


def profile_table(w, rows, samples):
    w(f"About {samples:,} samples of the CPU clock (999 a second):")
    w("")
    w("| share | function |")
    w("|---|---|")
    for percent, symbol in rows[:12]:
        w(f"| {percent:.1f} % | `{symbol[:110]}` |")
    w("")
    notes = []
    for percent, symbol in rows[:12]:
        for key, text in EXPLAINED.items():
            if key in symbol and key not in [n[0] for n in notes]:
                notes.append((key, text))
    for key, text in notes:
        w(f"- `{key}`: {text}.")
    if notes:
        w("")


def growth_section(w, gen, raw, quick, pictures):
    w("## How the cost grows: generated levels")
    w("")
    w("Levels generated with N heroes 20 units apart along the course, N enemies patrolling lanes of")
    w("their own beside it and N coins; a 300-frame stretch after the first tap (the first hero runs,")
    w("every enemy patrols, every character animates). Baseline: the bare Bullet world of the same bodies,")
    w("as above. The last two columns are the level's set-up and its first frame, in which the physics")
    w("layer builds its world. A run fails unless every hero was set up, the tap started the level and")
    w("the ball is still in play at the end. Command: `bench_LevelCost --generated 10,100,1000 --frames 300 --runs N`.")
    w("")
    w("| heroes and enemies | bodies | frame median (µs) | frame p99 (µs) | per hero and enemy (µs) | growth for 10x | Bullet median (µs) | Bullet growth for 10x | ratio | set-up and first frame (ms) | its growth for 10x |")
    w("|---|---|---|---|---|---|---|---|---|---|---|")
    prev = None
    steps = []
    for l in gen:
        n = int(l["name"].split("-")[-1])
        growth = bgrowth = fgrowth = "-"
        first = l.get("first_frames_ms", 0.0)
        if prev and n == prev[0] * 10:
            growth = ratio(l["game_median_us"], prev[1])
            bgrowth = ratio(l["bullet_median_us"], prev[2])
            fgrowth = ratio(first, prev[3])
            steps.append((prev[0], n, l["game_median_us"] / prev[1], l["bullet_median_us"] / prev[2],
                          first / prev[3] if prev[3] else 0.0))
        w(f"| {n} | {l['bodies']:.0f} | {l['game_median_us']:.1f} | {l['game_p99_us']:.1f} | "
          f"{l['game_median_us'] / (2 * n):.2f} | {growth} | "
          f"{l['bullet_median_us']:.1f} | {bgrowth} | {ratio(l['game_median_us'], l['bullet_median_us'])} | "
          f"{first:.1f} | {fgrowth} |")
        prev = (n, l["game_median_us"], l["bullet_median_us"], first)
    w("")
    if not quick and growth_picture(gen, pictures):
        w("![The steady frame's median against the number of heroes and enemies, log-log, the game beside "
          "bare Bullet](performance-growth.png)")
        w("")
    if not steps:
        return
    w("### Where the cost grows faster than linearly, and why")
    w("")
    w("Read from the table above (linear growth would be 10 for 10 times the count):")
    w("")
    for lo, hi, g, b, f in steps:
        w(f"- From {lo:,} to {hi:,} heroes and enemies: the steady frame grows {g:.1f} times "
          f"({growth_words(g, 10)}), the bare Bullet world {b:.1f} times ({growth_words(b, 10)}), the set-up "
          f"and first frame {f:.1f} times ({growth_words(f, 10)}).")
    w("")
    setup_rows, setup_samples = profile(os.path.join(raw, "profile-setup.txt"))
    frame_rows, frame_samples = profile(os.path.join(raw, "profile-frames.txt"))
    counted, frames = counts(raw)
    if quick or not (setup_rows or frame_rows or counted):
        return
    if counted:
        counts_table(w, counted, frames, gen, raw)
    if setup_rows or frame_rows:
        w("Where the time of the generated level of 1,000 goes, sampled by `perf record` in the same run")
        w("(`bench_LevelCost --generated 1000 --frames 300 --runs 1`, perf enabled only during one phase at a")
        w("time through its control pipe; see `profile` in `scripts/bench.sh`). Shares are of self time.")
        w("")
    if setup_rows:
        w("**The set-up and the first frame:**")
        w("")
        profile_table(w, setup_rows, setup_samples)
    if frame_rows:
        w("**The 300 timed frames:**")
        w("")
        profile_table(w, frame_rows, frame_samples)
    w("What this means:")
    w("")
    w(steady_frame_reading(bool(frame_rows), counted, gen))
    w(READING)
    w("")


def counts(raw):
    """callgrind-N-F.txt (two frame counts per N) -> {N: events per frame}, (F short, F long).

    The events per frame are the differences of the two runs' totals divided by the difference in
    frames; D1 and LL add the read and the write misses of data."""
    runs = {}
    for name in sorted(os.listdir(raw)) if os.path.isdir(raw) else []:
        m = re.match(r"^callgrind-(\d+)-(\d+)\.txt$", name)
        if not m:
            continue
        events = totals = None
        with open(os.path.join(raw, name)) as f:
            for line in f:
                if line.startswith("events:"):
                    events = line.split()[1:]
                elif line.startswith("totals:"):
                    totals = [int(x) for x in line.split()[1:]]
        if events and totals and len(events) == len(totals):
            runs.setdefault(int(m.group(1)), {})[int(m.group(2))] = dict(zip(events, totals))
    out, frames = {}, None
    for n, by_frames in sorted(runs.items()):
        if len(by_frames) != 2:
            continue
        short, long = sorted(by_frames)
        a, b = by_frames[short], by_frames[long]
        per = {k: (b[k] - a[k]) / (long - short) for k in a}
        out[n] = {"Ir": per["Ir"], "D1": per["D1mr"] + per["D1mw"], "LL": per["DLmr"] + per["DLmw"],
                  "LLr": per["DLmr"], "LLw": per["DLmw"]}
        frames = (short, long)
    return out, frames


def cache_sizes():
    """This machine's data and unified caches as 'L1d 32 KiB, L2 512 KiB, L3 32 MiB (shared by cores
    0-14)', seen from the first core this process may run on, or ''."""
    try:
        core = min(os.sched_getaffinity(0))
    except (AttributeError, ValueError):
        core = 0
    base = f"/sys/devices/system/cpu/cpu{core}/cache"
    found = []
    for index in sorted(os.listdir(base)) if os.path.isdir(base) else []:
        try:
            level = open(f"{base}/{index}/level").read().strip()
            kind = open(f"{base}/{index}/type").read().strip()
            size = open(f"{base}/{index}/size").read().strip()
            shared = open(f"{base}/{index}/shared_cpu_list").read().strip()
        except OSError:
            continue
        if kind == "Instruction":
            continue
        kib = int(size.rstrip("K")) if size.endswith("K") and size[:-1].isdigit() else None
        shown = f"{kib // 1024} MiB" if kib and kib >= 1024 and kib % 1024 == 0 else f"{kib} KiB" if kib else size
        found.append(f"L{level}{'d' if kind == 'Data' else ''} {shown}" +
                     (f" (shared by cores {shared})" if shared != str(core) else ""))
    return ", ".join(found)


def cache_model(raw):
    """--D1=32768,8,64 --LL=33554432,16,64 (callgrind-model.txt) -> words for the page."""
    path = os.path.join(raw, "callgrind-model.txt")
    if not os.path.exists(path):
        return "valgrind's default model"
    levels = dict(re.findall(r"--(\w+)=([\d,]+)", open(path).read()))

    def words(level, what):
        size, ways, line = (int(x) for x in levels[level].split(","))
        shown = f"{size // 1048576} MiB" if size >= 1048576 else f"{size // 1024} KiB"
        return f"{what} of {shown}, {ways}-way, {line}-byte lines"

    return f"{words('D1', 'a first-level data cache')} and {words('LL', 'a last level')}"


def big(x):
    """A count for the page: 84,412,345 -> '84.4 M', 12,345 -> '12,345', 0.35 -> '0.35'."""
    if x >= 1e6:
        return f"{x / 1e6:.1f} M"
    if x >= 100:
        return f"{x:,.0f}"
    return f"{x:.2f}" if x < 10 else f"{x:.1f}"


def counts_table(w, counted, frames, gen, raw):
    timed = {int(l["name"].split("-")[-1]): l["game_median_us"] for l in gen}
    short, long = frames
    w("### The work and the simulated cache misses of a steady frame")
    w("")
    version = run("valgrind --version") or "valgrind"
    text = ("Counted in the same run by valgrind's callgrind: each generated level played twice, over "
            f"{short} and over {long} frames after its set-up ({version}, `valgrind --tool=callgrind "
            "--cache-sim=yes bench_LevelCost --generated N --runs 1 --frames F`, only the game's step "
            "counted; see `count` in `scripts/bench.sh`). Each figure is the difference of the two runs' "
            f"totals divided by the {long - short} frames between them, so the set-up, the first tap and "
            "the cold start of the caches fall out. Instruction counts are exact and repeat from run to run "
            "of the same build. The misses are a simulation of a cache model, not this CPU's caches: "
            f"valgrind's two levels, least recently used, no prefetching, with {cache_model(raw)}.")
    sizes = cache_sizes()
    if sizes:
        text += (f" This machine has {sizes}; the model has no level in between, so a miss in its first "
                 "level may be a hit in this CPU's second.")
    text += " The instructions per µs divide the instructions by the frame median of the table above."
    w(wrap(text).replace("\n  ", "\n"))
    w("")
    w("| heroes and enemies | instructions per frame | per hero and enemy | instructions per µs | "
      "first-level data misses per frame | per hero and enemy | last-level data misses per frame (reads + writes) | "
      "per hero and enemy |")
    w("|---|---|---|---|---|---|---|---|")
    for n, c in sorted(counted.items()):
        speed = f"{c['Ir'] / timed[n]:,.0f}" if timed.get(n) else "-"
        w(f"| {n:,} | {big(c['Ir'])} | {big(c['Ir'] / (2 * n))} | {speed} | {big(c['D1'])} | "
          f"{big(c['D1'] / (2 * n))} | {big(c['LL'])} ({big(c['LLr'])} + {big(c['LLw'])}) | {big(c['LL'] / (2 * n))} |")
    w("")
    levels = sorted(counted)
    for lo, hi in zip(levels, levels[1:]):
        a, b = counted[lo], counted[hi]
        w(f"- From {lo:,} to {hi:,} heroes and enemies ({hi / lo:.3g} times the count): instructions per frame "
          f"grow {ratio(b['Ir'], a['Ir'])} times ({growth_words(b['Ir'] / a['Ir'], hi / lo)}), first-level "
          f"misses {ratio(b['D1'], a['D1'])} times; last-level misses go from {big(a['LL'])} to {big(b['LL'])} a frame.")
    w("")


def steady_frame_reading(profiled, counted, gen):
    """The first point of "What this means": what the steady frame's growth comes from, read from
    the instruction and cache-miss counts of this run where it has them."""
    text = []
    if profiled:
        text.append("The steady frame: the functions that lead its profile each do a fixed amount of work per "
                    "component, bone or body and frame (the walk over the components for every hook, the "
                    "animators' sampling and pose writes, the transforms' invalidation, Bullet's step); none of "
                    "them walks pairs of objects.")
    timed = {int(l["name"].split("-")[-1]): l["game_median_us"] for l in gen}
    steps = [(lo, lo * 10) for lo in sorted(counted) if lo * 10 in counted and lo in timed and lo * 10 in timed]
    if not steps:
        text.append("This run has no instruction counts of the generated levels (no valgrind) to tell whether "
                    "the work per hero and enemy or the cost of each piece of it grows with the count.")
        return wrap("- " + " ".join(text))
    lo, hi = steps[-1]
    a, b = counted[lo], counted[hi]
    ig, tg = b["Ir"] / a["Ir"], timed[hi] / timed[lo]
    scale = hi / lo
    per_work, per_time, per_instruction = ig / scale, tg / scale, tg / ig
    work = "stays about the same" if abs(per_work - 1) < 0.1 else \
        f"{'rises' if per_work > 1 else 'falls'} by {abs(per_work - 1) * 100:.0f} %"
    def change(factor):
        return "stays about the same" if abs(factor - 1) < 0.1 else \
            f"{'rises' if factor > 1 else 'falls'} by {abs(factor - 1) * 100:.0f} %"

    text.append(f"From {lo:,} to {hi:,} heroes and enemies the frame's time grows {tg:.1f} times and its "
                f"instructions {ig:.1f} times. Per hero and enemy, the time {change(per_time)}: the work "
                f"{work} (from {big(a['Ir'] / (2 * lo))} to {big(b['Ir'] / (2 * hi))} instructions) and the time "
                f"per instruction {change(per_instruction)} (from {a['Ir'] / timed[lo]:,.0f} to "
                f"{b['Ir'] / timed[hi]:,.0f} instructions per µs). The times vary from run to run with the load "
                "on the other cores; the counts do not.")
    d1 = (b["D1"] / (2 * hi)) / (a["D1"] / (2 * lo))
    d1_words = "stay about the same" if abs(d1 - 1) < 0.2 else f"grow {d1:.1f} times"
    text.append(f"Simulated first-level data misses per hero and enemy {d1_words} "
                f"(from {big(a['D1'] / (2 * lo))} to {big(b['D1'] / (2 * hi))}).")
    # The smallest count from which the simulated last level misses ten times as often per hero and
    # enemy as at the count before it.
    per_ll = {n: c["LL"] / (2 * n) for n, c in counted.items()}
    levels = sorted(counted)
    jump = next(((p, n) for p, n in zip(levels, levels[1:]) if per_ll[n] >= 10 * max(per_ll[p], 0.01)
                 and per_ll[n] >= 1), None)
    if jump and lo <= jump[0] and jump[1] <= hi:
        p, n = jump
        text.append(f"Simulated last-level data misses per frame go from {big(counted[p]['LL'])} at {p:,} heroes "
                    f"and enemies to {big(counted[n]['LL'])} at {n:,} ({big(per_ll[p])} and {big(per_ll[n])} per "
                    "hero and enemy): in the model, the data a frame touches stop fitting its last level "
                    f"between {p:,} and {n:,}.")
        if per_instruction >= 1.1:
            text.append("The slower instructions come with these misses, which fits the caches being their "
                        "cause.")
        else:
            text.append("In this run the instructions did not get slower with them: the misses did not "
                        "show in the time per instruction.")
        text.append("The simulation counts the misses; what they cost on this CPU, with its prefetchers and "
                    "a last level shared with the other cores, this page does not measure.")
    else:
        text.append(f"Simulated last-level data misses per hero and enemy go from {big(per_ll[lo])} to "
                    f"{big(per_ll[hi])}: in this model the frame's data do not outgrow the last level.")
        if per_instruction >= 1.1:
            text.append("The slower instructions are not explained by its misses; this page does not measure "
                        "what does.")
    return wrap("- " + " ".join(text))


def wrap(text, width=100):
    """A list item wrapped to the page's width, its later lines indented under the first word."""
    lines, line = [], ""
    for word in text.split(" "):
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = "  " + word
        else:
            line = f"{line} {word}" if line else word
    lines.append(line)
    return "\n".join(lines)


# How to read the profiles against the growth figures, after the steady frame's point.
READING = """- Bare Bullet grows faster than linearly too (its own column), in its broadphase's pair handling.
- The set-up and first frame: until the physics layer indexed its joints by body, it walked every
  joint of the world for each body it built or removed, and every hero brings a ragdoll of both,
  which made this column grow about as the square of the count (30.7 s for 1,000 heroes and
  enemies, measured on 2026-12-23 with `bench_LevelCost --generated 10,100,1000 --frames 300 --runs 1`
  before the change). If the physics layer's joint functions (`JointBodies`, `RemoveConstraintsOf`) lead the
  set-up profile above, that term is back.
- The shipped levels have at most ten heroes and 19 enemies (see the first table), far below the
  counts where any of this shows."""


def analytics_section(w, runs_of, runs):
    def us(name):
        b = runs_of.get(name)
        return b["real_time"] if b else None

    record, add = us("RecordOneEvent"), us("OutboxAdd")
    quiet, loud = us("FrameWithLevelStart/0"), us("FrameWithLevelStart/1")
    if record is None or add is None:
        return
    w("## Recording an analytics event")
    w("")
    w("What one event costs the main thread: the push onto the outbox writer's queue (the writer")
    w("commits on its own thread meanwhile), against the durable insert each event cost the main")
    w("thread before (one write-ahead-log transaction with synchronous FULL, waiting for the disk's")
    w("sync). Then one headless frame of a world holding the analytics controller over the game's")
    w("services, without and with a level-start report in it (two events and a flush request; the")
    w("world holds nothing else, so the difference is the report's own cost on the main thread), and")
    w("the writer's commits: each pushes a burst of events and waits until its one transaction has")
    medians = f"Medians of {runs} runs" if runs != 1 else "One run"
    w(f"returned. {medians}. Command: `bench_AnalyticsOutboxBench --benchmark_repetitions=N`.")
    w("")
    w("| measure | µs |")
    w("|---|---|")
    w(f"| one event recorded (queue push) | {record:.2f} |")
    w(f"| one event written synchronously (the former way) | {add:.1f} |")
    if quiet is not None and loud is not None:
        w(f"| frame without a report | {quiet:.2f} |")
        w(f"| frame with a level-start report | {loud:.2f} |")
    for burst in (1, 6, 100):
        b = runs_of.get(f"WriterCommit/{burst}/real_time")
        if b:
            rate = b.get("items_per_second", 0)
            w(f"| writer: a commit of {burst} event{'s' if burst > 1 else ''} ({rate:,.0f} events/s) | {b['real_time']:.1f} |")
    w("")


FRAME_US = 1e6 / 60


def mixer_section(w, runs_of, runs):
    """The sound mixer: one frame of sound by the number of voices playing, a play request, and
    the synthesis of the effects at start-up."""
    def real(name):
        """The median's wall time in microseconds, whatever unit the benchmark reported in."""
        b = runs_of.get(name)
        if not b:
            return None
        return b["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b.get("time_unit", "ns")]

    frames = [(v, real(f"BM_MixerFrame/{v}")) for v in (0, 1, 4, 16)]
    frames = [(v, t) for v, t in frames if t is not None]
    if not frames:
        return
    empty = dict(frames).get(0)
    w("## Sound: the mixer's cost")
    w("")
    w("One frame of sound (800 samples at 48 kHz, what the audio device pulls per 1/60 s) rendered by")
    w("the mixer with 0 to 16 voices playing the longest effect at raised pitches (the interpolating")
    w("path), on the audio device's thread, not the game's. Baseline: the frame's 16.7 ms, of which")
    w("the column gives the share; the empty render (0 voices) also holds the benchmark's own pause")
    w("and resume of its timer around every frame. Then a play request as the game makes it (on the")
    w("main thread) and the synthesis of all the effects, once at the start of a windowed run.")
    medians = f"Medians of {runs} runs" if runs != 1 else "One run"
    w(f"{medians}. Command: `bench_MixerBench --benchmark_repetitions=N`.")
    w("")
    w("| voices | one frame of sound (µs) | over the empty render (µs) | share of a 16.7 ms frame |")
    w("|---|---|---|---|")
    for voices, t in frames:
        over = f"{t - empty:.1f}" if empty is not None and voices else "-"
        w(f"| {voices} | {t:.1f} | {over} | {t / FRAME_US * 100:.2f} % |")
    w("")
    play, synth = real("BM_MixerPlay"), real("BM_SynthesiseEffects")
    if play is not None or synth is not None:
        w("| measure | time |")
        w("|---|---|")
        if play is not None:
            w(f"| a play request (main thread) | {play * 1000:.0f} ns |")
        if synth is not None:
            w(f"| synthesising every effect (start-up) | {synth / 1000:.1f} ms |")
        w("")


def pyplot():
    """matplotlib's pyplot drawing to files, or None when it is not installed."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        return plt
    except ImportError:
        return None


def growth_picture(gen, pictures):
    plt = pyplot()
    if not pictures or not plt or len(gen) < 2:
        return False
    n = [int(l["name"].split("-")[-1]) for l in gen]
    fig, ax = plt.subplots(figsize=(6.4, 4.2), dpi=110)
    ax.loglog(n, [l["game_median_us"] for l in gen], "o-", label="Handoff's frame (median)")
    ax.loglog(n, [l["bullet_median_us"] for l in gen], "s-", label="bare Bullet, the same bodies (median)")
    lo = n[0]
    ref = gen[0]["game_median_us"]
    ax.loglog([lo, n[-1]], [ref, ref * n[-1] / lo], ":", color="grey", label="linear growth from the first")
    ax.set_xlabel("heroes and enemies")
    ax.set_ylabel("frame (µs)")
    ax.set_title("Cost of a headless frame of the generated levels")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(pictures, "performance-growth.png"))
    plt.close(fig)
    return True


def frame_time_picture(raw, pictures, names):
    plt = pyplot()
    path = os.path.join(raw, "render-times.csv")
    if not pictures or not plt or not os.path.exists(path):
        return False
    times = {}
    with open(path) as f:
        next(f)
        for line in f:
            program, _, _, ms = line.rstrip().rsplit(",", 3)
            times.setdefault(program, []).append(float(ms))
    shown = [n for n in names if n in times]
    if not shown:
        return False
    top = max(max(times[n]) for n in shown)
    bins = [top * i / 80 for i in range(81)]
    fig, ax = plt.subplots(figsize=(6.4, 4.2), dpi=110)
    for name in shown:
        v = sorted(times[name])
        mean = sum(v) / len(v)
        p99 = v[min(len(v) - 1, len(v) * 99 // 100)]
        ax.hist(v, bins=bins, histtype="step", linewidth=1.5,
                label=f"{name}: mean {mean:.1f} ms, p99 {p99:.1f} ms")
    ax.set_xlabel("frame time (ms)")
    ax.set_ylabel("frames (all runs)")
    ax.set_title("Windowed frame times, level 10, 720 x 1280, two cores")
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(pictures, "performance-frame-times.png"))
    plt.close(fig)
    return True


def render_section(w, raw, render, pictures):
    with open(render) as f:
        text = f.read()
    med = {}
    order = []
    for l in text.splitlines():
        m = re.match(r"^(.+?)\s+median\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)", l)
        if m:
            med[m.group(1)] = [float(x) for x in m.groups()[1:]]
            order.append(m.group(1))
    baselines = [n for n in order if n not in ("empty window", "handoff")]
    size = re.search(r"frames a run, (\d+x\d+)", text)
    size = size.group(1).replace("x", " x ") if size else "the default size"
    cores = open(os.path.join(raw, "render-cores")).read().strip() if os.path.exists(os.path.join(raw, "render-cores")) else "?"
    w("## Start, frame time and memory with a window (Xvfb, Mesa llvmpipe)")
    w("")
    w("`bench_RenderBench`: the game playing level 10 with the bot's winning taps from its set-up to its")
    w(f"victory (660 frames) in a {size} window on two cores (cores {cores}), drawn every frame, next to")
    w("`bench_EmptyWindow` (an SDL2 + GLES3 window of the same size that only clears and swaps) in the same")
    if baselines:
        w(f"Xvfb and the game built from {', '.join(baselines)} (its own release build and its own bot taps, with")
        w("this tree's benchmark harness), the programs taking turns, all on Mesa's llvmpipe: process")
    else:
        w("Xvfb, the programs taking turns, all on Mesa's llvmpipe: process")
    w("start to the end of the first drawn frame, the frame time (step, draw, swap, glFinish, no")
    w("pacing; each run's mean, median and 99th percentile, then the median over the runs) and peak")
    w("resident memory. A game run fails unless it drew the scene and did not lose the level.")
    w("Command: `taskset -c A,B bench_RenderBench --runs N --frames 660 --size 720x1280 --baseline DIR`.")
    w("")
    if "empty window" in med and "handoff" in med:
        e, h = med["empty window"], med["handoff"]
        # Columns: first frame, median, mean, p99, peak.
        w("| | start to first frame (ms) | frame mean (ms) | frame median (ms) | frame p99 (ms) | peak memory (MiB) |")
        w("|---|---|---|---|---|---|")
        w(f"| handoff | {h[0]:.1f} | {h[2]:.2f} | {h[1]:.2f} | {h[3]:.2f} | {h[4]:.1f} |")
        for b in baselines:
            x = med[b]
            w(f"| handoff at {b} | {x[0]:.1f} | {x[2]:.2f} | {x[1]:.2f} | {x[3]:.2f} | {x[4]:.1f} |")
        w(f"| empty window | {e[0]:.1f} | {e[2]:.2f} | {e[1]:.2f} | {e[3]:.2f} | {e[4]:.1f} |")
        w(f"| handoff / empty window | {ratio2(h[0], e[0])} | {ratio(h[2], e[2])} | {ratio(h[1], e[1])} | "
          f"{ratio(h[3], e[3])} | {ratio2(h[4], e[4])} (+{h[4] - e[4]:.1f} MiB) |")
        for b in baselines:
            x = med[b]
            w(f"| handoff / handoff at {b} | {ratio2(h[0], x[0])} | {ratio2(h[2], x[2])} | {ratio2(h[1], x[1])} | "
              f"{ratio2(h[3], x[3])} | {ratio2(h[4], x[4])} |")
        w("")
    if frame_time_picture(raw, pictures, ["handoff"] + baselines):
        w("![The distribution of the windowed frame times of every run, this build beside the baseline]"
          "(performance-frame-times.png)")
        w("")
    w("Every run, as the program printed it:")
    w("")
    w("```")
    w(text.strip())
    w("```")
    w("")


def memory_section(w, raw):
    path = os.path.join(raw, "memory.txt")
    if not os.path.exists(path):
        return
    values = {}
    for line in open(path):
        parts = line.split()
        if len(parts) == 2 and parts[1].isdigit():
            values.setdefault(parts[0], []).append(int(parts[1]) / 1024)
    if "headless" not in values or "version" not in values:
        return
    h = sorted(values["headless"])[len(values["headless"]) // 2]
    v = sorted(values["version"])[len(values["version"]) // 2]
    w("## Memory of a headless game")
    w("")
    w("Peak resident memory (`/usr/bin/time -f %M`) of `handoff --headless --level 10 --taps ...` replaying")
    w("the bot's winning taps to the victory, beside `handoff --version`, the same binary loaded doing")
    w("nothing. Neither maps SDL, GL or curl: the window library and libcurl are opened only by a mode")
    w("that draws or an upload (tests/app/LoadedLibrariesTests.cpp holds it). The windowed figures are")
    w("in the table above.")
    w("")
    w("| headless level 10 (MiB) | headless level 10 (MB, 10^6 bytes) | `--version` (MiB) | ratio |")
    w("|---|---|---|---|")
    w(f"| {h:.1f} | {h * 1024 * 1024 / 1e6:.1f} | {v:.1f} | {ratio(h, v)} |")
    w("")


def size_section(w, raw):
    path = os.path.join(raw, "size.txt")
    if not os.path.exists(path):
        return
    files, assets = [], 0
    for line in open(path):
        parts = line.split()
        if parts[0] == "file":
            files.append((parts[1], int(parts[2])))
        elif parts[0] == "assets":
            assets = int(parts[1])
    total = sum(b for _, b in files) + assets
    mib = lambda b: f"{b / 1e6:.2f}"
    w("## What an install carries")
    w("")
    w("What `cmake --install` puts under a prefix: the game's binary (which holds the engine and the")
    w("game) and its own shared libraries (the window library), stripped, and the installed assets")
    w("folder, whose JSON files go without their indentation (the system's libraries, SDL2, Bullet and")
    w("the rest, are not counted, nor the desktop entry, icons, man page and licences).")
    w("")
    w("| file | bytes | MB (10^6 bytes) |")
    w("|---|---|---|")
    for name, b in files:
        w(f"| `{name}` | {b:,} | {mib(b)} |")
    w(f"| `assets/` | {assets:,} | {mib(assets)} |")
    w(f"| total | {total:,} | {mib(total)} |")
    w("")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--raw", required=True)
    ap.add_argument("--runs", type=int, required=True)
    ap.add_argument("--build", required=True)
    ap.add_argument("--command", required=True)
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--pictures", help="the folder of the page, where its pictures are written")
    a = ap.parse_args()
    raw = a.raw
    # The commit the measured build was made from, read when the run began.
    commit = open(f"{raw}/commit").read().strip() if os.path.exists(f"{raw}/commit") else run("git rev-parse --short HEAD")
    # The build measured is the working tree: name what in it differs from the commit.
    # The working tree's changes when the run began (others may edit it while it runs).
    status = open(f"{raw}/changes").read() if os.path.exists(f"{raw}/changes") else \
        subprocess.run("git status --porcelain --untracked-files=no", shell=True, capture_output=True, text=True).stdout
    changed = [l[3:] for l in status.splitlines() if len(l) > 3 and not l[3:].startswith("docs/performance.md")]
    dirty = ""
    if changed:
        shown = ", ".join(f"`{c}`" for c in changed[:16]) + (f" and {len(changed) - 16} more" if len(changed) > 16 else "")
        dirty = f" plus uncommitted changes in the working tree, built in: {shown}"
    build_type = run(f"sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' {a.build}/CMakeCache.txt") or "?"
    now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    cpus, ncpus = allowed_cpus()
    command = a.command
    if ncpus and ncpus < (os.cpu_count() or 0):
        command = f"taskset -c {cpus} bash {command}"
    duration = ""
    if os.path.exists(f"{raw}/started"):
        end = int(open(f"{raw}/finished").read()) if os.path.exists(f"{raw}/finished") else \
            int(datetime.datetime.now().timestamp())
        seconds = end - int(open(f"{raw}/started").read())
        duration = f"; the measurements took {seconds // 60} min {seconds % 60} s"

    out = []
    w = out.append
    w("# Performance")
    w("")
    w("Written by `scripts/bench.sh`; do not edit by hand, run it again. Every figure is the median over")
    w(f"{a.runs} run{'s' if a.runs != 1 else ''}, next to a baseline measured in the same run and the ratio of the two.")
    w("")
    w(f"- Command: `{command}`")
    w(f"- Date: {now}{duration}")
    w(f"- Commit: {commit}{dirty}; build: `{a.build}` ({build_type})")
    w(f"- Machine: {machine(a.build)}")
    w(f"- Ran on: cores {cpus} ({ncpus} of {os.cpu_count()}); other work may run on the rest")
    end_load = open(f"{raw}/load-end").read().split() if os.path.exists(f"{raw}/load-end") else \
        [f"{x:.2f}" for x in os.getloadavg()]
    start = open(f"{raw}/load-start").read().split() if os.path.exists(f"{raw}/load-start") else ["?"] * 3
    w(f"- Load average (1, 5, 15 min) at the start: {', '.join(start)}; at the end: "
      f"{', '.join(end_load)} (of the whole machine; work on the other cores "
      "shares its memory bandwidth and caches, and slows the figures down)")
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
        first = [l["first_us"] for l in lines(f"{raw}/first-setup.txt", "setup") if "first_us" in l]
        warm = [l for l in setup if l["name"] == "10"]
        if first and warm:
            f = statistics.median(first)
            w("The first set-up in a process (template 10, nothing read before: each run a process of its")
            w("own, `bench_LevelCost --setup 10 --runs 1`; the templates, models and animator controllers")
            w("of the level are read on the scene loader's worker before the loaded notification), beside")
            w("the same set-up warm (the table's median):")
            w("")
            w("| first set-up in a process (ms) | warm (ms) | ratio |")
            w("|---|---|---|")
            w(f"| {f / 1000:.2f} | {warm[0]['median_us'] / 1000:.2f} | {ratio(f, warm[0]['median_us'])} |")
            w("")

    check = lines(f"{raw}/check.txt", "check")
    if check:
        c = check[0]
        w("## The level check over all templates")
        w("")
        w("`handoff --check-levels` run as a process (validation and the bot's searches for a win, the most")
        w("coins and a loss, of all ten templates; it exits 1 on a failure, which fails the benchmark).")
        w("Baseline: ten `handoff --headless --level N --taps ...` processes, each replaying template N's")
        w("winning taps once (each must print `outcome=won`): the least a check that plays every level does.")
        w("Both include process start. Command: `bench_LevelCost --check --runs N`.")
        w("")
        w("| `--check-levels` (s) | ten replays (s) | ratio | all passed | replays' game time over their wall time |")
        w("|---|---|---|---|---|")
        realtime = f"{c['replay_realtime']:.0f}x" if "replay_realtime" in c else "-"
        w(f"| {c['median_ms'] / 1000:.2f} | {c['replay_ms'] / 1000:.3f} | {ratio(c['median_ms'], c['replay_ms'])} | "
          f"{'yes' if c.get('passed') == 1 else 'no'} | {realtime} |")
        w("")
        w("The last column: the frames the ten replays played (1/60 s of game time each, from their result")
        w("lines) over the wall time of the ten processes, start-up and set-up included: how many times")
        w("faster than real time a bot's replay runs, one process per level.")
        w("")

    render = os.path.join(raw, "render.txt")
    if os.path.exists(render):
        render_section(w, raw, render, a.pictures)

    memory_section(w, raw)
    size_section(w, raw)

    save = medians(os.path.join(raw, "save.json"), a.runs)
    if save is not None:
        times = {name.split("/")[0]: b["real_time"] for name, b in save.items()}
        if "ProgressSave" in times and "RawSqliteProgressSave" in times:
            p, r = times["ProgressSave"], times["RawSqliteProgressSave"]
            w("## Saving a won level's progress")
            w("")
            w("The session controller's save (one transaction: the next level number and the coin total,")
            w("scrambled, through the preference store) against the same transaction in raw SQLite on the")
            w("same file (BEGIN, two upserts of the same bytes, COMMIT; write-ahead log, synchronous FULL).")
            fs = run(f"stat -f -c %T {raw}") or "?"
            w(f"Both wait for the disk's sync (the file in `build/bench/bench-data/`, a {fs} file system).")
            w("Command: `bench_ProgressSave --benchmark_repetitions=N`.")
            w("")
            w("| progress save (µs) | raw SQLite (µs) | ratio |")
            w("|---|---|---|")
            w(f"| {p:.1f} | {r:.1f} | {ratio(p, r)} |")
            w("")

    outbox = medians(os.path.join(raw, "outbox.json"), a.runs)
    if outbox is not None:
        analytics_section(w, outbox, a.runs)

    mixer = medians(os.path.join(raw, "mixer.json"), a.runs)
    if mixer is not None:
        mixer_section(w, mixer, a.runs)

    gen = lines(f"{raw}/generated.txt", "level")
    if gen:
        growth_section(w, gen, raw, a.quick, a.pictures)

    print("\n".join(out))


if __name__ == "__main__":
    main()
