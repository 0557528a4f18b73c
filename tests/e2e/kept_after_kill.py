#!/usr/bin/python3
"""End-to-end run of work the program keeps through SIGKILLs: sonvela against the local service, read
through the accessible tree, killed at each state a piece of work can be in and started again on the
same folders each time. The service's own counts decide: every piece is offered again or said sent,
none is lost, none is on the service twice.

1. With Jonas: a text is typed and left in the box; a voice message is recorded and sent while the
   service holds the answer to its post back ("/dev/late-answers" for that path). The service makes
   it; the program is killed before it hears so (posting, with the answer held).
2. The sign-in's look settles that post: "Went out before Sonvela closed", nothing is offered again,
   the service holds it once, the typed text is back. A text to Mina is sent while the service
   holds its answer, and a second voice message to Jonas is being recorded; killed (a text sending,
   a take recording).
3. The look says the text went out and it is not given back; the take is offered, and "Send voice
   message again" is pressed while the upload is held; killed (Send again pressed, uploading).
4. The voice message is offered again and sent: the service holds it once, and Mina's text once.
   The composer records, a title is typed; killed (composer recording).
5. New voxlet opens the kept voxlet; killed at once (a reopened voxlet).
6. New voxlet opens it again with its title and its recording as far as it reached; it goes up again
   and is published: the service holds it once.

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
from e2e_support import (StepFailed, log, wait_for, application, find, field, focus_window, keys,  # noqa: E402
                         open_row, press, set_text, stop_group, text_of)
from kept_at_exit import CONVERSATION, open_the_conversation, program_pid, start_client, voice_messages  # noqa: E402
from late_answers import RIVER, Service, Spoken, speaking_run  # noqa: E402

HELD_SECONDS = 60  # longer than the program lives after the change: it never hears the answer
MINA = 101
TYPED = "Typed before the crash"
SENT = "Sent as it crashed"
TITLE = "Kept through a crash"


def hold_answers(service, path):
    service.call("POST", "/dev/late-answers", {"seconds": HELD_SECONDS, "path": path})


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


def said_since(spoken, since, text, what, seconds=60):
    wait_for(what, lambda: any(text in line for line in spoken.lines()[since:]), seconds=seconds)


def mina_messages(service, audio):
    return service.count(f"/conversations/{MINA}/messages?limit=50&sort=newest",
                         lambda m: (m.get("content") or {}).get("type") == "audio" if audio
                         else (m.get("content") or {}).get("text") == SENT)


def open_mina(app):
    frame = find(app, role="frame", name="Sonvela")
    focus_window("Sonvela")
    keys("ctrl+2")
    open_row(frame, "Mina Castellanos", "the conversation with Mina")
    wait_for("Mina's conversation", lambda: find(frame, role="text", name="Write a message"))
    return frame


def record_a_voice_message(frame, seconds=2):
    press(wait_for("the record button", lambda: find(frame, role="push button", name="Record voice message")))
    wait_for("the recording to start", lambda: find(frame, role="push button", name="Stop and send"))
    started = time.monotonic()
    wait_for(f"{seconds} seconds of recording", lambda: time.monotonic() - started > seconds)
    press(find(frame, role="push button", name="Stop and send"))


def posting_with_the_answer_held(run, app, service, spoken):
    frame = open_the_conversation(app)
    set_text(wait_for("the message box", lambda: find(frame, role="text", name="Write a message")), TYPED)
    hold_answers(service, f"/conversations/{CONVERSATION}/messages")
    since = len(spoken.lines())
    record_a_voice_message(frame)
    said_since(spoken, since, "Sending voice message", "the program to say it sends")
    wait_for("the service to make the voice message", lambda: voice_messages(service) == 1, seconds=60)
    kill(run)
    log("killed as the voice message's post was out, its answer held")


def settled_then_text_sending_and_take_recording(run, app, service, spoken, since):
    said_since(spoken, since, "Went out before Sonvela closed: 1 voice message.", "the look to say it went out")
    frame = open_the_conversation(app)
    box = wait_for("the message box", lambda: find(frame, role="text", name="Write a message"))
    wait_for("the typed text back in the box", lambda: text_of(box) == TYPED)
    if find(frame, role="push button", name="Send voice message again") is not None:
        raise StepFailed("the voice message that went out is offered again")
    if voice_messages(service) != 1:
        raise StepFailed(f"the service holds {voice_messages(service)} voice messages to Jonas, not one")
    log("the post the program never heard back from was settled as sent; the typed text is back")
    keys("Escape")

    frame = open_mina(app)
    hold_answers(service, f"/conversations/{MINA}/messages")
    set_text(find(frame, role="text", name="Write a message"), SENT)
    press(wait_for("Send", lambda: find(frame, role="push button", name="Send")))
    wait_for("the service to make the text", lambda: mina_messages(service, audio=False) == 1, seconds=60)
    keys("Escape")
    # The text's answer is still held; a voice message to Jonas is being recorded as the run ends.
    frame = open_the_conversation(app)
    press(wait_for("the record button", lambda: find(frame, role="push button", name="Record voice message")))
    wait_for("the recording to start", lambda: find(frame, role="push button", name="Stop and send"))
    started = time.monotonic()
    wait_for("three seconds of recording", lambda: time.monotonic() - started > 3)
    kill(run)
    log("killed with a text's answer held and a voice message being recorded")


def text_settled_then_again_while_uploading(run, app, service, spoken, since):
    said_since(spoken, since, "Went out before Sonvela closed: 1 message.", "the look to say the text went out")
    service.late(0)
    frame = open_mina(app)
    box = wait_for("the message box", lambda: find(frame, role="text", name="Write a message"))
    if SENT in text_of(box):
        raise StepFailed("the text that went out was given back to the box")
    keys("Escape")
    frame = open_the_conversation(app)
    again = wait_for("Send voice message again",
                     lambda: find(frame, role="push button", name="Send voice message again"))
    hold_answers(service, "/uploads/audio/create")
    since = len(spoken.lines())
    press(again)
    said_since(spoken, since, "Sending voice message", "the program to say it sends again")
    kill(run)
    service.late(0)
    log("killed as the kept voice message was uploading again")


def sent_once_then_composer_recording(run, app, service, spoken, since):
    said_since(spoken, since, "Kept from last time: 1 voice message that didn't go out.",
               "the start to offer the voice message", seconds=30)
    frame = open_the_conversation(app)
    again = wait_for("Send voice message again",
                     lambda: find(frame, role="push button", name="Send voice message again"))
    since = len(spoken.lines())
    press(again)
    said_since(spoken, since, "Voice message sent", "the voice message to go")
    wait_for("the voice message at the service", lambda: voice_messages(service) == 2)
    counts = (voice_messages(service), mina_messages(service, audio=False))
    if counts != (2, 1):
        raise StepFailed(f"the service holds {counts[0]} voice messages to Jonas and {counts[1]} texts to Mina, "
                         "not two and one")
    log("the voice message kept through two kills went out once; the text that went as one ended, once")
    keys("Escape")

    focus_window("Sonvela")
    keys("ctrl+n")
    composer = wait_for("the composer", lambda: find(app, role="dialog", name="New voxlet"))
    focus_window("New voxlet")
    set_text(wait_for("the title", lambda: field(composer, "Title")), TITLE)
    press(wait_for("the Record button", lambda: find(composer, role="push button", name="Record")))
    elapsed = wait_for("the recording time", lambda: field(composer, "Recording time"))
    wait_for("three seconds of recording", lambda: text_of(elapsed) >= "0:03", seconds=20)
    kill(run)
    log("killed mid-recording in the composer")


def open_the_kept_voxlet(app, spoken, since):
    said_since(spoken, since, "Kept from last time: a voxlet", "the start to say the voxlet is kept", seconds=30)
    focus_window("Sonvela")
    keys("ctrl+n")
    composer = wait_for("the composer", lambda: find(app, role="dialog", name="New voxlet"))
    focus_window("New voxlet")
    title = wait_for("the title", lambda: field(composer, "Title"))
    wait_for("the kept title", lambda: text_of(title) == TITLE)
    audio = wait_for("the Audio line", lambda: field(composer, "Audio"))
    wait_for("the kept recording's offer", lambda: "Upload again sends it up" in text_of(audio))
    elapsed = field(composer, "Recording time")
    if elapsed is None or text_of(elapsed) < "0:02":
        raise StepFailed(f"the kept recording reads {text_of(elapsed) if elapsed else None!r}, not its own length")
    return composer, audio


def voxlets_titled(service):
    return service.count(f"/profiles/{RIVER}/voxlets?limit=50", lambda v: v.get("title") == TITLE)


def publish_the_kept_voxlet(app, service, spoken, since):
    composer, audio = open_the_kept_voxlet(app, spoken, since)
    press(wait_for("Upload again", lambda: find(composer, role="push button", name="Upload again")))
    wait_for("the kept recording to be ready", lambda: "Ready to publish" in text_of(audio)
             or "failed" in text_of(audio).lower(), seconds=60)
    if "Ready to publish" not in text_of(audio):
        raise StepFailed(f"the kept recording did not go up: {text_of(audio)!r}")
    press(wait_for("Publish", lambda: find(composer, role="push button", name="Publish")))
    wait_for("the composer to close", lambda: find(app, role="dialog", name="New voxlet") is None, seconds=60)
    wait_for("the voxlet at the service", lambda: voxlets_titled(service) == 1)
    log("the voxlet kept through a kill mid-recording and one while reopened was published once")


def run_kept_after_kill(run):
    # As in kept_at_exit: the keyring wrapper gives the program a home of its own, put back for each
    # run, since the next run must find what the killed one kept.
    command = [run.sonvela]
    if run.keyring:
        command = [run.keyring, "/usr/bin/env", f"HOME={run.env['HOME']}",
                   f"XDG_DATA_HOME={run.env['XDG_DATA_HOME']}", run.sonvela]
    talk = Service(run.ports["api"])
    spoken = Spoken(run.spoken_path)

    def start():
        since = len(spoken.lines())
        run.client, app = start_client(command, run.env, run.client_log_path, run.pyatspi)
        return app, since

    app, _ = start()
    posting_with_the_answer_held(run, app, talk, spoken)
    app, since = start()
    settled_then_text_sending_and_take_recording(run, app, talk, spoken, since)
    app, since = start()
    text_settled_then_again_while_uploading(run, app, talk, spoken, since)
    app, since = start()
    sent_once_then_composer_recording(run, app, talk, spoken, since)
    app, since = start()
    open_the_kept_voxlet(app, spoken, since)
    kill(run)
    log("killed with the kept voxlet open in the composer")
    app, since = start()
    publish_the_kept_voxlet(app, talk, spoken, since)


def main():
    return speaking_run(sys.argv[1:], __doc__, "kept-after-kill", run_kept_after_kill)


if __name__ == "__main__":
    sys.exit(main())
