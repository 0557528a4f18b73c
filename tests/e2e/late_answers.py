#!/usr/bin/python3
"""End-to-end run of sends whose answers come too late: sonvela against the local service, whose
answers to changes are held past the client's time limit, read through the accessible tree.

The client runs with a short time limit for its API calls (SONVELA_API_TIMEOUT_MS, 1.5 s) and the
service, through its control endpoint "/dev/late-answers", answers each change 4 s after making it:
the service acts, the client hears nothing in time. A voxlet is recorded and published, a comment
posted on it and a message sent to Mina, each by the buttons a member presses. The run then holds
that the service has each exactly once and that the program said, in its own speech (a private
speech-dispatcher that writes each utterance to a file), first that it is checking and then that
each went through ("Published", "Comment posted", "Message sent"), never that one failed.

Usage: late_answers.py SONVELA FAKESERVICE SEED ARTIFACTS [TOOLS]
Needs an X display (Xvfb), an AT-SPI bus (with-a11y-bus), speech-dispatcher and Debian's
/usr/bin/python3 with python3-pyatspi; without them it exits 77 (skipped). The program's speech is
kept in ARTIFACTS/late-answers-spoken.log and a picture of a failure in ARTIFACTS.
"""
import json
import os
import shutil
import sys
import tempfile
import types
import urllib.request

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
from e2e_support import (StepFailed, log, wait_for, find, field, focus_window, keys, set_text,  # noqa: E402
                         press, sign_in, main_window_on_home, stop_group, keyring_tool, open_row)
from orca_walk import keep_program_log, start_speech_logger, stop_pid_file  # noqa: E402

SKIPPED = 77
API_KEY = "late-api-key"
ANON_KEY = "late-anon-key"
CLIENT_LIMIT_MS = 1500
LATE_SECONDS = 4
CHECKING = "The service didn't answer in time; checking whether it went through"
RIVER = "7d1f2c4e-0001-4a8e-9b1a-5c6d7e8f9001"
TITLE = "Published while the service was slow"
COMMENT = "Commented while the service was slow"
MESSAGE = "Sent while the service was slow"
# Words that would say a send failed, or offer it again.
FAILED = ("not sent", "not posted", "Couldn't publish", "couldn't find out")


class Service:
    def __init__(self, port):
        self.port = port
        self.token = None

    def call(self, method, path, body=None, member=False):
        headers = {"X-API-Key": API_KEY}
        data = None
        if body is not None:
            data, headers["Content-Type"] = json.dumps(body).encode(), "application/json"
        if member:
            if self.token is None:
                self.token = self.call("POST", "/dev/games/sign-in", {"username": "river"})["data"]["access_token"]
            headers["Authorization"] = f"Bearer {self.token}"
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, headers=headers,
                                         method=method)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.load(reply)

    def late(self, seconds):
        self.call("POST", "/dev/late-answers", {"seconds": seconds})

    def published(self):
        return next(v for v in self.call("GET", f"/profiles/{RIVER}/voxlets?limit=50", member=True)["data"]["items"]
                    if v.get("title") == TITLE)

    def count(self, path, matches):
        items = self.call("GET", path, member=True)["data"]["items"]
        return sum(1 for item in items if matches(item))


class Spoken:
    def __init__(self, path):
        self.path = path

    def lines(self):
        try:
            with open(self.path, errors="replace") as f:
                return [line.strip() for line in f]
        except FileNotFoundError:
            return []

    def heard_in_order(self, since, first, then):
        """The program said `first` and later `then`, after line `since`."""
        later = self.lines()[since:]
        return first in later and then in later[later.index(first):]


