#!/usr/bin/env python3
"""The analytics uploader against a faulty collector: real game runs, counted at both ends.

For each fault, RUNS headless game runs (level 1 won, which makes a fixed set of events) share
one fresh data folder whose analytics.json points at scripts/test-collector.py on 127.0.0.1.
Afterwards it reads what the collector stored and received, and what the outbox still holds
(opened read-only), and prints one table row: game runs, events made, stored at the collector,
transmitted twice (ids the collector received in more than one request), still in the outbox,
lost (made, but neither stored nor waiting).

  scripts/analytics-faults.py [--runs N] [--healthy-runs N] [--bin build/release/handoff] [FAULT ...]

The work goes to build/analytics-faults (ANALYTICS_FAULTS_WORK=DIR elsewhere).
Faults: healthy error500 unavailable hang cut garbage partial slow sigkill two-processes.
sigkill kills each run with SIGKILL 0 to 3 ms after it logged its win (its events are all
recorded by then, some perhaps not yet committed); two-processes starts the runs in pairs.
"""
import argparse
import json
import os
import random
import signal
import sqlite3
import subprocess
import sys
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WIN_TAPS = "2,3,70,137,203"  # level 1, from `handoff --solve 1`
FAULTS = ["healthy", "error500", "unavailable", "hang", "cut", "garbage", "partial", "slow", "sigkill",
          "two-processes"]


def post(port, path, payload):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=json.dumps(payload).encode(),
                                     headers={"Content-Type": "application/json"})
    urllib.request.urlopen(request, timeout=10).read()


def stats(port):
    return json.loads(urllib.request.urlopen(f"http://127.0.0.1:{port}/stats", timeout=10).read())


def waiting_ids(data):
    path = os.path.join(data, "analytics-outbox.db")
    if not os.path.exists(path):
        return set()
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        return {row[0] for row in db.execute("SELECT id FROM events")}
    finally:
        db.close()


def game(binary, data, **kwargs):
    kwargs.setdefault("stdout", subprocess.PIPE)
    return subprocess.Popen([binary, "--headless", "--level", "1", "--taps", WIN_TAPS, "--data-dir", data],
                            text=True, **kwargs)


def finish(process, log):
    """Waits for a run; True when it won."""
    out, _ = process.communicate()
    return "outcome=won" in (out or "")


def run_killed(binary, data):
    """One run killed 0 to 3 ms after its win; True when the kill came before the run ended."""
    process = game(binary, data, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for line in process.stderr:
        if line.strip() == "onComplete":
            time.sleep(random.uniform(0, 0.003))
            process.send_signal(signal.SIGKILL)
            break
    process.stderr.close()
    return process.wait() == -signal.SIGKILL


def events_per_run(binary, work):
    data = os.path.join(work, "count")
    os.makedirs(data, exist_ok=True)
    write_settings(data, None)
    finish(game(binary, data, stderr=subprocess.DEVNULL), None)
    return len(waiting_ids(data))


def write_settings(data, port):
    settings = {"appmetrica": {"api_key": "fault-test-appmetrica"},
                "facebook": {"app_id": "fault-test-app", "client_token": "fault-test-token"}}
    if port:
        settings["endpoint"] = f"http://127.0.0.1:{port}/batches"
    with open(os.path.join(data, "analytics.json"), "w") as out:
        json.dump(settings, out)


def measure(fault, runs, binary, port, work, per_run):
    data = os.path.join(work, fault)
    os.makedirs(data, exist_ok=True)
    write_settings(data, port)
    post(port, "/reset", {})
    post(port, "/control", {"fault": "healthy" if fault in ("sigkill", "two-processes") else fault})
    started = time.monotonic()
    killed = won = 0
    most_lost = 0  # in one kill
    logs = os.path.join(work, fault + "-runs")
    os.makedirs(logs, exist_ok=True)
    if fault == "two-processes":
        # The folder is made by one run first, as a player's is: two first starts at once are
        # another matter (the save store's creation).
        won += finish(game(binary, data, stderr=subprocess.DEVNULL), None)
        for pair_index in range(runs // 2):
            pair = [game(binary, data, stderr=open(os.path.join(logs, f"{pair_index}-{k}.log"), "w"))
                    for k in range(2)]
            won += sum(finish(process, None) for process in pair)
    else:
        for _ in range(runs):
            if fault == "sigkill":
                before = len(set(stats(port)["stored_ids"]) | waiting_ids(data))
                killed += run_killed(binary, data)
                after = len(set(stats(port)["stored_ids"]) | waiting_ids(data))
                most_lost = max(most_lost, per_run - (after - before))
            else:
                won += finish(game(binary, data, stderr=subprocess.DEVNULL), None)
    seconds = time.monotonic() - started
    collected = stats(port)
    waiting = waiting_ids(data)
    stored = set(collected["stored_ids"])
    # A killed run has made all its events by the time it logs its win; any other run counts
    # only when it won.
    made = per_run * (killed if fault == "sigkill" else won)
    lost = made - len(stored | waiting)
    return {"fault": fault, "runs": runs // 2 * 2 + 1 if fault == "two-processes" else runs, "made": made,
            "stored": len(stored), "twice": collected["twice"], "received": collected["received"],
            "waiting": len(waiting), "lost": lost, "killed": killed, "won": won, "most_lost": most_lost,
            "seconds": seconds,
            "requests": collected["requests"]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=30)
    parser.add_argument("--healthy-runs", type=int, default=100)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build/release/handoff"))
    parser.add_argument("faults", nargs="*", default=FAULTS)
    options = parser.parse_args()
    work = os.environ.get("ANALYTICS_FAULTS_WORK", os.path.join(ROOT, "build/analytics-faults"))
    subprocess.run(["rm", "-rf", work], check=True)
    os.makedirs(work)
    port_file = os.path.join(work, "port")
    collector = subprocess.Popen([sys.executable, os.path.join(ROOT, "scripts/test-collector.py"), port_file])
    try:
        for _ in range(100):
            if os.path.exists(port_file) and open(port_file).read():
                break
            time.sleep(0.05)
        port = int(open(port_file).read())
        per_run = events_per_run(options.bin, work)
        print(f"binary {options.bin}; {per_run} events per game run (level 1 won)")
        print("| fault | game runs | events made | stored at the collector | transmitted twice | still in the outbox | lost | ids received | requests | seconds |")
        print("|---|---|---|---|---|---|---|---|---|---|")
        for fault in options.faults:
            runs = options.healthy_runs if fault == "healthy" else options.runs
            row = measure(fault, runs, options.bin, port, work, per_run)
            if fault == "sigkill":
                name = f"sigkill ({row['killed']} killed; at most {row['most_lost']} lost in one kill)"
            else:
                name = fault + ("" if row["won"] == row["runs"] else f" ({row['runs'] - row['won']} runs did not win)")
            print(f"| {name} | {row['runs']} | {row['made']} | {row['stored']} | {row['twice']} | {row['waiting']} | "
                  f"{row['lost']} | {row['received']} | {row['requests']} | {row['seconds']:.0f} |", flush=True)
    finally:
        collector.terminate()
        collector.wait()


if __name__ == "__main__":
    main()
