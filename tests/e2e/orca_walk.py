#!/usr/bin/python3
"""The shipped program read by the Orca screen reader, walked by keyboard as a blind member would.

The walk runs in parts (orca_stops.PARTS), one a test: each part starts its own program, local
service and speech logger, signs in, and visits the main screens, dialogs, confirmations and
Settings pages of its section that orca_stops.py lists (the hangout room with the seeded speaker,
a game of each kind), and at each stop compares what Orca spoke (the file with-orca writes, one utterance a line) with the
table there: role, name, state and position, as a member must hear them. It fails on "image" in a
list row, a dialog announced as a "frame", a check box spoken with another control's text, a
confirmation without its question, a move or a leave after which Orca says nothing, more than three
utterances in ten seconds on an unchanged focused row, a seeded voxlet's age read more than a minute
behind its moment, a raw error code, words to be heard once said
again (by Orca or the program: Enter, pressed or held, in an empty message box), and any other
mismatch with the table. Every failing stop is reported, not only the first; the summary (screens walked, stops,
stops with a fault, each fault) is printed and written to ARTIFACTS/orca-walk-PART-summary.txt.

The program's own speech goes to a private speech-dispatcher whose only voice writes each utterance
to ARTIFACTS/orca-walk-PART-program-spoken.log, apart from Orca's. The program runs under with-keyring, in a
D-Bus session of its own, where screen_reader_on.py tells it that a screen reader is on. Waits are
on Orca's words (or on its speech stopping) and on focus events from the accessible tree, each with
a deadline; the walk takes no new screen once its part's time has nearly gone.

Usage, under xvfb-run, with-a11y-bus and with-orca:
  with-orca --spoken ARTIFACTS/orca-walk-PART-spoken.log \
    orca_walk.py --part PART SONVELA FAKESERVICE SEED ARTIFACTS TOOLS [--only SCREEN...]
Exit code 77 (skipped, with a one-line reason): no display, accessibility bus, pyatspi, xdotool,
speech-dispatcher or with-keyring, or no spoken file (not under with-orca).
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_support  # noqa: E402
import orca_stops  # noqa: E402
from e2e_support import StepFailed, application, a11y_bus_address, keyring_tool, stop_group  # noqa: E402
from orca_stops import normal  # noqa: E402

SKIPPED = 77
API_KEY = "orca-api-key"
ANON_KEY = "orca-anon-key"
# What a part keeps of its test's timeout: no new screen is taken once less than this is left, and
# two thirds of it are left when the walk stops wherever it is, so that it still ends the program, the
# service and the speech logger (a test ended from outside leaves them behind) and writes its summary.
CLOSING_SECONDS = 30
# The exit when Orca never greeted while no other Orca ran: orca_part.py runs the part once more.
NO_GREETING = 75
STARTED = time.monotonic()


def log(text):
    print(f"orca-walk: {time.monotonic() - STARTED:6.1f} {text}", flush=True)


TRACING = bool(os.environ.get("ORCA_WALK_TRACE"))


def trace(text):
    """What the walk sees, event by event, when ORCA_WALK_TRACE is set: to find why a stop failed."""
    if TRACING:
        log(f"trace: {time.monotonic():.2f} {text}")


class OutOfTime(BaseException):
    """The part's time is up: raised wherever the walk is, past every `except Exception`."""


def out_of_time(signum, frame):
    raise OutOfTime()


def skip(reason):
    log(f"skipped: {reason}")
    return SKIPPED


# ----- speech as it arrives -----

class SpokenLog:
    """The lines appended to a file, each stamped with the moment this run first read it."""

    def __init__(self, path):
        self.path = path
        self.lines = []
        self.times = []
        self._offset = 0
        self._partial = b""

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._offset)
                data = f.read()
        except FileNotFoundError:
            return
        if not data:
            return
        self._offset += len(data)
        data = self._partial + data
        *complete, self._partial = data.split(b"\n")
        now = time.monotonic()
        for raw in complete:
            self.lines.append(raw.decode("utf-8", "replace"))
            trace(f"{os.path.basename(self.path)}: {self.lines[-1]}")
            self.times.append(now)

    def mark(self):
        self.poll()
        return len(self.lines)

    def since(self, mark):
        return self.lines[mark:]

    def last_time(self):
        return self.times[-1] if self.times else 0.0


# ----- the keyboard focus, from the accessible tree's events -----

