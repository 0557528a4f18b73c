#!/usr/bin/env bash
# Starts the real client twice under the test display: the second start must end at once and bring
# the first forward; a terminate request must run the exit steps in order.
set -u
bin=$1
home=$(mktemp -d)
trap 'kill -9 $first 2>/dev/null; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export SONVELA_ENV=local
log=$XDG_DATA_HOME/Sonvela/logs/sonvela.log

fail() { echo "FAIL: $*"; [ -f "$log" ] && cat "$log"; exit 1; }
wait_for() { # pattern, seconds
  for _ in $(seq 1 $(( $2 * 20 ))); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

"$bin" & first=$!
wait_for 'sonvela desktop starting (local)' 20 || fail "no start-up line"
sleep 0.5 # the instance socket opens right after the window is shown
lines_before=$(wc -l < "$log")
timeout 10 "$bin"; rc=$?
[ $rc -ne 124 ] || fail "second start did not end"
kill -0 $first 2>/dev/null || fail "first instance died"
wait_for 'app: asked to come forward' 10 || fail "first instance was not asked to come forward"
[ "$(grep -c 'sonvela desktop starting' "$log")" -eq 1 ] || fail "second start logged a start-up line"

kill -TERM $first
for _ in $(seq 1 200); do kill -0 $first 2>/dev/null || break; sleep 0.05; done
kill -0 $first 2>/dev/null && fail "first instance did not exit"
wait $first; rc=$?
[ $rc -eq 0 ] || fail "exit code $rc"
steps=$(grep -o 'exit: [A-Za-z]* in' "$log" | awk '{print $2}' | tr '\n' ' ')
[ "$steps" = "pictures sounds hangout LiveKit playback realtime uploads executor reports services " ] || fail "steps: $steps"
grep -q 'exit: steps done in' "$log" || fail "no closing line"
echo "startup test passed (lines before second start: $lines_before)"
