"""Runs one part of the Orca walk (with-orca ... orca_walk.py --part NAME ...) and reaps what it
leaves behind.

Orca starts only while no other process named orca runs for this user, and a zombie counts: with-orca
kills its Orca as it ends, and the killed Orca, no longer its child, waits as a zombie until the
system's first process reaps it, which may be long after the next part has started its Orca. So
this runs the part as the reaper of its orphans (PR_SET_CHILD_SUBREAPER): the part's Orca, openbox
and speech-dispatcher come back here once with-orca is gone and are reaped before the test ends.

An Orca that never greets, while no other Orca runs, is an Orca that failed to start, not a fault of
the program: the walk then ends with NO_GREETING and the part is run once more.

usage: orca_part.py COMMAND...
"""
import ctypes
import os
import shutil
import signal
import subprocess
import sys
import time

import e2e_support

PR_SET_CHILD_SUBREAPER = 36
# orca_walk.py's exit when Orca never greeted and no other Orca ran.
NO_GREETING = 75
ORPHANS_GONE_SECONDS = 10
OTHER_ORCA_SECONDS = 20


def become_reaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        print(f"orca-part: can't reap orphans: {os.strerror(ctypes.get_errno())}", file=sys.stderr)


def reap_orphans(seconds):
    """Reaps every process handed to us; what still runs halfway through the wait is ended."""
    deadline = time.monotonic() + seconds
    ended = False
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid:
            continue
        left = deadline - time.monotonic()
        if left <= 0:
            return
        if not ended and left < seconds / 2:
            for child in children():
                try:
                    os.kill(child, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            ended = True
        time.sleep(0.05)


def children():
    me = os.getpid()
    return [p.pid for p in e2e_support.processes() if p.parent == me]


def other_orcas():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    return found.stdout.split()


def run_once(command):
    # An Orca of an earlier part that someone else has still to reap stops ours from starting.
    deadline = time.monotonic() + OTHER_ORCA_SECONDS
    while other_orcas() and time.monotonic() < deadline:
        time.sleep(0.1)
    part = subprocess.Popen(command)
    forward = lambda signum, _frame: part.send_signal(signum)
    signal.signal(signal.SIGTERM, forward)
    signal.signal(signal.SIGINT, forward)
    code = part.wait()
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    # The walk turns the display's key repeat off while it walks; the tests after it hold keys.
    if shutil.which("xset"):
        subprocess.run(["xset", "r", "on"], timeout=30)
    reap_orphans(ORPHANS_GONE_SECONDS)
    return code


def main(command):
    if not command:
        print(__doc__, file=sys.stderr)
        return 64
    become_reaper()
    code = run_once(command)
    if code == NO_GREETING:
        print("orca-part: Orca never greeted; the part runs once more", file=sys.stderr, flush=True)
        code = run_once(command)
    return 1 if code == NO_GREETING else code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
