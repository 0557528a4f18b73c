#!/usr/bin/python3
"""End-to-end run of sends whose answers are lost after the service acted: sonvela against the local
service through a relay of this script's own on 127.0.0.1, read through the accessible tree.

For a text message and a voice message to Mina, a comment on a voxlet, a follow (then an unfollow,
then a follow again) of Lupe and a publish of a recorded voxlet, each pressed as a member presses
it, the run brings one fault each time:
  504   the service makes the change and a gateway answers 504 ("/dev/lost-answers");
  reset the service makes the change and resets the connection with no answer;
  gone  the service makes the change, its answer is held ("/dev/late-answers" for that path only),
        and the relay then stops listening and drops every connection, so the program's looks meet
        a refused connection until the relay listens again once the program has said that its
        check goes on.
Each time it holds that the service has the change exactly once (counted through the service's own
endpoints), that the program sent it once (the requests the relay carried), that the program said it
went through and never that it failed, and it reports what was said. The program's speech goes to a
private speech-dispatcher that writes each utterance to ARTIFACTS/lost-answers-spoken.log; the table
of outcomes is printed and kept in ARTIFACTS/lost-answers-table.txt.

Usage: lost_answers.py SONVELA FAKESERVICE SEED ARTIFACTS [TOOLS]
Needs an X display (Xvfb), an AT-SPI bus (with-a11y-bus), speech-dispatcher and Debian's
/usr/bin/python3 with python3-pyatspi; without them it exits 77 (skipped).
"""
import os
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
from e2e_support import StepFailed, log, wait_for, find, focus_window, keys, set_text, press  # noqa: E402
from e2e_support import sign_in, main_window_on_home, open_row  # noqa: E402
from late_answers import Service, Spoken, ProgramLog, speaking_run, RIVER  # noqa: E402

CLIENT_LIMIT_MS = 1500
HELD_SECONDS = 3  # how long the service holds the answer of a change while the relay goes away
LUPE = "7d1f2c4e-0006-4a8e-9b1a-5c6d7e8f9006"
CANAL = "vx-canal-dawn"
LOST = "The service's answer was lost; checking whether it went through"
LATE = "The service didn't answer in time; checking whether it went through"
GOES_ON = "Sonvela can't reach the service; it goes on checking whether it went through"
# Words that would say a send failed, or offer it again.
FAILED = ("not sent", "not posted", "Couldn't follow", "Couldn't update", "couldn't find out")
FAULTS = ("504", "reset", "gone")


class Relay:
    """Carries the program's API connections to the service and notes the request each one opens
    with; stop() refuses new ones and resets the ones it carries, start() listens again on the same
    port."""

    class Pair:
        def __init__(self, client, upstream):
            self.client, self.upstream = client, upstream
            self.reset = False
            self.ended = False

    def __init__(self, target_port):
        self.target = target_port
        self.port = 0
        self.listener = None
        self.lock = threading.Lock()
        self.pairs = set()
        self.requests = []  # "METHOD /path", one per connection, in order

    def start(self):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", self.port))
        listener.listen(64)
        self.port = listener.getsockname()[1]
        self.listener = listener
        threading.Thread(target=self._accept, args=(listener,), daemon=True).start()

    def stop(self):
        listener, self.listener = self.listener, None
        if listener is not None:
            try:
                listener.shutdown(socket.SHUT_RDWR)  # wakes the accept
            except OSError:
                pass
            listener.close()
        with self.lock:
            pairs = list(self.pairs)
        for pair in pairs:
            pair.reset = True
            self._end(pair)

    def sent(self, method, path):
        with self.lock:
            return sum(1 for line in self.requests if line == f"{method} {path}")

    def _end(self, pair):
        """Ends both connections of the pair: a reset is passed on as one (no FIN first), else both
        are closed in order. Shutting reading down wakes the thread still waiting on either."""
        with self.lock:
            if pair.ended:
                return
            pair.ended = True
            self.pairs.discard(pair)
        for end in (pair.client, pair.upstream):
            try:
                if pair.reset:
                    end.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
                end.shutdown(socket.SHUT_RD if pair.reset else socket.SHUT_RDWR)
            except OSError:
                pass
            try:
                end.close()
            except OSError:
                pass

    def _accept(self, listener):
        while True:
            try:
                client, _ = listener.accept()
            except OSError:
                return
            try:
                upstream = socket.create_connection(("127.0.0.1", self.target), timeout=10)
                upstream.settimeout(None)
            except OSError:
                client.close()
                continue
            pair = Relay.Pair(client, upstream)
            with self.lock:
                self.pairs.add(pair)
            threading.Thread(target=self._pipe, args=(pair, client, upstream, True), daemon=True).start()
            threading.Thread(target=self._pipe, args=(pair, upstream, client, False), daemon=True).start()

    def _pipe(self, pair, source, sink, asks):
        first = asks
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                if first:
                    first = False
                    words = data.split(b"\r\n", 1)[0].decode("latin-1").split(" ")
                    if len(words) >= 2:
                        with self.lock:
                            self.requests.append(f"{words[0]} {words[1].split('?', 1)[0]}")
                sink.sendall(data)
        except ConnectionResetError:
            pair.reset = True  # passed on as it came
        except OSError:
            pass
        self._end(pair)