class FocusWatch:
    """The focused control and, in a list, its focused row, as the program reports them."""

    def __init__(self, pyatspi):
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.focused = None      # (role, name, accessible)
        self.row = None          # (name, accessible) of the focused list's active row
        self.changes = 0
        self.menu_item = None    # the name of the menu item selected last
        # Orca says a row's position only when its row number differs from that of the row it
        # read last, in whichever list: Tab from row 1 of one list to row 1 of the next reads the
        # cell alone. The walk keeps the row numbers to know when Orca leaves the position out.
        self.row_number = None
        self.row_number_repeated = False
        pyatspi.Registry.registerEventListener(self._on_event, "object:state-changed:focused",
                                               "object:state-changed:selected",
                                               "object:active-descendant-changed")

    def _on_event(self, event):
        try:
            if event.type.startswith("object:state-changed:selected"):
                if event.detail1 and event.source.getRoleName() in (
                        "menu item", "check menu item", "radio menu item", "menu"):
                    self.menu_item = event.source.name or ""
                return
            if event.type.startswith("object:state-changed:focused"):
                if not event.detail1:
                    return
                source = event.source
                role = source.getRoleName()
                # A combo box takes the focus on its unnamed button; the box is the control.
                if role == "toggle button" and not source.name:
                    box = source.parent
                    if box is not None and box.getRoleName() == "filler":
                        box = box.parent
                    if box is not None and box.getRoleName() == "combo box":
                        source, role = box, "combo box"
                if role == "table cell":
                    # A list's row takes the focus itself; the list is the control.
                    table = source.parent
                    self.focused = (table.getRoleName(), table.name or "", table) if table is not None \
                        else (role, "", source)
                    self.row = (source.name or "", source)
                else:
                    self.focused = (role, source.name or "", source)
                    self.row = None
                self._follow_row_number(source if role == "table cell" else self._selected_row(source, role),
                                        list_without_row=role == "table")
                self.changes += 1
                trace(f"focus {self.describe()}")
            else:
                if self.focused is None or event.source != self.focused[2]:
                    return
                child = event.any_data
                self.row = (child.name or "", child) if child is not None else None
                self._follow_row_number(child)
                self.changes += 1
                trace(f"row {self.describe()}")
        except Exception as error:  # a control gone while its event was on its way
            trace(f"{event.type} dropped: {error!r}")

    @staticmethod
    def _selected_row(source, role):
        """A list taking the focus itself: Orca reads its selected row."""
        if role != "table":
            return None
        try:
            selection = source.querySelection()
            return selection.getSelectedChild(0) if selection.nSelectedChildren > 0 else None
        except Exception:
            return None

    def _follow_row_number(self, cell, list_without_row=False):
        """Orca compares a row with the last thing it read: no row for any other control. A list that
        takes the focus before it holds a chosen row is read with the row once there is one, so it
        leaves the last row read as it was."""
        number = None
        try:
            if cell is not None:
                number = cell.parent.queryTable().getRowAtIndex(cell.getIndexInParent())
        except Exception:
            number = None
        if number is None and list_without_row:
            return
        self.row_number_repeated = number is not None and number >= 0 and number == self.row_number
        self.row_number = number

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def describe(self):
        if self.focused is None:
            return "nothing"
        role, name, _ = self.focused
        text = f"{role} {name!r}"
        if self.row:
            text += f", row {self.row[0]!r}"
        return text

    def alive(self):
        """Whether the focused control still stands on screen."""
        if self.focused is None:
            return False
        try:
            states = self.focused[2].getState()
            return (states.contains(self.pyatspi.STATE_SHOWING)
                    and not states.contains(self.pyatspi.STATE_DEFUNCT))
        except Exception:
            return False


# ----- Orca and the program at rest -----

class Idle:
    """Whether Orca and the program's UI thread have done with what they were given. A key that
    arrives while Orca is still asking the program about an earlier event makes the program wait for
    Orca on the key while Orca waits for the program, for seconds, and Orca then drops what it was
    about to say; a member who waits for the speech to end never meets that. Each is watched by its
    time on a processor and its time waiting for one (/proc's schedstat): on a busy machine a thread
    with work may run little in a window while it waits in the queue. Orca, the program's UI thread,
    the accessibility bus and the X server are watched: the words go through all of them."""

    WINDOW = 0.08   # seconds looked at
    BUSY = 0.012    # seconds of work in the window that still count as at rest

    def __init__(self):
        self.watched = []   # (pid, thread): one thread, or with thread None all of the process's
        self._sample = None  # (time, times) where the window of busy_now began
        self._busy = True

    def watch(self, pid, thread=None, whole=False):
        if pid:
            self.watched.append((pid, None if whole else (thread or pid)))

    def _run_times(self):
        """Each watched thread's (or whole process's) time on a processor and time waiting for one
        (runnable), in seconds."""
        times = []
        for pid, thread in self.watched:
            tasks = [thread] if thread else self._tasks(pid)
            run = wait = 0.0
            for task in tasks:
                try:
                    with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                        fields = f.read().split()
                    run += int(fields[0]) / 1e9
                    wait += int(fields[1]) / 1e9
                except (OSError, ValueError, IndexError):
                    continue
            times.append((run, wait))
        return times

    @staticmethod
    def _tasks(pid):
        try:
            return os.listdir(f"/proc/{pid}/task")
        except OSError:
            return []

    def _quiet(self, after, before):
        # A thread that waited for a processor had work too: on a busy machine its run time alone
        # grows slowly while its queue waits.
        return all(a[0] - b[0] <= self.BUSY and a[1] - b[1] <= self.BUSY for a, b in zip(after, before))

    def wait(self, pump, most=4.0):
        """Pumps until a whole window passes in which none worked, or `most` seconds."""
        if not self.watched:
            return
        end = time.monotonic() + most
        before = self._run_times()
        window_start = time.monotonic()
        while time.monotonic() < end:
            time.sleep(0.02)
            pump()
            if time.monotonic() - window_start < self.WINDOW:
                continue
            after = self._run_times()
            if self._quiet(after, before):
                return
            before, window_start = after, time.monotonic()

    def busy_now(self):
        """Whether any watched process worked in the last whole window; asks nothing of the caller
        but to be called often."""
        if not self.watched:
            return False
        now = time.monotonic()
        if self._sample is None:
            self._sample = (now, self._run_times())
            return True
        started, before = self._sample
        if now - started >= self.WINDOW:
            after = self._run_times()
            self._busy = not self._quiet(after, before)
            self._sample = (now, after)
        return self._busy


