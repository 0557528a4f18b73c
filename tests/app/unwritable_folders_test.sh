#!/usr/bin/env bash
# Starts the real client under the test display with folders it cannot write and a damaged
# preferences file. Each run must come up, say what it can't keep in its own words, show no box of
# the toolkit's, and end cleanly on a terminate request (a box at exit would hang it or crash it).
# A folder stands where a file goes, or a file where a folder goes, so the faults hold for root too.
set -u
bin=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 $pid 2>/dev/null; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  for f in "$home"/stderr "$XDG_DATA_HOME"/Sonvela/logs/sonvela.log; do [ -f "$f" ] && { echo "--- $f"; cat "$f"; }; done
  exit 1
}
wait_for() { # command..., up to 20 seconds
  for _ in $(seq 1 400); do "$@" && return 0; kill -0 $pid 2>/dev/null || return 1; sleep 0.05; done
  return 1
}
in_file() { grep -q -- "$2" "$1" 2>/dev/null; }

start() { # a fresh home for one case
  home=$work/$1
  mkdir -p "$home"
  export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  export SONVELA_ENV=local
  log=$XDG_DATA_HOME/Sonvela/logs/sonvela.log
}
run() {
  "$bin" >"$home/stdout" 2>"$home/stderr" & pid=$!
  # The show-request socket opens once the main window is up.
  wait_for test -S "$XDG_RUNTIME_DIR/sonvela/Sonvela.Desktop.ShowRunning" || fail "$1: the program did not come up"
}
stop() {
  kill -TERM $pid
  for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.05; done
  kill -0 $pid 2>/dev/null && fail "$1: a terminate request left it running (a box in the way?)"
  wait $pid; local rc=$?
  pid=
  [ $rc -eq 0 ] || fail "$1: exit code $rc"
  if in_file "$home/stderr" "Gtk-CRITICAL"; then fail "$1: GTK critical"; fi
}

# 1. The log file can't be opened: the program runs without one and says so once.
start log
mkdir -p "$XDG_DATA_HOME/Sonvela/logs/sonvela.log"
run "unwritable log"
in_file "$home/stderr" "no log file this run" || fail "unwritable log: not said on standard error"
stop "unwritable log"

# 2. The preferences folder can't be made: preferences can't be kept, said in the program's words.
start config
mkdir -p "$XDG_CONFIG_HOME"
echo "not a folder" >"$XDG_CONFIG_HOME/Sonvela"
run "unwritable preferences"
wait_for in_file "$log" "settings: preferences can't be kept" || fail "unwritable preferences: not told"
stop "unwritable preferences"

# 3. A damaged preferences file is set aside and the run starts from the defaults.
start damaged
mkdir -p "$XDG_CONFIG_HOME/Sonvela"
printf '[Window]\nCloseAction=exit\n[Audio\n=broken line\n' >"$XDG_CONFIG_HOME/Sonvela/Sonvela.conf"
run "damaged preferences"
wait_for in_file "$log" "settings: the preferences file was damaged" || fail "damaged preferences: not told"
[ -f "$XDG_CONFIG_HOME/Sonvela/Sonvela.conf.damaged" ] || fail "damaged preferences: not set aside"
in_file "$XDG_CONFIG_HOME/Sonvela/Sonvela.conf.damaged" "broken line" || fail "damaged preferences: the set-aside file changed"
stop "damaged preferences"
if in_file "$XDG_CONFIG_HOME/Sonvela/Sonvela.conf" "broken line"; then fail "damaged preferences: still in use"; fi

# 4. The kept work's folder is damaged as a disk or an older version can leave it: the old index a
#    folder, cut off, or nested 400,000 deep. Each run comes up, says it once, and the recording the
#    index named is offered as found, never deleted.
for damage in folder truncated deep; do
  start "kept-$damage"
  kept=$XDG_DATA_HOME/Sonvela/kept
  mkdir -p "$kept" && chmod 700 "$kept"
  # An Ogg Opus stream from the decoders' seeds (its first byte is the fuzzer's choice).
  tail -c +2 "$(dirname "$0")/../../fuzz/corpus/decoders/opus.bin" >"$kept/sonvela-message-1.opus"
  case $damage in
    folder) mkdir "$kept/takes.json" ;;
    truncated) printf '{"takes":[{"kind":"message","place":"103","owner":"r","file":"sonvela-message-1.op' >"$kept/takes.json" ;;
    deep) { printf '{"takes":'; head -c 400000 /dev/zero | tr '\0' '['; } >"$kept/takes.json" ;;
  esac
  run "kept store: $damage"
  wait_for in_file "$log" "app: said at the start:.*piece of kept work couldn't be read" ||
    fail "kept store ($damage): the damage was not said"
  [ "$(grep -c "couldn't be read" "$log")" -eq 1 ] || fail "kept store ($damage): said more than once"
  [ -e "$kept/sonvela-message-1.opus" ] || [ -e "$kept/set-aside/sonvela-message-1.opus" ] ||
    fail "kept store ($damage): the recording it named was deleted"
  stop "kept store: $damage"
done

echo "unwritable folders test passed"