class Run:
    def __init__(self, app, service, relay, spoken, program):
        self.app, self.service, self.relay, self.spoken, self.program = app, service, relay, spoken, program
        self.rows = []

    def through(self, what, fault, method, path, send, count, expected, said):
        """Presses `send` under `fault`; holds that the service has `expected` by `count()` after it,
        that the program sent it once, said `said` and never that it failed."""
        service, relay = self.service, self.relay
        sent_before = relay.sent(method, path)
        held_before = count()
        looked_before = self.looks(method, path)
        since = len(self.spoken.lines())
        if fault in ("504", "reset"):
            service.call("POST", "/dev/lost-answers", {"fault": fault, "count": 1, "path": path})
        else:
            service.call("POST", "/dev/late-answers", {"seconds": HELD_SECONDS, "path": path})
        send()
        if fault == "gone":
            wait_for(f"the service to make the {what}", lambda: count() == expected)
            relay.stop()
            wait_for("the program to say that its check goes on", lambda: GOES_ON in self.spoken.lines()[since:],
                     seconds=30)
            service.late(0)
            relay.start()
        wait_for(f"the program to say {said!r}", lambda: said in self.spoken.lines()[since:], seconds=60)
        heard = self.spoken.lines()[since:]
        failed = [line for line in heard if any(word in line for word in FAILED)]
        if failed:
            raise StepFailed(f"the {what} through {fault} was called failed: {failed}")
        held = count()
        sends = relay.sent(method, path) - sent_before
        if held != expected or sends != 1:
            raise StepFailed(f"the {what} through {fault}: the service holds {held} (not {expected}) after {sends} "
                             "sends")
        if fault != "gone" and service.call("GET", "/dev/lost-answers")["data"]["left"] != 0:
            raise StepFailed(f"the {what} through {fault} never met its fault")
        # The program's log reaches its file a moment after it is written.
        wait_for(f"the program's log to say it looked for the {what}",
                 lambda: self.looks(method, path) >= looked_before + 1)
        if self.looks(method, path) != looked_before + 1:
            raise StepFailed(f"the {what} through {fault} was looked for {self.looks(method, path) - looked_before}"
                             " times")
        # The private speech-dispatcher may let a sentence that follows within milliseconds take the
        # place of the one before, so the checking sentence is reported; the program's log holds the look.
        checking = LOST if LOST in heard else LATE if LATE in heard else "-"
        self.rows.append((what, fault, f"{held_before} -> {held}", sends, checking,
                          "yes" if GOES_ON in heard else "no", said))
        log(f"{what} through {fault}: the service went from {held_before} to {held}, sent {sends} time(s); "
            f"said {said!r}")

    def looks(self, method, path):
        """How many of the program's sends to `method path` it has looked for after a lost answer."""
        return self.program.text().count(f"send: {method} {path} unanswered")

    def table(self):
        lines = ["what | fault | service held before -> after | sent | checking said | 'goes on' said | said"]
        lines += [" | ".join(str(cell) for cell in row) for row in self.rows]
        return "\n".join(lines)


def messages(run):
    frame = find(run.app, role="frame", name="Sonvela")
    focus_window("Sonvela")
    keys("ctrl+2")
    open_row(frame, "Mina Castellanos", "Mina's conversation")
    path = "/conversations/101/messages"
    for fault in FAULTS:
        text = f"Sent through {fault}"
        box = wait_for("the message box", lambda: find(frame, role="text", name="Write a message"))
        set_text(box, text)
        send = wait_for("the message's Send button", lambda: find(frame, role="push button", name="Send"))

        def held(text=text):
            items = run.service.call("GET", path + "?limit=50&sort=newest", member=True)["data"]["items"]
            return sum(1 for m in items if (m.get("content") or {}).get("text") == text)

        run.through("message", fault, "POST", path, lambda: press(send), held, 1, "Message sent")

    def voices():
        items = run.service.call("GET", path + "?limit=50&sort=newest", member=True)["data"]["items"]
        return sum(1 for m in items
                   if (m.get("content") or {}).get("type") == "audio" and (m.get("sender") or {}).get("id") == RIVER)

    def record_and_send():
        press(wait_for("the record button", lambda: find(frame, role="push button", name="Record voice message")))
        stop = wait_for("the recording to start", lambda: find(frame, role="push button", name="Stop and send"))
        started = time.monotonic()
        # The recorder takes real sound: a voice message needs a second of it.
        wait_for("a second and a half of recording", lambda: time.monotonic() - started > 1.5)
        press(stop)

    for fault in FAULTS:
        run.through("voice message", fault, "POST", path, record_and_send, voices, voices() + 1, "Voice message sent")
    keys("Escape")


