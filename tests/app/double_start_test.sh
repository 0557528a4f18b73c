#!/usr/bin/env bash
# Starts the real client twice at the same moment, again and again: on one runtime folder exactly
# one window stays (the other start asks it forward and ends); on two runtime folders sharing one
# data folder both run, but only the first keeps work in the data folder, and the second says so and
# deletes nothing of the first's.
# Usage: double_start_test.sh SONVELA [ROUNDS]
set -u
bin=$1
rounds=${2:-${SONVELA_DOUBLE_STARTS:-8}}
home=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config SONVELA_ENV=local
log=$XDG_DATA_HOME/Sonvela/logs/sonvela.log
fail() { echo "FAIL: $*"; [ -f "$log" ] && tail -40 "$log"; exit 1; }
alive() { kill -0 "$1" 2>/dev/null; }
# Waits until one of the two has ended; prints the pid that still runs, or nothing.
survivor() {
  local a=$1 b=$2
  for _ in $(seq 1 400); do
    if ! alive "$a"; then alive "$b" && echo "$b"; return; fi
    if ! alive "$b"; then echo "$a"; return; fi
    sleep 0.05
  done
  echo both
}
stop() { kill -TERM "$1" 2>/dev/null; for _ in $(seq 1 200); do alive "$1" || break; sleep 0.05; done; kill -9 "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

export XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
twice=0
for round in $(seq 1 "$rounds"); do
  "$bin" >/dev/null 2>&1 & a=$!
  "$bin" >/dev/null 2>&1 & b=$!
  pids=("$a" "$b")
  left=$(survivor "$a" "$b")
  [ -n "$left" ] || fail "round $round: both starts ended"
  if [ "$left" = both ]; then
    twice=$((twice + 1))
    stop "$a"; stop "$b"
    continue
  fi
  sleep 0.3
  alive "$left" || fail "round $round: the window that stayed ended too"
  stop "$left"
done
[ "$twice" -eq 0 ] || fail "two windows ran on one runtime folder in $twice of $rounds double starts"

# Two runtime folders, one data folder: the second run holds nothing of the first's in its hands.
mkdir -p "$home/run1" "$home/run2" && chmod 700 "$home/run1" "$home/run2"
opened=$(grep -c 'takes: work is kept in' "$log")
XDG_RUNTIME_DIR=$home/run1 "$bin" >/dev/null 2>&1 & a=$!
pids=("$a")
kept=$XDG_DATA_HOME/Sonvela/kept
for _ in $(seq 1 300); do [ "$(grep -c 'takes: work is kept in' "$log")" -gt "$opened" ] && break; sleep 0.05; done
[ "$(grep -c 'takes: work is kept in' "$log")" -gt "$opened" ] || fail "the first run keeps no work in the data folder"
# A recording the first run is making (named by no record yet) must survive the second start.
printf 'OggS' > "$kept/sonvela-recording-1.opus.part"
XDG_RUNTIME_DIR=$home/run2 "$bin" >/dev/null 2>&1 & b=$!
pids=("$a" "$b")
for _ in $(seq 1 300); do grep -q 'takes: Another Sonvela is running with the same data folder' "$log" && break; sleep 0.05; done
grep -q 'takes: Another Sonvela is running with the same data folder' "$log" || fail "the second run took the data folder too"
[ -f "$kept/sonvela-recording-1.opus.part" ] || fail "the second run deleted the first's recording"
alive "$a" || fail "the first run ended"
stop "$b"; stop "$a"
echo "double start test passed: $rounds double starts, one window each; a second data-folder run kept its hands off"
