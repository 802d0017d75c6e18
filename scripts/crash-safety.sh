#!/usr/bin/env bash
# Crash safety of the saved progress: RUNS times (default 200) the real binary plays the saved
# level headless with a winning tap schedule (from --solve) and is killed with SIGKILL; after
# each kill the next start must read a consistent progress, the level and coin total that one
# completed save wrote (the state before the run or the one after it), and never a damaged
# store. Levels loop: every save moves on to the next level.
#
# The runs take turns at three ways of choosing the moment: a random time in the whole run; a
# random 0 to 3 ms after the game logs "onComplete", the line it writes just before it saves the
# won level; and (through strace) the entry of a random one of the run's file writes and syncs,
# which is where a save can be cut in two (the progress commit, the analytics outbox, the
# checkpoint at exit). A kill that left "onComplete" in the log but not the new progress
# landed inside the save.
#
# Then the purchase: PURCHASE_RUNS times (CRASH_PURCHASE_RUNS, default half of RUNS, at least 6) a
# copy of a store with coins buys a skin (--buy, the cheapest ball and the cheapest kit in turn)
# and is killed in the same three ways, the third at 0 to 3 ms after the "buying" line. After
# each kill the store must hold either the coins and skins as they were or the coins less the
# price with the skin owned and worn, exactly as an unkilled purchase leaves them (the level
# and everything else as they were), and never a damaged store.
#
# Usage: scripts/crash-safety.sh [RUNS] [BINARY]   (BINARY defaults to build/release/handoff,
# built when missing). Prints the counts; exit status 1 on any inconsistent or damaged outcome.
# CRASH_SCHEDULES=FILE takes the winning taps from FILE ("TEMPLATE F1,F2,..." lines, as
# bench_SoakLevels --schedules writes them) instead of asking --solve.
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-200}"
bin="${2:-build/release/handoff}"
if [ ! -x "$bin" ]; then
  bash scripts/build.sh release >/dev/null
  bin=build/release/handoff
fi
work="build/crash-safety"
rm -rf "$work"
mkdir -p "$work"
templates=10

now_ns() { date +%s%N; }
# LeakSanitizer cannot work under ptrace, so a sanitizer build runs under strace without it.
traced=(env "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0")
template_of() { echo $(( ($1 - 1) % templates + 1 )); }

# Reads the saved progress as the next start sees it: "LEVEL COINS".
read_progress() {
  "$bin" --headless --frames 1 --data-dir "$1" 2>"$work/read.log" |
    sed -n 's/^level=\([0-9]*\) outcome=[a-z]* coins=\([0-9]*\) .*/\1 \2/p'
}

