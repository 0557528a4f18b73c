#!/usr/bin/python3
"""End-to-end run of a voice message whose upload a terminate request cuts off: sonvela against the
local service, read through the accessible tree.

A voice message is recorded in the conversation with Jonas and sent while the service holds its
answers to changes back ("/dev/late-answers"), so the upload is still on its way when the program is
asked to end with SIGTERM, as a desktop's log-out asks. The program must end cleanly, saying what it
keeps. Started again on the same folders and signed in, it must say that the voice message is kept,
offer "Send voice message again" on that conversation, and send it: the service then holds it once.

Usage: kept_at_exit.py SONVELA FAKESERVICE SEED ARTIFACTS [TOOLS]
Needs an X display (Xvfb), an AT-SPI bus (with-a11y-bus), speech-dispatcher, xdotool and Debian's
/usr/bin/python3 with python3-pyatspi; without them it exits 77 (skipped). The program's speech is
kept in ARTIFACTS/kept-at-exit-spoken.log and a picture of a failure in ARTIFACTS.
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
from e2e_support import (StepFailed, log, wait_for, application, find, focus_window, keys,  # noqa: E402
                         press, sign_in, main_window_on_home, open_row)
from late_answers import Service, Spoken, speaking_run  # noqa: E402

CONVERSATION = 103  # with Jonas Berg
HELD_SECONDS = 30  # longer than the program runs after the send: the upload never hears back


def voice_messages(service):
    return service.count(f"/conversations/{CONVERSATION}/messages?limit=50&sort=newest",
                         lambda m: (m.get("content") or {}).get("type") == "audio")


def open_the_conversation(app):
    frame = find(app, role="frame", name="Sonvela")
    focus_window("Sonvela")
    keys("ctrl+2")
    open_row(frame, "Jonas Berg", "the conversation with Jonas")
    wait_for("the conversation's page", lambda: find(frame, role="text", name="Write a message"))
    return frame


def program_pid(client):
    """The program itself, which the started command (perhaps a wrapper) runs, or None."""
    found = e2e_support.started_program(client)
    return found.pid if found else None


def start_client(command, env, client_log_path, pyatspi):
    client, app = e2e_support.start_program(pyatspi, command, env, open(client_log_path, "a"))
    sign_in(app)
    main_window_on_home(app)
    return client, app


def record_and_cut_off(app, service, spoken, client):
    frame = open_the_conversation(app)
    press(wait_for("the record button", lambda: find(frame, role="push button", name="Record voice message")))
    wait_for("the recording to start", lambda: find(frame, role="push button", name="Stop and send"))
    started = time.monotonic()
    # The recorder takes real sound: a voice message needs a second of it.
    wait_for("a second and a half of recording", lambda: time.monotonic() - started > 1.5)
    service.late(HELD_SECONDS)
    since = len(spoken.lines())
    press(find(frame, role="push button", name="Stop and send"))
    wait_for("the program to say it sends", lambda: "Sending voice message" in spoken.lines()[since:])
    log("the voice message is on its way; the program is asked to end")
    since = len(spoken.lines())
    program = wait_for("the program's own process", lambda: program_pid(client))
    os.kill(program, signal.SIGTERM)  # as a desktop's log-out asks the program, not its wrapper
    try:
        code = client.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise StepFailed("the terminate request left the program running")
    if code != 0:
        raise StepFailed(f"the program ended with {code} on a terminate request")
    wait_for("the program to say what it keeps as it ended",
             lambda: "Kept for next time: 1 voice message that didn't go out." in spoken.lines()[since:], seconds=10)
    service.late(0)
    if voice_messages(service) != 0:
        raise StepFailed("the cut-off voice message reached the conversation anyway")
    log("the program ended cleanly before the voice message went out")


def send_it_again(app, service, spoken, since):
    # The speech log takes each sentence as a line of its own.
    wait_for("the program to say the voice message is kept",
             lambda: "Kept from last time: 1 voice message that didn't go out." in spoken.lines()[since:],
             seconds=30)
    frame = open_the_conversation(app)
    again = wait_for("Send voice message again", lambda: find(frame, role="push button",
                                                              name="Send voice message again"))
    sent_since = len(spoken.lines())
    press(again)
    wait_for("the program to say it went", lambda: "Voice message sent" in spoken.lines()[sent_since:], seconds=60)
    wait_for("the voice message at the service", lambda: voice_messages(service) == 1)
    wait_for("Send voice message again to go", lambda: find(frame, role="push button",
                                                            name="Send voice message again") is None)
    if voice_messages(service) != 1:
        raise StepFailed(f"the service holds {voice_messages(service)} voice messages of the run, not one")
    log("the kept voice message was offered again at the next start and went out once")


def run_kept_at_exit(run):
    # The keyring wrapper answers the program's keyring, so no prompt takes the keyboard; it gives
    # the program a home of its own, which is put back, since the second run must find what the
    # first kept. The sign-in lasts one run there, so each run signs in.
    command = [run.sonvela]
    if run.keyring:
        command = [run.keyring, "/usr/bin/env", f"HOME={run.env['HOME']}",
                   f"XDG_DATA_HOME={run.env['XDG_DATA_HOME']}", run.sonvela]
    talk = Service(run.ports["api"])
    spoken = Spoken(run.spoken_path)
    run.client, app = start_client(command, run.env, run.client_log_path, run.pyatspi)
    record_and_cut_off(app, talk, spoken, run.client)
    run.client = None
    wait_for("the first run to leave the accessibility bus", lambda: application(run.pyatspi) is None)
    since = len(spoken.lines())
    run.client, app = start_client(command, run.env, run.client_log_path, run.pyatspi)
    send_it_again(app, talk, spoken, since)


def main():
    return speaking_run(sys.argv[1:], __doc__, "kept-at-exit", run_kept_at_exit)


if __name__ == "__main__":
    sys.exit(main())