def key_repeat(on):
    """The X server's key repeat. The walk keeps it off but for the keys it holds: on a busy machine a
    key it presses can stay down past the repeat delay, and its repeats would land where the press
    moved the focus (a second Enter on Home after the sign-in's)."""
    if shutil.which("xset") is None:
        return False
    return subprocess.run(["xset", "r", "on" if on else "off"], timeout=30).returncode == 0


def go_betweens():
    """The processes Orca's words pass through on their way from the program: the accessibility
    bus's daemon and this display's X server."""
    found = []
    display = os.environ.get("DISPLAY", "")
    try:
        bus = e2e_support.a11y_bus_address().split(",")[0].encode()
    except (OSError, subprocess.SubprocessError):
        bus = None
    for p in e2e_support.processes():
        try:
            with open(f"/proc/{p.pid}/cmdline", "rb") as f:
                args = f.read().split(b"\0")
        except OSError:
            continue
        if p.name == "dbus-daemon" and bus and any(a.startswith(b"--address=") and bus in a for a in args):
            found.append(p.pid)
        elif p.name == "Xvfb" and display and display.encode() in args:
            found.append(p.pid)
    return found


def speech_of(orca):
    """Orca's speech-dispatcher, found by the socket Orca speaks to, and its voice modules."""
    found = [p for p in e2e_support.processes() if p.pid == orca]
    socket = found[0].environment().get(b"SPEECHD_ADDRESS", b"").removeprefix(b"unix_socket:") if found else b""
    if not socket:
        return []
    daemons = []
    for p in e2e_support.processes():
        try:
            with open(f"/proc/{p.pid}/cmdline", "rb") as f:
                if socket in f.read().split(b"\0"):
                    daemons.append(p.pid)
        except OSError:
            continue
    return daemons + [p.pid for p in e2e_support.processes() if p.parent in daemons]


def orca_pid():
    found = subprocess.run(["pgrep", "-u", str(os.getuid()), "-n", "-x", "orca"], capture_output=True,
                           text=True).stdout.split()
    return int(found[0]) if found else None


# ----- the walk -----