# The chain of progress states that completed saves write, from a fresh store, played without
# kills in a reference directory: states[i] is the progress after i won levels.
declare -a states
states[0]="1 0"
reference="$work/reference"
mkdir -p "$reference"
ensure_state() {
  while [ ${#states[@]} -le "$1" ]; do
    local k=$(( ${#states[@]} - 1 )) level result
    level="${states[$k]% *}"
    ensure_template "$(template_of "$level")"
    result=$("$bin" --headless --taps "${taps[$(template_of "$level")]}" --data-dir "$reference" 2>/dev/null)
    case "$result" in
      *"outcome=won"*) ;;
      *) echo "crash-safety: the reference play of level $level gave: $result" >&2; exit 1 ;;
    esac
    states[$((k + 1))]="$(read_progress "$reference")"
  done
}

# Per template, prepared when a level first needs it: the winning schedule; how long an
# unkilled run takes (median of three) and how many writes and syncs it makes, the ranges the
# kills are drawn from.
declare -a taps full_ms writes syncs
ensure_template() {
  local t="$1" line scratch start ends=()
  [ -n "${taps[$t]:-}" ] && return
  if [ -n "${CRASH_SCHEDULES:-}" ]; then
    taps[$t]=$(awk -v t="$t" '$1 == t {print $2}' "$CRASH_SCHEDULES")
  else
    line=$("$bin" --solve "$t" 2>/dev/null | grep '^win=' || true)
    taps[$t]="${line#win=}"
  fi
  if [ -z "${taps[$t]}" ] || [ "${taps[$t]}" = none ]; then
    echo "crash-safety: the bot found no win for template $t" >&2
    exit 1
  fi
  for _ in 1 2 3; do
    scratch=$(mktemp -d "$work/time.XXXXXX")
    start=$(now_ns)
    "$bin" --headless --level "$t" --save --taps "${taps[$t]}" --data-dir "$scratch" >/dev/null 2>&1
    ends+=($(( ($(now_ns) - start) / 1000000 )))
    rm -rf "$scratch"
  done
  full_ms[$t]=$(printf '%s\n' "${ends[@]}" | sort -n | sed -n 2p)
  scratch=$(mktemp -d "$work/count.XXXXXX")
  "${traced[@]}" strace -f -c -e trace=pwrite64,fdatasync -o "$work/count.txt" \
    "$bin" --headless --level "$t" --save --taps "${taps[$t]}" --data-dir "$scratch" >/dev/null 2>&1 || true
  writes[$t]=$(awk '$NF == "pwrite64" {print $4}' "$work/count.txt")
  syncs[$t]=$(awk '$NF == "fdatasync" {print $4}' "$work/count.txt")
  rm -rf "$scratch"
}

fifo="$work/log.fifo"
mkfifo "$work/idle.fifo"
exec 9<>"$work/idle.fifo"

# The counts of both phases, by "PHASE WHAT" (see judge_play).
declare -A tally
count() { tally[$1]=$(( ${tally[$1]:-0} + 1 )); }
tallied() { echo "${tally[$1]:-0}"; }

# One play, killed at a moment chosen in the way RUN % 3 picks, and waited for:
#   kill_play RUN WRITES SYNCS MS MARKER LOG COMMAND...
# 0: strace kills it at the entry of a random one of WRITES writes (pwrite64) or SYNCS syncs
# (fdatasync) that an unkilled play makes; 1: at a random time from 0 to MS + 5 ms after the
# start (MS: how long an unkilled play takes); 2: a random 0 to 3 ms after the first log line
# that matches the regular expression MARKER, written just before the save.
# Sets status (137 when killed), moment (how the moment was chosen), played (the command) and
# saw_marker (1 when the part of LOG, the store's log file, written by the play holds MARKER).
kill_play() {
  local run="$1" writes_n="$2" syncs_n="$3" ms="$4" marker="$5" logfile="$6" call k delay delay_us line
  shift 6
  played="$*"
  local log_before killer="" tracer=()
  log_before=$(stat -c %s "$logfile" 2>/dev/null || echo 0)
  # The log comes through a pipe read line by line, so that a kill can follow the marker.
  rm -f "$fifo"
  mkfifo "$fifo"
  # The shell reports each killed child on its stderr; that notice is no finding.
  exec 3>&2 2>/dev/null
  if (( run % 3 == 0 )); then
    # strace delivers SIGKILL as the chosen call begins, so the writes before it are all done.
    if (( RANDOM % 4 )); then
      call=pwrite64; k=$(( RANDOM % (${writes_n:-0} + 2) + 1 ))
    else
      call=fdatasync; k=$(( RANDOM % (${syncs_n:-0} + 1) + 1 ))
    fi
    moment="at $call call $k"
    tracer=("${traced[@]}" strace -f -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$k")
  fi
  "${tracer[@]}" "$@" >"$work/run.out" 2>"$fifo" &
  local pid=$!
  if (( run % 3 == 0 )); then
    cat "$fifo" >/dev/null
  elif (( run % 3 == 1 )); then
    delay=$(( RANDOM % (ms + 5) ))
    moment="$delay ms after the start"
    (sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"; kill -KILL "$pid" 2>/dev/null) &
    killer=$!
    cat "$fifo" >/dev/null
  else
    delay_us=$(( RANDOM % 3000 ))
    moment="$delay_us us after the line '$marker'"
    {
      while IFS= read -r line; do
        if [[ "$line" =~ $marker ]]; then
          # A pause without a fork: a read that times out on a pipe nobody writes.
          (( delay_us > 0 )) && { read -r -t "$(printf '0.%06d' "$delay_us")" -u 9 || true; }
          kill -KILL "$pid" 2>/dev/null || true
          break
        fi
      done
      cat >/dev/null
    } <"$fifo"
  fi
  status=0
  wait "$pid" 2>/dev/null || status=$?
  if [ -n "$killer" ]; then
    kill "$killer" 2>/dev/null || true
    wait "$killer" 2>/dev/null || true
  fi
  exec 2>&3 3>&-
  saw_marker=0
  {
    if [ "$(stat -c %s "$logfile" 2>/dev/null || echo 0)" -lt "$log_before" ]; then
      # The play set the log aside at its size cap: its first lines went to the rotated file.
      tail -c +"$((log_before + 1))" "$logfile.1"
      cat "$logfile"
    else
      tail -c +"$((log_before + 1))" "$logfile"
    fi
  } 2>/dev/null | grep -q -- "$marker" && saw_marker=1
  return 0
}

# Judges what the play kill_play ran left in DIR, as READER (read_progress, read_wardrobe) reads
# it at the next start:
#   judge_play PHASE RUN DIR READER BEFORE DONE SUCCESS
# The store must read as BEFORE (as the play found it) or DONE (as an unkilled play leaves it),
# and an unkilled play's result line must hold SUCCESS. Counts, under PHASE: damaged (the
# store is moved aside), unchanged, done or inconsistent; and killed (before the marker;
# inside: after it, the store as before; after: after it, the store as done) or completed;
# "kills M" and "inside M" count the same by the way kill_play chose the moment (M = RUN % 3).
# Sets verdict: damaged, unchanged, done or inconsistent.
judge_play() {
  local phase="$1" run="$2" dir="$3" reader="$4" before="$5" done_state="$6" success="$7" after
  after="$("$reader" "$dir")"
  if grep -q "not a usable store" "$work/read.log" || compgen -G "$dir/*.damaged-*" >/dev/null; then
    count "$phase damaged"
    echo "$phase run $run: a damaged store after a kill $moment of: $played" >&2
    sed 's/^/  /' "$work/read.log" >&2
    mv "$dir" "$work/damaged-$phase-$run"
    verdict=damaged
    return 0
  fi
  if [ "$after" = "$before" ]; then
    verdict=unchanged
  elif [ "$after" = "$done_state" ]; then
    verdict=done
  else
    verdict=inconsistent
    echo "$phase run $run: '$after' after a kill $moment of: $played; expected '$before' or '$done_state'" >&2
  fi
  count "$phase $verdict"
  if [ "$status" = 137 ]; then
    count "$phase killed"
    count "$phase kills $((run % 3))"
    if [ "$saw_marker" = 0 ]; then
      count "$phase before"
    elif [ "$after" = "$before" ]; then
      count "$phase inside"
      count "$phase inside $((run % 3))"
    else
      count "$phase after"
    fi
  else
    count "$phase completed"
    if [ "$status" != 0 ] || ! grep -q -- "$success" "$work/run.out"; then
      echo "$phase run $run: ended without '$success' (status $status): $(cat "$work/run.out")" >&2
      count "$phase inconsistent"
    fi
  fi
  return 0
}

data="$work/data"
mkdir -p "$data"
index=0
mode_names=("at a write or sync" "at a random time" "just after the win")
for run in $(seq 1 "$runs"); do
  ensure_state $((index + 1))
  current="${states[$index]}"
  next="${states[$((index + 1))]}"
  t=$(template_of "${current% *}")
  ensure_template "$t"
  kill_play "$run" "${writes[$t]}" "${syncs[$t]}" "${full_ms[$t]}" '^onComplete$' "$data/handoff.log" \
    "$bin" --headless --taps "${taps[$t]}" --data-dir "$data"
  judge_play level "$run" "$data" read_progress "$current" "$next" "outcome=won"
  case "$verdict" in
    damaged) mkdir -p "$data"; index=0 ;;
    done) index=$((index + 1)) ;;
  esac
done
rm -f "$fifo"

# ---- The purchase ----
purchase_runs="${CRASH_PURCHASE_RUNS:-$(( runs / 2 > 6 ? runs / 2 : 6 ))}"
skins=(ball.sunny kit.sky)
# Reads the store as the next start sees it: "LEVEL COINS ball=ID kit=ID owned=ID,...".
read_wardrobe() {
  "$bin" --headless --frames 1 --data-dir "$1" 2>"$work/read.log" |
    sed -n 's/^level=\([0-9]*\) outcome=[a-z]* coins=\([0-9]*\) frames=[0-9]* \(ball=.*\)$/\1 \2 \3/p'
}
# The price each skin is bought for, from the line the purchase logs (also when it is refused).
declare -A price
for skin in "${skins[@]}"; do
  scratch=$(mktemp -d "$work/price.XXXXXX")
  price[$skin]=$("$bin" --headless --frames 1 --buy "$skin" --data-dir "$scratch" 2>&1 >/dev/null |
    sed -n "s/^buying $skin for \([0-9]*\)$/\1/p")
  rm -rf "$scratch"
  [ -n "${price[$skin]}" ] || { echo "crash-safety: no price logged for $skin" >&2; exit 1; }
done
dearest=$(printf '%s\n' "${price[@]}" | sort -n | tail -1)
# The seed: a copy of the reference store, won on until it holds the coins for either skin. The
# level phase's schedules need not run through any coin (the soak's do not), so the seed plays on
# with the bot's winning routes, which pick coins up, and gives up with a message rather than
# playing for ever when even they leave the store short.
seed="$work/shop-seed"
cp -a "$reference" "$seed"
declare -a seed_taps
seed_plays=0
seed_progress="$(read_progress "$seed")"
while [ "${seed_progress#* }" -lt "$dearest" ]; do
  if (( seed_plays == 4 * templates )); then
    echo "crash-safety: the seed store holds ${seed_progress#* } coins after $seed_plays won levels, less than the $dearest a skin costs" >&2
    exit 1
  fi
  t=$(template_of "${seed_progress% *}")
  if [ -z "${seed_taps[$t]:-}" ]; then
    line=$("$bin" --solve "$t" 2>/dev/null | grep '^win=' || true)
    seed_taps[$t]="${line#win=}"
  fi
  result=$("$bin" --headless --taps "${seed_taps[$t]}" --data-dir "$seed" 2>/dev/null)
  case "$result" in
    *"outcome=won"*) ;;
    *) echo "crash-safety: the seed play of level ${seed_progress% *} gave: $result" >&2; exit 1 ;;
  esac
  seed_plays=$((seed_plays + 1))
  seed_progress="$(read_progress "$seed")"
done
seed_state="$(read_wardrobe "$seed")"
# What an unkilled purchase of each skin leaves, and how long it takes and how many writes and
# syncs it makes.
declare -A bought_state buy_ms buy_writes buy_syncs
for skin in "${skins[@]}"; do
  scratch=$(mktemp -d "$work/buy.XXXXXX")
  cp -a "$seed/." "$scratch/"
  start=$(now_ns)
  "$bin" --headless --frames 1 --buy "$skin" --data-dir "$scratch" >"$work/buy.out" 2>/dev/null
  buy_ms[$skin]=$(( ($(now_ns) - start) / 1000000 ))
  grep -q " buy=bought " "$work/buy.out" || { echo "crash-safety: the reference purchase of $skin gave: $(cat "$work/buy.out")" >&2; exit 1; }
  bought_state[$skin]="$(read_wardrobe "$scratch")"
  rm -rf "$scratch"
  scratch=$(mktemp -d "$work/buy.XXXXXX")
  cp -a "$seed/." "$scratch/"
  "${traced[@]}" strace -f -c -e trace=pwrite64,fdatasync -o "$work/count.txt" \
    "$bin" --headless --frames 1 --buy "$skin" --data-dir "$scratch" >/dev/null 2>&1 || true
  buy_writes[$skin]=$(awk '$NF == "pwrite64" {print $4}' "$work/count.txt")
  buy_syncs[$skin]=$(awk '$NF == "fdatasync" {print $4}' "$work/count.txt")
  rm -rf "$scratch"
done

shop="$work/shop"
for run in $(seq 1 "$purchase_runs"); do
  skin="${skins[$(( run % ${#skins[@]} ))]}"
  rm -rf "$shop"
  cp -a "$seed" "$shop"
  kill_play "$run" "${buy_writes[$skin]}" "${buy_syncs[$skin]}" "${buy_ms[$skin]}" "^buying $skin for " "$shop/handoff.log" \
    "$bin" --headless --frames 1 --buy "$skin" --data-dir "$shop"
  judge_play purchase "$run" "$shop" read_wardrobe "$seed_state" "${bought_state[$skin]}" " buy=bought "
done
rm -f "$fifo"

echo "runs: $runs with $bin (an unkilled run takes $(printf '%s\n' "${full_ms[@]}" | sort -n | head -1) to $(printf '%s\n' "${full_ms[@]}" | sort -n | tail -1) ms)"
echo "killed: $(tallied "level killed") (before the win: $(tallied "level before"); after the win, before its save landed: $(tallied "level inside"); after the save: $(tallied "level after"))"
for m in 1 2 0; do
  echo "  ${mode_names[$m]}: $(tallied "level kills $m") kills, $(tallied "level inside $m") of them inside the save"
done
echo "ended before the kill: $(tallied "level completed")"
echo "progress read after the run: unchanged $(tallied "level unchanged"), one level on $(tallied "level done")"
echo "inconsistent progress: $(tallied "level inconsistent"); damaged stores: $(tallied "level damaged")"
echo "purchases: $purchase_runs of ${skins[*]} (prices ${price[${skins[0]}]} and ${price[${skins[1]}]}; from '$seed_state')"
echo "  killed: $(tallied "purchase killed") (before the buying line: $(tallied "purchase before"); after it, the store as before: $(tallied "purchase inside"); after it, bought: $(tallied "purchase after")); ended before the kill: $(tallied "purchase completed")"
echo "  store read after the run: as before $(tallied "purchase unchanged"), bought $(tallied "purchase done")"
echo "  inconsistent: $(tallied "purchase inconsistent"); damaged stores: $(tallied "purchase damaged")"
for phase in level purchase; do
  [ "$(tallied "$phase inconsistent")" = 0 ] && [ "$(tallied "$phase damaged")" = 0 ] || exit 1
done
