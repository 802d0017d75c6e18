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

data="$work/data"
fifo="$work/log.fifo"
mkdir -p "$data"
mkfifo "$work/idle.fifo"
exec 9<>"$work/idle.fifo"
index=0
killed=0; completed=0; before_win=0; in_save=0; after_save=0; unchanged=0; advanced=0
inconsistent=0; damaged=0
declare -a mode_kills=(0 0 0) mode_in_save=(0 0 0)
mode_names=("at a write or sync" "at a random time" "just after the win")
for run in $(seq 1 "$runs"); do
  ensure_state $((index + 1))
  current="${states[$index]}"
  next="${states[$((index + 1))]}"
  t=$(template_of "${current% *}")
  ensure_template "$t"
  log_before=$(stat -c %s "$data/handoff.log" 2>/dev/null || echo 0)

  # The log comes through a pipe read line by line, so that a kill can follow the win.
  rm -f "$fifo"
  mkfifo "$fifo"
  # The shell reports each killed child on its stderr; that notice is no finding.
  exec 3>&2 2>/dev/null
  tracer=()
  if (( run % 3 == 0 )); then
    # strace delivers SIGKILL as the chosen call begins, so the writes before it are all done.
    if (( RANDOM % 4 )); then
      call=pwrite64; k=$(( RANDOM % (writes[t] + 2) + 1 ))
    else
      call=fdatasync; k=$(( RANDOM % (syncs[t] + 1) + 1 ))
    fi
    moment="at $call call $k"
    tracer=("${traced[@]}" strace -f -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$k")
  fi
  "${tracer[@]}" "$bin" --headless --taps "${taps[$t]}" --data-dir "$data" >"$work/run.out" 2>"$fifo" &
  pid=$!
  killer=""
  if (( run % 3 == 0 )); then
    cat "$fifo" >/dev/null
  elif (( run % 3 == 1 )); then
    moment="$(( RANDOM % (full_ms[t] + 5) )) ms after the start"
    delay="${moment%% *}"
    (sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"; kill -KILL "$pid" 2>/dev/null) &
    killer=$!
    cat "$fifo" >/dev/null
  else
    delay_us=$(( RANDOM % 3000 ))
    moment="$delay_us us after the win"
    {
      while IFS= read -r line; do
        if [ "$line" = onComplete ]; then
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
  saw_win=0
  tail -c +"$((log_before + 1))" "$data/handoff.log" 2>/dev/null | grep -q '^onComplete$' && saw_win=1

  after="$(read_progress "$data")"
  if grep -q "not a usable store" "$work/read.log" || compgen -G "$data/*.damaged-*" >/dev/null; then
    damaged=$((damaged + 1))
    echo "run $run: a damaged store after a kill $moment" >&2
    sed 's/^/  /' "$work/read.log" >&2
    mv "$data" "$work/damaged-$run"
    mkdir -p "$data"
    index=0
    continue
  fi
  if [ "$after" = "$current" ]; then
    unchanged=$((unchanged + 1))
  elif [ "$after" = "$next" ]; then
    advanced=$((advanced + 1))
    index=$((index + 1))
  else
    inconsistent=$((inconsistent + 1))
    echo "run $run: progress '$after' after a kill $moment; expected '$current' or '$next'" >&2
  fi
  if [ "$status" = 137 ]; then
    killed=$((killed + 1))
    mode_kills[$((run % 3))]=$(( mode_kills[run % 3] + 1 ))
    if [ "$saw_win" = 0 ]; then
      before_win=$((before_win + 1))
    elif [ "$after" = "$current" ]; then
      in_save=$((in_save + 1))
      mode_in_save[$((run % 3))]=$(( mode_in_save[run % 3] + 1 ))
    else
      after_save=$((after_save + 1))
    fi
  else
    completed=$((completed + 1))
    if [ "$status" != 0 ] || ! grep -q "outcome=won" "$work/run.out"; then
      echo "run $run: ended without a win (status $status): $(cat "$work/run.out")" >&2
      inconsistent=$((inconsistent + 1))
    fi
  fi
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
p_killed=0; p_completed=0; p_before=0; p_inside=0; p_after=0; p_unchanged=0; p_bought=0
p_inconsistent=0; p_damaged=0
for run in $(seq 1 "$purchase_runs"); do
  skin="${skins[$(( run % ${#skins[@]} ))]}"
  rm -rf "$shop"
  cp -a "$seed" "$shop"
  rm -f "$fifo"
  mkfifo "$fifo"
  exec 3>&2 2>/dev/null
  tracer=()
  if (( run % 3 == 0 )); then
    if (( RANDOM % 4 )); then
      call=pwrite64; k=$(( RANDOM % (${buy_writes[$skin]:-0} + 2) + 1 ))
    else
      call=fdatasync; k=$(( RANDOM % (${buy_syncs[$skin]:-0} + 1) + 1 ))
    fi
    moment="at $call call $k"
    tracer=("${traced[@]}" strace -f -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$k")
  fi
  "${tracer[@]}" "$bin" --headless --frames 1 --buy "$skin" --data-dir "$shop" >"$work/run.out" 2>"$fifo" &
  pid=$!
  killer=""
  if (( run % 3 == 0 )); then
    cat "$fifo" >/dev/null
  elif (( run % 3 == 1 )); then
    delay=$(( RANDOM % (buy_ms[$skin] + 5) ))
    moment="$delay ms after the start"
    (sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"; kill -KILL "$pid" 2>/dev/null) &
    killer=$!
    cat "$fifo" >/dev/null
  else
    delay_us=$(( RANDOM % 3000 ))
    moment="$delay_us us after the buying line"
    {
      while IFS= read -r line; do
        if [[ "$line" == "buying $skin for "* ]]; then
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
  saw_buy=0
  grep -q "^buying $skin for " "$shop/handoff.log" 2>/dev/null && saw_buy=1

  after="$(read_wardrobe "$shop")"
  if grep -q "not a usable store" "$work/read.log" || compgen -G "$shop/*.damaged-*" >/dev/null; then
    p_damaged=$((p_damaged + 1))
    echo "purchase run $run: a damaged store after a kill $moment buying $skin" >&2
    sed 's/^/  /' "$work/read.log" >&2
    mv "$shop" "$work/damaged-purchase-$run"
    continue
  fi
  if [ "$after" = "$seed_state" ]; then
    p_unchanged=$((p_unchanged + 1))
  elif [ "$after" = "${bought_state[$skin]}" ]; then
    p_bought=$((p_bought + 1))
  else
    p_inconsistent=$((p_inconsistent + 1))
    echo "purchase run $run: '$after' after a kill $moment buying $skin; expected '$seed_state' or '${bought_state[$skin]}'" >&2
  fi
  if [ "$status" = 137 ]; then
    p_killed=$((p_killed + 1))
    if [ "$saw_buy" = 0 ]; then
      p_before=$((p_before + 1))
    elif [ "$after" = "$seed_state" ]; then
      p_inside=$((p_inside + 1))
    else
      p_after=$((p_after + 1))
    fi
  else
    p_completed=$((p_completed + 1))
    if [ "$status" != 0 ] || ! grep -q " buy=bought " "$work/run.out"; then
      echo "purchase run $run: ended without the purchase (status $status): $(cat "$work/run.out")" >&2
      p_inconsistent=$((p_inconsistent + 1))
    fi
  fi
done
rm -f "$fifo"

echo "runs: $runs with $bin (an unkilled run takes $(printf '%s\n' "${full_ms[@]}" | sort -n | head -1) to $(printf '%s\n' "${full_ms[@]}" | sort -n | tail -1) ms)"
echo "killed: $killed (before the win: $before_win; after the win, before its save landed: $in_save; after the save: $after_save)"
for m in 1 2 0; do
  echo "  ${mode_names[$m]}: ${mode_kills[$m]} kills, ${mode_in_save[$m]} of them inside the save"
done
echo "ended before the kill: $completed"
echo "progress read after the run: unchanged $unchanged, one level on $advanced"
echo "inconsistent progress: $inconsistent; damaged stores: $damaged"
echo "purchases: $purchase_runs of ${skins[*]} (prices ${price[${skins[0]}]} and ${price[${skins[1]}]}; from '$seed_state')"
echo "  killed: $p_killed (before the buying line: $p_before; after it, the store as before: $p_inside; after it, bought: $p_after); ended before the kill: $p_completed"
echo "  store read after the run: as before $p_unchanged, bought $p_bought"
echo "  inconsistent: $p_inconsistent; damaged stores: $p_damaged"
[ "$inconsistent" = 0 ] && [ "$damaged" = 0 ] && [ "$p_inconsistent" = 0 ] && [ "$p_damaged" = 0 ]