class Walk:
    """Presses keys, waits on what Orca says, and judges every stop against the table."""

    def __init__(self, orca, program, focus, hooks, deadline):
        self.orca = orca
        self.program = program
        self.focus = focus
        self.hooks = hooks
        self.deadline = deadline
        self.results = []       # one per stop: dict(screen, label, said, program, faults)
        self.screens = []       # (name, walked fully, why not)
        self.screen = ""
        self.area = "screens"
        self.pressed_at = None
        self.program_mark = 0  # where the program's speech of the stop being judged begins
        self.start_mark = None  # where Orca's speech about the first window begins
        self.app = None
        self.realtime_port = None
        self.idle = Idle()
        self.posted = {}  # the seed's voxlets: when each was posted (orca_stops.seed_voxlet_times)

    # --- keys and waiting ---

    def pump(self):
        self.orca.poll()
        self.program.poll()
        self.focus.pump()

    def press(self, key):
        """A key (or `type:` text, or a `hold:` key) as a member presses it: once Orca and the program
        are at rest, and released only when they are again (before the X server's repeat starts),
        so that the release does not wait on Orca either."""
        self.idle.wait(self.pump)
        self.pressed_at = time.monotonic()
        trace(f"press {key}")
        if key.startswith("type:"):
            for i, char in enumerate(key[5:]):
                if i:
                    self.idle.wait(self.pump, most=1.0)
                subprocess.run(["xdotool", "type", "--delay", "0", "--", char], check=True, timeout=30)
        elif key.startswith("hold:"):
            # Down past the X server's repeat delay (660 ms), as a slow finger holds a key: the one
            # press the X server repeats.
            key_repeat(True)
            try:
                subprocess.run(["xdotool", "keydown", key[5:], "sleep", "0.8", "keyup", key[5:]], check=True,
                               timeout=30)
            finally:
                key_repeat(False)
        else:
            subprocess.run(["xdotool", "keydown", key], check=True, timeout=30)
            self.idle.wait(self.pump, most=0.5)
            subprocess.run(["xdotool", "keyup", key], check=True, timeout=30)

    def settle(self, mark, wants=(), first=3.0, quiet=0.15, pause=0.45, most=6.0, program_wants=(),
               program_ends=False, whole=False, moved_from=None):
        """Waits until Orca has said every pattern of `wants` and then kept quiet for `quiet`, or
        has paused for `pause` after saying something else (longer after a window's title, which
        comes a while before what has the focus in it), or has said nothing for `first` seconds;
        `most` caps it. With `program_ends`, the program's own words since the stop began, once they
        pause, end a wait in which Orca says nothing. With `whole`, nothing but every pattern of
        `wants` said (or `most`) ends the wait: on a busy machine Orca's words come seconds after
        the program's, and a pause of Orca's is no end. With `moved_from` (the focus changes
        counted before the key), a key that moved the focus waits seconds for Orca to speak of it."""
        start = time.monotonic()
        while True:
            time.sleep(0.02)
            self.pump()
            now = time.monotonic()
            said = self.orca.since(mark)
            if now - start > most and (now - start > most * 3 or not self.idle.busy_now()):
                return
            if program_wants and not all(re.search(w, normal(" ".join(self.program.since(self.program_mark))))
                                         for w in program_wants):
                continue
            if whole and wants:
                if said and all(re.search(w, normal(" ".join(said))) for w in wants) and \
                        now - max(self.orca.last_time(), self.program.last_time()) > quiet:
                    return
                continue
            if not said:
                moved = moved_from is not None and self.focus.changes != moved_from
                # A key that should move the focus ends no wait before the move has come and Orca has
                # had its seconds to speak of it: on a busy machine the program's words come seconds
                # before the focus event does, and Orca's words seconds after it.
                awaiting_orca = moved_from is not None and now - start < max(first, 3.0)
                # Orca may rightly stay quiet where the program says the result.
                waited = max(first, 3.0) if moved else first
                # On a busy machine Orca may still be at work on the key when the wait is up.
                if (now - start > waited and (now - start > waited * 3 or not self.idle.busy_now())) or (
                        program_ends and not awaiting_orca and self.program.since(self.program_mark) and
                        now - self.program.last_time() > pause + 0.3):
                    return
                continue
            idle = now - max(self.orca.last_time(), self.program.last_time())
            if wants and all(re.search(w, normal(" ".join(said))) for w in wants):
                if idle > quiet:
                    return
                continue
            titled = orca_stops.WINDOW_LINE.match(said[-1].strip())
            if idle > (max(pause, 0.9) if titled else pause + (0.15 if wants else 0)):
                return

    def wait_until(self, probe, seconds):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.pump()
            if probe():
                return True
            time.sleep(0.02)
        return False

    def wait_focus_change(self, changes, seconds=4.0):
        """Whether the focus moves within `seconds`, or later while the program, the bus or Orca are
        still at work on the key (up to four times as long)."""
        start = time.monotonic()
        while True:
            self.pump()
            if self.focus.changes != changes:
                return True
            waited = time.monotonic() - start
            if waited > seconds * 4 or (waited > seconds and not self.idle.busy_now()):
                return False
            time.sleep(0.02)

    def take_start_mark(self):
        mark = self.start_mark if self.start_mark is not None else self.orca.mark()
        self.start_mark = None
        return mark

    def focused_row(self):
        """The focused list's focused row: from its last event, else read from the list."""
        if self.focus.row is None and self.focus.focused and self.focus.focused[0] in ("table", "tree table"):
            try:
                table = self.focus.focused[2]
                for i in range(min(table.childCount, 400)):
                    child = table.getChildAtIndex(i)
                    if child.getState().contains(self.focus.pyatspi.STATE_FOCUSED):
                        self.focus.row = (child.name or "", child)
                        break
            except Exception:
                pass
        return self.focus.row[0] if self.focus.row else None

    def focus_matches(self, want):
        """want: (role, name part) of the focused control, or (None, text part) of its focused row."""
        role, name = want
        if role is None:
            row = self.focused_row()
            return row is not None and normal(name) in normal(row)
        if self.focus.focused is None:
            return False
        frole, fname, _ = self.focus.focused
        if frole != role:
            return False
        # A control's name as it begins ("Games" is not "Your games"), or a pattern.
        if isinstance(name, re.Pattern):
            return re.search(name.pattern.lower(), normal(fname)) is not None
        return normal(fname).startswith(normal(name))

    def seek(self, key, want, at_least, limit=24):
        """Presses `key` until the focus matches `want`; returns the speech mark of the last press."""
        self.pump()
        if not at_least and self.focus_matches(want):
            return self.orca.mark()
        # Tab orders change while screens are mended: the other way round is tried too.
        keys = [key] * limit + ([{"Tab": "shift+Tab", "shift+Tab": "Tab"}[key]] * limit
                                if key in ("Tab", "shift+Tab") and not at_least else [])
        for press in keys:
            mark = self.orca.mark()
            changes = self.focus.changes
            self.press(press)
            # A key that moves the focus is awaited (seconds on a busy machine); one that cannot
            # (Down on a list's last row) costs the whole wait, which the limit keeps rare.
            self.wait_focus_change(changes)
            # One key may move the focus twice (a tab list, then its tab): the last move counts. Every
            # event of the key has been sent once the program, the bus and Orca are at rest, and the
            # walk's own copy of them comes after; on a busy machine a second key pressed before
            # that would be judged by the first one's events and overshoot.
            self.idle.wait(self.pump, most=10.0)
            lag = time.monotonic() - self.pressed_at
            while self.wait_focus_change(self.focus.changes, seconds=min(1.0, max(0.15, lag / 4))):
                self.idle.wait(self.pump, most=10.0)
            # Travel does not wait for Orca's words on the way, only where it arrives; a stop's
            # presses do, so that nothing said on the way runs into what the stop judges.
            if at_least or self.focus_matches(want):
                self.settle(mark, first=0.6, pause=0.3)
            if self.focus_matches(want):
                return mark
        raise StepFailed(f"{key} never reached {want[0] or 'row'} {want[1]!r} "
                         f"(the focus is on {self.focus.describe()})")

    def press_until_said(self, key, words, limit=12):
        """Presses `key` until Orca says `words` (a menu's item, reached with the arrows)."""
        want = orca_stops.pattern(words)
        for _ in range(limit):
            mark = self.orca.mark()
            self.focus.menu_item = None
            changes = self.focus.changes
            self.press(key)
            # Each press waits for its effect (Orca's words, a selection, a focus change): while a
            # game's lists change, events and speech come late, and a second press would overshoot.
            self.wait_until(lambda: self.focus.menu_item is not None or self.focus.changes != changes,
                            seconds=4)
            self.settle(mark, [want], first=2.0, pause=0.3, most=3.0)
            # Orca's words, or the menu item or row the keys reached (Orca may skip one it passes).
            reached = [normal(" ".join(self.orca.since(mark))), normal(self.focus.menu_item or "")]
            if self.focus.row:
                reached.append(normal(self.focus.row[0]))
            if any(re.search(want, text) for text in reached):
                return
        raise StepFailed(f"{key} never brought Orca to say {words!r}")

    # --- the accessible tree, for what is not speech ---

    def showing(self, root, depth=0):
        """The nodes under root that stand on screen (hidden branches are not entered)."""
        if root is None or depth > 40:
            return
        try:
            if depth and not root.getState().contains(self.focus.pyatspi.STATE_SHOWING):
                return
        except Exception:
            return
        yield root
        try:
            count = root.childCount
        except Exception:
            return
        for i in range(min(count, 400)):
            try:
                child = root.getChildAtIndex(i)
            except Exception:
                continue
            yield from self.showing(child, depth + 1)

    def main_frame(self):
        return e2e_support.find(self.app, role="frame", name="Sonvela")

    def back_showing(self):
        for node in self.showing(self.main_frame()):
            try:
                if node.getRoleName() == "push button" and node.name == "Back":
                    return True
            except Exception:
                continue
        return False

    def to_root(self, tab_key):
        """The tab's first page, with nothing over it (Escape goes back a page)."""
        self.go_keys([tab_key])
        for _ in range(10):
            if not self.back_showing():
                return
            self.go_keys(["Escape"])
        raise StepFailed(f"the tab of {tab_key} keeps a page over its first one")

    def on_screen(self, text):
        want = normal(text)
        for window in self.windows():
            for node in self.showing(window):
                try:
                    if want in normal(node.name or "") or want in normal(node.description or ""):
                        return True
                    if node.getRoleName() in ("text", "label") and want in normal(e2e_support.text_of(node)):
                        return True
                except Exception:
                    continue
        return False

    def windows(self):
        try:
            return [self.app.getChildAtIndex(i) for i in range(self.app.childCount)]
        except Exception:
            return []

    def status_line(self):
        bar = e2e_support.find(self.main_frame(), role="status bar", name="Status")
        return (bar.description or "") if bar is not None else ""

    def button_named(self, part):
        """The name of the main window's first button whose name holds `part`, in lower case."""
        for node in self.showing(self.main_frame()):
            try:
                if node.getRoleName() == "push button" and part in normal(node.name or ""):
                    return normal(node.name)
            except Exception:
                continue
        return None

    def program_log(self):
        """The running program's own log, or None."""
        return e2e_support.program_log(self.client) if getattr(self, "client", None) else None

    def wait_rows(self, name, count, seconds=60):
        """Waits until the list of that name holds `count` rows (a room fills as people arrive)."""
        def rows():
            table = e2e_support.find(self.main_frame(), role="table", name=name)
            return table is not None and table.queryTable().nRows >= count
        e2e_support.wait_for(f"{count} rows in {name}", rows, seconds=seconds)
        self.pump()

    def wait_for_channel(self):
        if self.realtime_port:
            e2e_support.wait_for_channel(self.realtime_port)

    def dwell(self, entry):
        """Stays put and counts what Orca says about the focused row."""
        mark = self.orca.mark()
        program_mark = self.program.mark()
        start_row = self.focused_row()
        rows = {start_row}
        end = time.monotonic() + entry.seconds
        while time.monotonic() < end:
            time.sleep(0.05)
            self.pump()
            rows.add(self.focus.row[0] if self.focus.row else None)
        said = self.orca.since(mark)
        faults = []
        if len(said) > entry.most:
            faults.append({"kind": "row re-read", "area": self.area,
                           "detail": f"{len(said)} utterances in {entry.seconds:.0f} s on the focused row "
                                     f"{start_row!r} ({len(rows)} texts of it seen)",
                           "should": f"at most {entry.most}: a row is re-read only when what it says changes"})
        self.results.append({"screen": self.screen, "label": entry.label, "said": said,
                             "program": self.program.since(program_mark), "faults": faults})
        log(f"  dwell {entry.label}: {len(said)} utterances in {entry.seconds:.0f} s")

    # --- the table's entries ---

    def run_screen(self, screen):
        self.screen = screen.name
        self.area = screen.area
        log(f"screen: {screen.name}")
        try:
            for entry in screen.entries:
                if time.monotonic() > self.deadline:
                    raise StepFailed("the part's time ran out before this screen")
                entry.run(self)
            self.screens.append((screen.name, True, ""))
        except StepFailed as failure:
            log(f"  the screen could not be walked to its end: {failure}")
            self.screens.append((screen.name, False, str(failure)))
            self.results.append({"screen": screen.name, "label": "(walking the screen)", "said": [],
                                 "program": [], "pseudo": True,
                                 "faults": [{"kind": "screen not walked", "area": screen.area,
                                             "detail": str(failure), "should": ""}]})
            self.recover()

    def recover(self):
        """Back to the main window with nothing open over it."""
        for _ in range(6):
            mark = self.orca.mark()
            self.press("Escape")
            self.settle(mark, first=0.6)
        self.go_keys(["ctrl+1"])

    def go_keys(self, keys, first=0.4):
        """Travel: each key, then its effect (a focus change or Orca's words) and Orca's pause."""
        for key in keys:
            mark = self.orca.mark()
            changes = self.focus.changes
            self.press(key)
            if key.startswith("type:"):
                continue
            self.settle(mark, first=first, pause=0.25, moved_from=changes)

    def judge(self, stop, mark, program_mark, focus_before, began):
        said = self.orca.since(mark)
        program = self.program.since(program_mark)
        faults = orca_stops.judge(stop, said, program, self.focus, focus_before, posted=self.posted,
                                  times=self.orca.times[mark:mark + len(said)])
        for fault in faults:
            fault.setdefault("area", self.area)
        pressed = self.pressed_at or began
        self.results.append({"screen": self.screen, "label": stop.label, "said": said, "program": program,
                             "faults": faults,
                             "times": [round(t - pressed, 2) for t in self.orca.times[mark:]]})
        self.log_result(self.results[-1], began)

    def scan_whole_run(self):
        """A raw code said anywhere, between the stops too, is a fault of its own."""
        judged = {line for r in self.results for line in r["said"] + r["program"]}
        found = []
        for who, spoken in (("Orca", self.orca), ("the program", self.program)):
            spoken.poll()
            for line in spoken.lines:
                if line not in judged:
                    found += [{"kind": "raw error code", "area": "screens", "should": "a sentence",
                               "detail": f"{who} said {code} ({line.strip()!r})"}
                              for code in orca_stops.RAW_CODE.findall(line)]
        if found:
            self.results.append({"screen": "(between the stops)", "label": "the whole walk", "said": [],
                                 "program": [], "faults": found, "pseudo": True})

    def log_result(self, result, began):
        faults = result["faults"]
        state = "ok" if not faults else f"{len(faults)} fault(s)"
        log(f"  stop {result['label']}: {state} ({time.monotonic() - began:.1f} s)")
        for fault in faults:
            log(f"    {fault['kind']}: {fault['detail']}")


