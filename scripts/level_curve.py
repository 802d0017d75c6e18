#!/usr/bin/env python3
"""Draws the difficulty curve: a person's win rate per level template, read from the table of
`handoff --check-levels`, against the band the check holds each template to.

    build/release/handoff --check-levels | tee docs/level-check.txt
    python3 scripts/level_curve.py docs/level-check.txt docs/level-curve.png

The band is the check's own (src/game/DifficultyCurve.h): level 1 at least 0.95, level 2 at
least 0.90, every level at least 0.25, the last level at most 0.50, and no level more than 0.05
above the one before it.
"""
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

FIRST_FLOOR, SECOND_FLOOR, FLOOR, LAST_CEILING, RISE = 0.95, 0.90, 0.25, 0.50, 0.05


def read_table(path):
    with open(path) as f:
        lines = [line.rstrip("\n") for line in f if line.strip()]
    header = lines[0].split()
    if header[0] != "template" or "person_win" not in header:
        sys.exit(f"{path}: not the table of --check-levels (first line: {lines[0]!r})")
    column = header.index("person_win")
    rows = []
    for line in lines[1:]:
        fields = line.split()
        if not fields[0].isdigit():
            continue
        rate = fields[column]
        rows.append((int(fields[0]), None if rate == "-" else float(rate), "ok" in fields[header.index("result"):][:1]))
    if not rows:
        sys.exit(f"{path}: the table has no rows")
    return rows


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: level_curve.py CHECK_TABLE.txt OUT.png")
    rows = read_table(sys.argv[1])
    last = max(n for n, _, _ in rows)
    levels = list(range(1, last + 1))
    floors = [FIRST_FLOOR if n == 1 else SECOND_FLOOR if n == 2 else FLOOR for n in levels]
    ceilings = [LAST_CEILING if n == last else 1.0 for n in levels]

    fig, ax = plt.subplots(figsize=(7, 4), dpi=120)
    ax.bar(levels, [c - f for f, c in zip(floors, ceilings)], bottom=floors, width=0.6, color="#9ecae1", alpha=0.6,
           label="target band")
    measured = [(n, r) for n, r, _ in rows if r is not None]
    ax.plot([n for n, _ in measured], [r for _, r in measured], "o-", color="#08519c", label="person win rate")
    # The most each level may reach after the one before it.
    rises = [(n + 1, r + RISE) for n, r in measured if n + 1 <= last]
    ax.plot([n for n, _ in rises], [min(1.0, r) for _, r in rises], "_", color="#de2d26", markersize=14,
            markeredgewidth=2, label="at most 0.05 above the level before")
    for n, r in measured:
        ax.annotate(f"{r:.2f}", (n, r), textcoords="offset points", xytext=(0, 7), ha="center", fontsize=8)
    ax.set_xticks(levels)
    ax.set_xlim(0.5, last + 0.5)
    ax.set_ylim(0.0, 1.05)
    ax.set_xlabel("level template")
    ax.set_ylabel("share of 400 tries a person wins")
    ax.set_title("Difficulty curve (handoff --check-levels)")
    ax.grid(axis="y", alpha=0.3)
    ax.legend(loc="lower left", fontsize=8)
    fig.tight_layout()
    fig.savefig(sys.argv[2])


if __name__ == "__main__":
    main()
