#!/usr/bin/python3
"""How busy an idle signed-in program is after a walk through the player and a hangout.

scripts/run starts the local service and sonvela (SDL's disk driver in real time, as the newcomer's
run has it); the walk is typed through the X server and read through the accessible tree: sign in,
play the first Home voxlet and skip to its end (a finished stream), join the Book club and leave it,
then play the next voxlet and pause it. After each state has settled, the program's share of one core
is read from /proc over a quiet spell, in all and per thread, and printed; the run fails when a state
takes 1 % of a core or more.

Usage: idle_cpu_bench.py ROOT BUILD [SECONDS]   (SONVELA_TOOLS: where with-keyring is)
ROOT is the source tree, BUILD a folder holding bin/sonvela and bin/sonvela-fakeservice, SECONDS the
quiet spell measured (20 by default). Run under xvfb-run and with-a11y-bus, with Debian's python3 and
python3-pyatspi, on cores 2-7 (taskset). Not part of the test run.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import e2e_support  # noqa: E402
from e2e_support import (StepFailed, log, wait_for, application, find, focus_window, keys, sign_in,  # noqa: E402
                         main_window_on_home, stop_group)

TICKS = os.sysconf("SC_CLK_TCK")
LIMIT_PERCENT = 1.0
# Threads the LiveKit library starts (names as the kernel keeps them, cut to 15 characters).
LIBRARY_THREADS = {"SyntheticAudioD", "tokio-rt-worker", "network_thread", "worker_thread 0", "signaling_threa",
                   "AudioDeviceBuff", "rtc_event_log", "rtp_send_contro", "DecodingQueue", "EncoderQueue"}


def cpu_ticks(pid):
    """(all ticks, {thread name: ticks}) of the process so far."""
    threads = {}
    total = 0
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue  # the thread ended meanwhile
        fields = stat[stat.rindex(")") + 2:].split()
        used = int(fields[11]) + int(fields[12])  # utime and stime
        key = f"{name} ({tid})"
        threads[key] = used
        total += used
    return total, threads


def measure(pid, what, seconds):
    """Prints and returns the share of a core the program used over the quiet spell."""
    start_total, start_threads = cpu_ticks(pid)
    started = time.monotonic()
    time.sleep(seconds)
    end_total, end_threads = cpu_ticks(pid)
    elapsed = time.monotonic() - started
    percent = 100.0 * (end_total - start_total) / TICKS / elapsed
    busy = sorted(((end_threads[k] - start_threads.get(k, 0), k) for k in end_threads), reverse=True)
    library = sum(end_threads[k] - start_threads.get(k, 0) for k in end_threads
                  if k.split(" (")[0] in LIBRARY_THREADS or k.startswith("livekit"))
    own = percent - 100.0 * library / TICKS / elapsed
    log(f"{what}: {percent:.2f} % of a core over {elapsed:.0f} s, {len(end_threads)} threads; "
        f"{own:.2f} % without the LiveKit library's own threads")
    for used, name in busy[:8]:
        if used > 0:
            log(f"    {100.0 * used / TICKS / elapsed:5.2f} %  {name}")
    return percent


def app_of(node):
    while node.parent is not None and node.getRoleName() != "application":
        node = node.parent
    return node


def status_line(frame):
    bar = find(frame, role="status bar", name="Status")
    return (bar.description or "") if bar is not None else ""


def home_feed(frame):
    cell = wait_for("the Home feed", lambda: find(frame, role="table cell", contains="Dawn on the canal"))
    table = cell
    for _ in range(4):
        table = table.parent
        if table is not None and table.getRoleName() in ("table", "tree table"):
            return table
    raise StepFailed("no list around the Home feed's row")


def give_focus(node):
    import pyatspi
    node.queryComponent().grabFocus()
    wait_for("the list to take the focus", lambda: node.getState().contains(pyatspi.STATE_FOCUSED) or any(
        node.getChildAtIndex(i).getState().contains(pyatspi.STATE_FOCUSED)
        for i in range(min(node.childCount, 40))))


def play_to_the_end(frame):
    give_focus(home_feed(frame))
    keys("space")
    wait_for("the player", lambda: find(frame, role="slider", name="Volume"))
    for _ in range(12):  # ten seconds a step through a 94 s voxlet
        keys("alt+shift+Right")
        time.sleep(0.2)
    wait_for("the voxlet to finish", lambda: "Finished" in status_line(frame), seconds=60)
    log("a voxlet played to its end")


def join_and_leave_the_hangout(frame):
    keys("ctrl+3")
    cell = wait_for("the Book club", lambda: find(frame, role="table cell", contains="Book club"), seconds=60)
    e2e_support.press(cell)
    wait_for("the hangout's room", lambda: find(frame, role="push button", name="Leave hangout"), seconds=60)
    wait_for("the hangout in the status line", lambda: "In Book club" in status_line(frame), seconds=60)
    time.sleep(3)
    e2e_support.press(find(frame, role="push button", name="Leave hangout"))

    def left():
        # A leave that asks first is answered with its own button.
        for dialog in e2e_support.find_all(app_of(frame), "dialog") + e2e_support.find_all(app_of(frame), "alert"):
            button = find(dialog, role="push button", contains="Leave")
            if button is not None:
                e2e_support.press(button)
        return "In Book club" not in status_line(frame)
    wait_for("the leave", left, seconds=60, interval=0.5)
    log("joined the Book club and left it")
    keys("ctrl+1")


def play_and_pause(frame):
    feed = home_feed(frame)
    give_focus(feed)
    keys("Down", "space")
    time.sleep(2)
    keys("ctrl+p")
    time.sleep(1)
    log("the next voxlet plays and is paused")


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 64
    root, build = sys.argv[1:3]
    seconds = float(sys.argv[3]) if len(sys.argv) == 4 else 20.0
    if not os.environ.get("DISPLAY") or not e2e_support.has_a11y_bus() or shutil.which("xdotool") is None:
        log("needs an X display, an accessibility bus and xdotool; skipped")
        return 77
    import pyatspi

    workdir = tempfile.mkdtemp(prefix="sonvela-idle.")
    run = None
    try:
        env = e2e_support.private_home(workdir)
        env.update({
            "SONVELA_AUDIO_BACKEND": "sdl",
            "SDL_AUDIODRIVER": "disk",
            "SDL_DISKAUDIOFILE": "/dev/null",
            "SDL_DISKAUDIOFILEIN": "/dev/zero",
        })
        # An unlocked keyring of the run's own: a prompt of the desktop's would take the focus.
        keyring, looked = e2e_support.keyring_tool(os.path.join(root, "..", "shared", "tools"))
        output = open(os.path.join(workdir, "run.log"), "w")
        run, _ = e2e_support.start_scripts_run(root, build, workdir, env, output, keyring, looked)
        app = wait_for("sonvela on the accessibility bus", lambda: application(pyatspi))
        pid = app.get_process_id()
        sign_in(app)
        frame = main_window_on_home(app)
        focus_window("Sonvela")
        measure(pid, "signed in, nothing played", seconds)

        play_to_the_end(frame)
        try:
            join_and_leave_the_hangout(frame)
        except StepFailed as failure:
            log(f"no hangout in this walk: {failure}")
            keys("Escape", "ctrl+1")
        time.sleep(6)
        finished = measure(pid, "a finished voxlet, after a hangout", seconds)

        play_and_pause(frame)
        time.sleep(7)
        paused = measure(pid, "a paused voxlet", seconds)
        worst = max(finished, paused)
        log(f"idle: {worst:.2f} % of a core at most (limit {LIMIT_PERCENT:.0f} %)")
        return 0 if worst < LIMIT_PERCENT else 1
    except StepFailed as failure:
        log(f"FAILED: {failure}")
        return 2
    finally:
        if run is not None:
            stop_group(run)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