# ----- the program and the service -----

def start_speech_logger(workdir, spoken):
    """A private speech-dispatcher whose only voice appends each utterance to `spoken`: the
    program's own speech, kept apart from Orca's. Returns (its address, its pid file)."""
    folder = os.path.join(workdir, "program-speech")
    for sub in ("speechd/modules", "log", "run"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    os.chmod(os.path.join(folder, "run"), 0o700)
    open(spoken, "w").close()
    with open(os.path.join(folder, "speechd", "speechd.conf"), "w") as f:
        f.write(f'LogLevel 2\nLogDir "{folder}/log"\nAddModule "logger" "sd_generic" "logger.conf"\n'
                'DefaultModule logger\nDefaultLanguage "en"\nTimeout 0\nAudioOutputMethod "libao"\n')
    with open(os.path.join(folder, ".libao"), "w") as f:
        f.write("default_driver=null\n")
    quoted = spoken.replace("'", "'\\''")
    with open(os.path.join(folder, "speechd", "modules", "logger.conf"), "w") as f:
        f.write("GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> '" + quoted + "'\"\n"
                'GenericCmdDependency "printf"\nGenericLanguage "en" "en" "utf-8"\nAddVoice "en" "MALE1" "en"\n')
    socket = os.path.join(folder, "run", "sd.sock")
    pid_file = os.path.join(folder, "run", "sd.pid")
    env = dict(os.environ, HOME=folder)
    subprocess.run(["speech-dispatcher", "-d", "-t", "0", "-C", os.path.join(folder, "speechd"), "-c",
                    "unix_socket", "-S", socket, "-P", pid_file], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=20)
    e2e_support.wait_for("the program's speech-dispatcher", lambda: os.path.exists(socket), seconds=10)
    return f"unix_socket:{socket}", pid_file


def program_pid(client):
    """The program's own process, the child that with-keyring started, or None."""
    found = e2e_support.started_program(client)
    return found.pid if found else None


def keep_program_log(client, kept):
    """Copies the program's own log to the artifacts, which goes with the program's home."""
    path = e2e_support.program_log(client)
    if path and os.path.exists(path):
        shutil.copy(path, kept)


def stop_pid_file(pid_file):
    try:
        with open(pid_file) as f:
            os.kill(int(f.read().strip()), signal.SIGTERM)
    except (OSError, ValueError):
        pass


def start_service(fakeservice, seed, workdir):
    ports_file = os.path.join(workdir, "ports.json")
    service_log = open(os.path.join(workdir, "service.log"), "w")
    started = time.monotonic()
    service = subprocess.Popen([fakeservice, "--seed", seed, "--ports-file", ports_file, "--api-key", API_KEY,
                                "--anon-key", ANON_KEY, "--exit-with", str(os.getpid())],
                               stdout=service_log, stderr=subprocess.STDOUT)
    try:
        ports = e2e_support.ports_when_ready(service, ports_file, "the local service", 20)
        # The seed's "@-40m" are dated from the service's start, somewhere in this span.
        return service, ports, (started, time.monotonic())
    except StepFailed:
        service.kill()
        raise


def client_environment(ports, workdir, speech_address):
    # The program speaks through speech-dispatcher, here the private one that logs.
    env = e2e_support.private_home(workdir, output="speech-dispatcher")
    # "Read the last announcement" on, for the walk's hotkey pressed in front.
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Sonvela", "Sonvela.conf"), "a") as f:
        f.write("[Hotkeys/ReadLast]\nOn=1\n")
    env.update(e2e_support.local_service(ports, API_KEY, ANON_KEY))
    env.update({
        "SPEECHD_ADDRESS": speech_address,
        "SDL_AUDIODRIVER": "dummy",  # a silent microphone and speaker, in real time
        "GTK_A11Y": "atspi",
        "NO_AT_BRIDGE": "0",
        "AT_SPI_BUS_ADDRESS": a11y_bus_address(),
    })
    return env


class Service:
    """Calls on the local service that set the scene for a stop (as another member would act)."""

    def __init__(self, port):
        self.port = port
        self.tokens = {}

    def call(self, method, path, body=None, member=None, raw=None):
        headers = {"X-API-Key": API_KEY}
        data = None
        if raw is not None:
            data, headers["Content-Type"] = raw, "application/octet-stream"
        elif body is not None:
            data, headers["Content-Type"] = json.dumps(body).encode(), "application/json"
        if member:
            headers["Authorization"] = f"Bearer {self.token(member)}"
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, headers=headers,
                                         method=method)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.load(reply)

    def token(self, member):
        if member not in self.tokens:
            reply = self.call("POST", "/dev/games/sign-in", {"username": member})
            self.tokens[member] = reply["data"]["access_token"]
        return self.tokens[member]