def comments(run):
    frame = find(run.app, role="frame", name="Sonvela")
    focus_window("Sonvela")
    keys("ctrl+1")
    open_row(frame, "Dawn on the canal", "the canal voxlet on Home")
    path = f"/voxlets/{CANAL}/comments"
    for fault in FAULTS:
        text = f"Commented through {fault}"
        box = wait_for("the comment box", lambda: find(frame, role="text", name="Write a comment"))
        set_text(box, text)
        send = wait_for("the comment's Send button", lambda: find(frame, role="push button", name="Send"))

        def held(text=text):
            items = run.service.call("GET", path + "?limit=50", member=True)["data"]["items"]
            return sum(1 for c in items if (c.get("content") or {}).get("text") == text)

        run.through("comment", fault, "POST", path, lambda: press(send), held, 1, "Comment posted")
    keys("Escape")


def follows(run):
    frame = find(run.app, role="frame", name="Sonvela")
    focus_window("Sonvela")
    keys("ctrl+1")
    # Lupe's page, from her voxlet's row menu on Home: she asks no approval, so a follow is one.
    cell = wait_for("Lupe's voxlet on Home", lambda: find(frame, role="table cell", contains="Sofrito, slowly"))
    e2e_support.give_focus(cell, "Lupe's voxlet")
    keys("shift+F10")
    item = wait_for("View profile in the row menu",
                    lambda: next((i for i in e2e_support.find_all(run.app, "menu item")
                                  if e2e_support.showing(i) and (i.name or "").startswith("View profile")), None))
    press(item)
    wait_for("Lupe's page", lambda: find(frame, role="label", contains="Guadalupe Ferreira"))

    def followers():
        items = run.service.call("GET", f"/profiles/{LUPE}/followers?limit=50", member=True)["data"]["items"]
        return sum(1 for p in items if p.get("id") == RIVER)

    path = f"/profiles/{LUPE}/follow"
    steps = (("504", "Follow", "POST", 1, "Following"), ("reset", "Unfollow", "DELETE", 0, "Unfollowed"),
             ("gone", "Follow", "POST", 1, "Following"))
    for fault, button, method, expected, said in steps:
        node = wait_for(f"the {button} button of Lupe's page",
                        lambda button=button: find(frame, role="push button", name=button))
        run.through(button.lower(), fault, method, path, lambda node=node: press(node), followers, expected, said)
    keys("Escape")


def publishes(run):
    def titled(title):
        items = run.service.call("GET", f"/profiles/{RIVER}/voxlets?limit=50", member=True)["data"]["items"]
        return sum(1 for v in items if v.get("title") == title)

    for fault in FAULTS:
        title = f"Published through {fault}"
        composer = e2e_support.open_the_composer_and_record(run.app)
        set_text(wait_for("the title", lambda: e2e_support.field(composer, "Title")), title)
        publish = wait_for("Publish", lambda: find(composer, role="push button", name="Publish"))
        run.through("publish", fault, "POST", "/voxlets", lambda: press(publish), lambda: titled(title), 1,
                    "Published")
        wait_for("the composer to close", lambda: find(run.app, role="dialog", name="New voxlet") is None)


def run_lost_sends(run):
    relay = Relay(run.ports["api"])
    relay.start()
    try:
        run.env["SONVELA_API_URL"] = f"http://127.0.0.1:{relay.port}"
        run.env["SONVELA_API_TIMEOUT_MS"] = str(CLIENT_LIMIT_MS)
        command = [run.keyring, run.sonvela] if run.keyring else [run.sonvela]
        program = ProgramLog(os.path.join(run.artifacts, "lost-answers-program.log"))
        run.client, app = e2e_support.start_program(run.pyatspi, command, run.env, open(run.client_log_path, "w"))
        sign_in(app)
        main_window_on_home(app)
        program.client = run.client
        lost = Run(app, Service(run.ports["api"]), relay, Spoken(run.spoken_path), program)
        try:
            messages(lost)
            comments(lost)
            follows(lost)
            publishes(lost)
        finally:
            table = lost.table()
            log("outcomes:\n" + table)
            with open(os.path.join(run.artifacts, "lost-answers-table.txt"), "w") as f:
                f.write(table + "\n")
            program.text()  # keeps the program's log beside the speech
    finally:
        relay.stop()


def main():
    return speaking_run(sys.argv[1:], __doc__, "lost-answers", run_lost_sends)


if __name__ == "__main__":
    sys.exit(main())