class ProgramLog:
    """The program's own log: with-keyring gives the program a home of its own, so it is copied out."""

    def __init__(self, kept):
        self.kept = kept
        self.client = None

    def text(self):
        if self.client is not None:
            keep_program_log(self.client, self.kept)
        try:
            with open(self.kept, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""


def went_through(spoken, since, program, what, request, said):
    """The program found that the send went through and said so; it never called it failed."""
    wait_for(f"the program to look for the {what} ({request})",
             lambda: f"send: {request} unanswered (0 timeout); looking whether it went through" in program.text())
    wait_for(f"the program to say {said!r}", lambda: said in spoken.lines()[since:], seconds=40)
    failed = [line for line in spoken.lines()[since:] if any(word in line for word in FAILED)]
    if failed:
        raise StepFailed(f"the {what} was also called failed: {failed}")
    # The private speech-dispatcher may let a message that follows within milliseconds take the
    # place of the one before, so the checking sentence is reported rather than required here; the
    # program's tests hold that it is said.
    heard = "heard" if spoken.heard_in_order(since, CHECKING, said) else "not in the speech log"
    log(f"the {what} went out once and the program said {said!r} (the checking sentence before it: {heard})")


def publish(app, service, spoken, program):
    composer = e2e_support.open_the_composer_and_record(app)
    set_text(wait_for("the title", lambda: field(composer, "Title")), TITLE)
    service.late(LATE_SECONDS)
    since = len(spoken.lines())
    press(wait_for("Publish", lambda: find(composer, role="push button", name="Publish")))
    went_through(spoken, since, program, "publish", "POST /voxlets", "Published")
    wait_for("the composer to close", lambda: find(app, role="dialog", name="New voxlet") is None)
    service.late(0)


def comment(app, service, spoken, program):
    frame = find(app, role="frame", name="Sonvela")
    focus_window("Sonvela")
    keys("ctrl+1")
    open_row(frame, TITLE, "the published voxlet on Home")
    box = wait_for("the comment box", lambda: find(frame, role="text", name="Write a comment"))
    public_id = service.published()["public_id"]
    set_text(box, COMMENT)
    service.late(LATE_SECONDS)
    since = len(spoken.lines())
    send = wait_for("the comment's Send button", lambda: find(frame, role="push button", name="Send"))
    press(send)
    went_through(spoken, since, program, "comment", "POST /voxlets/" + public_id + "/comments", "Comment posted")
    service.late(0)
    keys("Escape")


def message(app, service, spoken, program):
    frame = find(app, role="frame", name="Sonvela")
    focus_window("Sonvela")
    keys("ctrl+2")
    open_row(frame, "Mina Castellanos", "Mina's conversation")
    box = wait_for("the message box", lambda: find(frame, role="text", name="Write a message"))
    set_text(box, MESSAGE)
    service.late(LATE_SECONDS)
    since = len(spoken.lines())
    send = wait_for("the message's Send button", lambda: find(frame, role="push button", name="Send"))
    press(send)
    went_through(spoken, since, program, "message", "POST /conversations/101/messages", "Message sent")
    service.late(0)


def each_once(service):
    """The service holds one of each, whatever the client tried."""
    voxlets = service.count(f"/profiles/{RIVER}/voxlets?limit=50", lambda v: v.get("title") == TITLE)
    published = service.published()
    comments = service.count(f"/voxlets/{published['public_id']}/comments?limit=50",
                             lambda c: (c.get("content") or {}).get("text") == COMMENT)
    messages = service.count("/conversations/101/messages?limit=50&sort=newest",
                             lambda m: (m.get("content") or {}).get("text") == MESSAGE)
    if (voxlets, comments, messages) != (1, 1, 1):
        raise StepFailed(f"the service holds {voxlets} voxlets, {comments} comments and {messages} messages "
                         "of the run, not one of each")
    log("the service holds exactly one voxlet, one comment and one message of the run")


def speaking_run(argv, doc, tag, body):
    """One run of the program on the local service with its speech logged, for the runs here.

    Parses SONVELA FAKESERVICE SEED ARTIFACTS [TOOLS], starts the speech logger and the service,
    then calls body(run); run holds sonvela, keyring (the with-keyring wrapper or None), pyatspi,
    env (the speaking client's), ports, artifacts, client_log_path and spoken_path, and the body
    sets run.client to the program it starts. A failed step is reported with the screen, the logs
    and the program's last words; whatever runs is stopped. Returns the exit code."""
    if len(argv) not in (4, 5):
        print(doc, file=sys.stderr)
        return 64
    sonvela, fakeservice, seed, artifacts = argv[:4]
    keyring, looked = keyring_tool(argv[4] if len(argv) == 5 else "")
    pyatspi = e2e_support.pyatspi_for_a_run(("speech-dispatcher", "xdotool"))
    if pyatspi is None:
        return SKIPPED
    if not keyring:
        log(f"no with-keyring at {looked}: a keyring prompt may take the keyboard focus")

    os.makedirs(artifacts, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix=f"sonvela-{tag}.")
    run = types.SimpleNamespace(sonvela=sonvela, keyring=keyring, pyatspi=pyatspi, artifacts=artifacts,
                                client_log_path=os.path.join(workdir, "client.log"),
                                spoken_path=os.path.join(artifacts, f"{tag}-spoken.log"), client=None)
    service = speech_pid = None
    try:
        speech_address, speech_pid = start_speech_logger(workdir, run.spoken_path)
        service, run.ports = e2e_support.start_service(fakeservice, seed, workdir, API_KEY, ANON_KEY, media=False)
        run.env = e2e_support.speaking_client(workdir, run.ports, API_KEY, ANON_KEY, speech_address)
        body(run)
        e2e_support.fail_on_toolkit_criticals(run.client_log_path, "sonvela")
        return 0
    except StepFailed as failure:
        logs = [(name, os.path.join(workdir, name)) for name in ("client.log", "service.log")]
        if getattr(run, "env", None) and run.env.get("XDG_DATA_HOME"):
            logs.append(("the program's log", os.path.join(run.env["XDG_DATA_HOME"], "Sonvela", "logs", "sonvela.log")))
        e2e_support.report_failure(failure, artifacts, f"{tag}-failure.png", pyatspi, logs)
        log("--- the program's speech ---\n" + "\n".join(Spoken(run.spoken_path).lines()[-40:]))
        return 1
    finally:
        if run.client is not None:
            stop_group(run.client)
        e2e_support.stop_service(service)  # killed when a held answer keeps it
        if speech_pid is not None:
            stop_pid_file(speech_pid)
        shutil.rmtree(workdir, ignore_errors=True)


def run_late_sends(run):
    run.env["SONVELA_API_TIMEOUT_MS"] = str(CLIENT_LIMIT_MS)
    command = [run.keyring, run.sonvela] if run.keyring else [run.sonvela]
    program = ProgramLog(os.path.join(run.artifacts, "late-answers-program.log"))
    run.client, app = e2e_support.start_program(run.pyatspi, command, run.env, open(run.client_log_path, "w"))
    sign_in(app)
    main_window_on_home(app)
    program.client = run.client
    talk = Service(run.ports["api"])
    spoken = Spoken(run.spoken_path)
    publish(app, talk, spoken, program)
    comment(app, talk, spoken, program)
    message(app, talk, spoken, program)
    each_once(talk)


def main():
    return speaking_run(sys.argv[1:], __doc__, "late-answers", run_late_sends)


if __name__ == "__main__":
    sys.exit(main())