# ----- the report -----

def summary(walk, part, seconds):
    stops = [r for r in walk.results if not r.get("pseudo")]
    faulty = [r for r in walk.results if r["faults"]]
    walked = [name for name, whole, _ in walk.screens if whole]
    lines = [f"Orca walk, {part.title}: {len(walk.screens)} screens visited, {len(walked)} walked to their end, "
             f"{len(stops)} stops, {len([r for r in stops if r['faults']])} stops with a fault, "
             f"{sum(len(r['faults']) for r in faulty)} faults in all, {seconds:.0f} s."]
    for name, whole, why in walk.screens:
        if not whole:
            lines.append(f"  not walked to its end: {name}: {why}")
    for r in faulty:
        lines.append(f"- [{r['screen']}] {r['label']}")
        for fault in r["faults"]:
            lines.append(f"    {fault['kind']} ({fault['area']}): {fault['detail']}")
            if fault.get("should"):
                lines.append(f"      should say: {fault['should']}")
        if r["said"]:
            lines.append("      Orca said: " + " | ".join(r["said"])[:600])
        if r["program"]:
            lines.append("      the program said: " + " | ".join(r["program"])[:300])
    return "\n".join(lines)


class Artifacts:
    """The files a part leaves in ARTIFACTS, each named after the part so that parts keep apart."""

    def __init__(self, folder, part):
        self.folder, self.part = folder, part

    def path(self, what):
        return os.path.join(self.folder, f"orca-walk-{self.part}-{what}")


