#!/usr/bin/python3
"""End-to-end run of work the program keeps through a SIGKILL: sonvela against the local service,
read through the accessible tree, killed twice and started again on the same folders each time.

First run: a text is typed into the message box of the conversation with Jonas and left there, and a
voice message is recorded there and sent while the service holds its answer to the post back
("/dev/late-answers" for that path): the service makes the message, the program never hears so, and
is killed (SIGKILL) right then. Second run: once signed in, the program settles the post by a look
at the service and says it went out; the conversation offers nothing to send again, the service
holds the voice message once and the typed text is back in the box. Then the composer records, a
title is typed, and the program is killed mid-recording. Third run: New voxlet opens the kept voxlet
with its title and its recording as far as it reached, which goes up again and is published: the
service holds it once.

Usage: kept_after_kill.py SONVELA FAKESERVICE SEED ARTIFACTS [TOOLS]
Needs an X display (Xvfb), an AT-SPI bus (with-a11y-bus), speech-dispatcher, xdotool and Debian's
/usr/bin/python3 with python3-pyatspi; without them it exits 77 (skipped). The program's speech is
kept in ARTIFACTS/kept-after-kill-spoken.log and a picture of a failure in ARTIFACTS.
"""
import os
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
from e2e_support import (StepFailed, log, wait_for, application, find, field, focus_window, keys,  # noqa: E402
                         press, set_text, stop_group, text_of)
from kept_at_exit import CONVERSATION, open_the_conversation, program_pid, start_client, voice_messages  # noqa: E402
from late_answers import RIVER, Service, Spoken, speaking_run  # noqa: E402

HELD_SECONDS = 60  # longer than the program lives after the post: it never hears the answer
TYPED = "Typed before the crash"
TITLE = "Kept through a crash"


def kill(run):
    """SIGKILL, as a crash or a power cut ends the program: nothing of its own runs after it."""
    program = wait_for("the program's own process", lambda: program_pid(run.client))
    os.kill(program, signal.SIGKILL)
    try:
        run.client.wait(timeout=20)
    except subprocess.TimeoutExpired:
        stop_group(run.client)  # the wrapper, once the program under it is gone
    run.client = None
    wait_for("the killed program to leave the accessibility bus", lambda: application(run.pyatspi) is None,
             seconds=60)
    log("the program was killed")


def post_and_kill(run, app, service, spoken):
    frame = open_the_conversation(app)
    box = wait_for("the message box", lambda: find(frame, role="text", name="Write a message"))
    set_text(box, TYPED)
    press(wait_for("the record button", lambda: find(frame, role="push button", name="Record voice message")))
    wait_for("the recording to start", lambda: find(frame, role="push button", name="Stop and send"))
    started = time.monotonic()
    wait_for("two seconds of recording", lambda: time.monotonic() - started > 2)
    service.call("POST", "/dev/late-answers",
                 {"seconds": HELD_SECONDS, "path": f"/conversations/{CONVERSATION}/messages"})
    since = len(spoken.lines())
    press(find(frame, role="push button", name="Stop and send"))
    wait_for("the program to say it sends", lambda: "Sending voice message" in spoken.lines()[since:])
    wait_for("the service to make the voice message", lambda: voice_messages(service) == 1, seconds=60)
    kill(run)
    service.late(0)


def settled_after_restart(app, service, spoken, since):
    wait_for("the program to say the post went out",
             lambda: "Went out before Sonvela closed: 1 voice message." in spoken.lines()[since:], seconds=60)
    frame = open_the_conversation(app)
    box = wait_for("the message box", lambda: find(frame, role="text", name="Write a message"))
    wait_for("the typed text back in the box", lambda: text_of(box) == TYPED)
    if find(frame, role="push button", name="Send voice message again") is not None:
        raise StepFailed("the voice message that went out is offered again")
    if voice_messages(service) != 1:
        raise StepFailed(f"the service holds {voice_messages(service)} voice messages of the run, not one")
    log("the post the program never heard back from was settled as sent; the typed text is back")
    keys("Escape")


def record_in_the_composer_and_kill(run, app):
    focus_window("Sonvela")
    keys("ctrl+n")
    composer = wait_for("the composer", lambda: find(app, role="dialog", name="New voxlet"))
    focus_window("New voxlet")
    set_text(wait_for("the title", lambda: field(composer, "Title")), TITLE)
    press(wait_for("the Record button", lambda: find(composer, role="push button", name="Record")))
    elapsed = wait_for("the recording time", lambda: field(composer, "Recording time"))
    wait_for("three seconds of recording", lambda: text_of(elapsed) >= "0:03", seconds=20)
    kill(run)


def voxlets_titled(service):
    return service.count(f"/profiles/{RIVER}/voxlets?limit=50", lambda v: v.get("title") == TITLE)


def publish_the_kept_voxlet(app, service, spoken, since):
    wait_for("the program to say the voxlet is kept",
             lambda: any("Kept from last time: a voxlet" in line for line in spoken.lines()[since:]), seconds=30)
    focus_window("Sonvela")
    keys("ctrl+n")
    composer = wait_for("the composer", lambda: find(app, role="dialog", name="New voxlet"))
    focus_window("New voxlet")
    title = wait_for("the title", lambda: field(composer, "Title"))
    wait_for("the kept title", lambda: text_of(title) == TITLE)
    audio = wait_for("the Audio line", lambda: field(composer, "Audio"))
    wait_for("the kept recording's offer", lambda: "Upload again sends it up" in text_of(audio))
    press(wait_for("Upload again", lambda: find(composer, role="push button", name="Upload again")))
    wait_for("the kept recording to be ready", lambda: "Ready to publish" in text_of(audio)
             or "failed" in text_of(audio).lower(), seconds=60)
    if "Ready to publish" not in text_of(audio):
        raise StepFailed(f"the kept recording did not go up: {text_of(audio)!r}")
    press(wait_for("Publish", lambda: find(composer, role="push button", name="Publish")))
    wait_for("the composer to close", lambda: find(app, role="dialog", name="New voxlet") is None, seconds=60)
    wait_for("the voxlet at the service", lambda: voxlets_titled(service) == 1)
    log("the voxlet kept through the kill mid-recording was published once")


def run_kept_after_kill(run):
    # As in kept_at_exit: the keyring wrapper gives the program a home of its own, put back for each
    # run, since the next run must find what the killed one kept.
    command = [run.sonvela]
    if run.keyring:
        command = [run.keyring, "/usr/bin/env", f"HOME={run.env['HOME']}",
                   f"XDG_DATA_HOME={run.env['XDG_DATA_HOME']}", run.sonvela]
    talk = Service(run.ports["api"])
    spoken = Spoken(run.spoken_path)
    run.client, app = start_client(command, run.env, run.client_log_path, run.pyatspi)
    post_and_kill(run, app, talk, spoken)

    since = len(spoken.lines())
    run.client, app = start_client(command, run.env, run.client_log_path, run.pyatspi)
    settled_after_restart(app, talk, spoken, since)
    record_in_the_composer_and_kill(run, app)

    since = len(spoken.lines())
    run.client, app = start_client(command, run.env, run.client_log_path, run.pyatspi)
    publish_the_kept_voxlet(app, talk, spoken, since)


def main():
    return speaking_run(sys.argv[1:], __doc__, "kept-after-kill", run_kept_after_kill)


if __name__ == "__main__":
    sys.exit(main())