class Started:
    """What every part starts before its first stop, and ends after its last: the program's speech
    logger, the local service on free ports, and the program under with-keyring on the accessibility
    bus, in a D-Bus session where a screen reader is said to be on. The sign-in itself is the part's
    first screen."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.workdir = tempfile.mkdtemp(prefix="sonvela-orca.")
        self.service = self.client = self.speech_pid = None
        self.ports = None
        self.posted = {}

    def start(self, pyatspi, orca, sonvela, fakeservice, seed, keyring):
        """Returns the focus watch and the speech mark before the program's first window."""
        speech_address, self.speech_pid = start_speech_logger(self.workdir,
                                                              self.artifacts.path("program-spoken.log"))
        self.service, self.ports, started = start_service(fakeservice, seed, self.workdir)
        self.posted = orca_stops.seed_voxlet_times(seed, *started)
        env = client_environment(self.ports, self.workdir, speech_address)
        focus = FocusWatch(pyatspi)
        start_mark = orca.mark()
        client_log = open(os.path.join(self.workdir, "client.log"), "w")
        # In with-keyring's own D-Bus session the accessibility bus service is answered by a stand-in
        # that says a screen reader is on, as a desktop's says while Orca is on.
        stand_in = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screen_reader_on.py")
        self.client, _ = e2e_support.start_program(pyatspi, [keyring, "/usr/bin/python3", stand_in, sonvela],
                                                   env, client_log)
        return focus, start_mark

    def logs(self):
        """The tail of the service's and the program's output, for a failed start."""
        for name in ("service.log", "client.log"):
            path = os.path.join(self.workdir, name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    log(f"--- {name} ---\n" + f.read()[-4000:])

    def close(self):
        if self.client is not None:
            keep_program_log(self.client, self.artifacts.path("sonvela.log"))
            stop_group(self.client)
        e2e_support.stop_service(self.service)
        if self.speech_pid:
            stop_pid_file(self.speech_pid)
        for name in ("client.log", "service.log"):
            if os.path.exists(os.path.join(self.workdir, name)):
                shutil.copy(os.path.join(self.workdir, name), self.artifacts.path(name))
        shutil.rmtree(self.workdir, ignore_errors=True)


def main():
    args = sys.argv[1:]
    if args[:1] == ["--skip"]:
        return skip(" ".join(args[1:]))
    only = []
    if "--only" in args:
        i = args.index("--only")
        only = args[i + 1:]
        args = args[:i]
    part = None
    if args[:1] == ["--part"] and len(args) > 1:
        try:
            part = orca_stops.part_named(args[1])
        except KeyError:
            print(f"orca-walk: no part {args[1]!r}; the parts: {', '.join(p.name for p in orca_stops.PARTS)}",
                  file=sys.stderr)
            return 64
        args = args[2:]
    if part is None or len(args) != 5:
        print(__doc__, file=sys.stderr)
        return 64
    sonvela, fakeservice, seed, artifacts, tools = args
    files = Artifacts(artifacts, part.name)
    keyring, looked = keyring_tool(tools)
    spoken_path = os.environ.get("ORCA_WALK_SPOKEN") or files.path("spoken.log")
    if not os.environ.get("DISPLAY"):
        return skip("no X display (run under xvfb-run)")
    if not e2e_support.has_a11y_bus():
        return skip("no accessibility bus (run under with-a11y-bus)")
    for program in ("xdotool", "speech-dispatcher", "orca", "openbox"):
        if shutil.which(program) is None:
            return skip(f"{program} is not installed")
    if not keyring:
        return skip(f"no with-keyring at {looked}")
    if not os.path.exists(spoken_path):
        return skip(f"no spoken file at {spoken_path} (run under with-orca --spoken)")
    try:
        import pyatspi
    except ImportError:
        return skip("python3-pyatspi is missing")

    log(f"part: {part.name} ({part.title}), {part.seconds} s")
    started = time.monotonic()
    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, out_of_time)
    signal.alarm(max(1, part.seconds - CLOSING_SECONDS * 2 // 3))
    os.makedirs(artifacts, exist_ok=True)
    orca = SpokenLog(spoken_path)
    run = Started(files)
    try:
        try:
            e2e_support.wait_for("Orca's greeting", lambda: orca.mark() and any(
                "screen reader on" in line.lower() for line in orca.lines), seconds=10)
        except StepFailed:
            # Orca starts once per user: another one running anywhere on the machine stops ours.
            others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True,
                                    text=True).stdout.split()
            if others:
                return skip(f"Orca did not start: another Orca runs for this user (pid {', '.join(others)})")
            log("FAILED: Orca never greeted, and no other Orca runs: it failed to start")
            return NO_GREETING
        focus, start_mark = run.start(pyatspi, orca, sonvela, fakeservice, seed, keyring)
        walk = Walk(orca, SpokenLog(files.path("program-spoken.log")), focus, Service(run.ports["api"]),
                    STARTED + part.seconds - CLOSING_SECONDS)
        walk.app = application(pyatspi)
        walk.client = run.client
        walk.realtime_port = run.ports["api"]
        walk.start_mark = start_mark
        walk.posted = run.posted
        if not key_repeat(False):
            log("the X server's key repeat stays on (no xset): a key held past its delay repeats")
        pids = orca_pid(), program_pid(run.client)
        log(f"keys wait for Orca (pid {pids[0]}) and the program (pid {pids[1]}) to be at rest")
        for pid in (*pids, *go_betweens()):
            walk.idle.watch(pid)
        for pid in speech_of(pids[0]):
            walk.idle.watch(pid, whole=True)
        try:
            for screen in part.walked():
                if only and screen.name not in only and not screen.always:
                    continue
                walk.run_screen(screen)
        except OutOfTime:
            log(f"the part's {part.seconds} s are nearly gone: the walk stops here")
            walk.results.append({"screen": walk.screen, "label": "(walking the screen)", "said": [], "program": [],
                                 "pseudo": True,
                                 "faults": [{"kind": "screen not walked", "area": walk.area,
                                             "detail": f"the part's {part.seconds} s ran out in this screen",
                                             "should": ""}]})
        signal.alarm(0)
        walk.scan_whole_run()
        seconds = time.monotonic() - started
        text = summary(walk, part, seconds)
        with open(files.path("summary.txt"), "w") as f:
            f.write(text + "\n")
        with open(files.path("stops.json"), "w") as f:
            json.dump({"part": part.name, "screens": walk.screens, "stops": walk.results, "seconds": seconds}, f,
                      indent=1, ensure_ascii=False)
        print(text, flush=True)
        bad = any(r["faults"] for r in walk.results)
        return 1 if bad else 0
    except StepFailed as failure:
        log(f"FAILED: {failure}")
        run.logs()
        return 1
    except OutOfTime:
        log(f"FAILED: the part's {part.seconds} s ran out before its first screen")
        run.logs()
        return 1
    finally:
        signal.alarm(0)
        key_repeat(True)
        run.close()


if __name__ == "__main__":
    sys.exit(main())
