"""What a blind member must hear from Orca at each stop of the keyboard walk (orca_walk.py runs it).

Each expectation is (role, name, state, position), as Orca speaks them in order:
  ("check box", "Explicit content", "not checked", None)  -> "Explicit content check box not checked"
  ("push button", "Send sign-in link", None, None)        -> "Send sign-in link push button"
  (ROW, "Mina Castellanos: Book club", None, "2 of 8")    -> the focused row's text, then "2 of 8"
  (None, "Your turn", None, None)                         -> those words, anywhere in what was said
  ("alert", "Block Mina Castellanos?", None, None)        -> an alert that speaks its question
The role is Orca's spoken role; a name must come right before it (so a control spoken under another
control's text fails); state is what follows the role (a check box's state, a combo box's choice, a
slider's value, a table's size); position is "n of m". A name or state may be a compiled pattern.
Texts compare without case, with "…" as "...".

The table holds the right speech, not today's: a stop that Orca reads wrongly fails and is listed.
"""
import atexit
import datetime
import json
import math
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import e2e_support
from e2e_support import StepFailed

ROW = "row"
# A list reads as its text, in one column.
ONE_COLUMN = re.compile(r"with \d+ rows? 1 column")
ANY = re.compile(r"\S.*?")

# Orca's role words, as a pattern each.
ROLE_WORDS = {
    "push button": r"push button",
    "toggle button": r"toggle button",
    "check box": r"check box",
    "radio button": r"radio button",
    "combo box": r"combo box",
    "text": r"text",
    "read only text": r"read only text",
    "page tab": r"page tab",
    "table": r"table",
    "slider": r"(?:horizontal |vertical )?slider",
    "spin button": r"spin button",
    "dialog": r"dialog",
    "menu": r"menu",
}
# The role a control has in the accessible tree, for finding it by Tab.
TREE_ROLES = {"read only text": "text"}
SEP = r"[\s.,:;!?]*"
# A machine code as a service or a library writes it (PB_ERROR_DEVICE_FAILED, AVATAR_NOT_FOUND).
RAW_CODE = re.compile(r"\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b")
# "<title> frame.": a window that Orca names a frame; only the main window is one.
FRAME_LINE = re.compile(r"^(.*\S)\s+frame\.?$", re.I)
MAIN_WINDOW = "sonvela"
# A line that names a window or an alert, before Orca reaches the focus inside it.
WINDOW_LINE = re.compile(r"^(.*\S\s+(frame|dialog)|alert\b.*)\.?$", re.I)
# A button's busy text as Orca reads it ("Saving… Create push button"). The program keeps a busy
# button's name, so Orca reading one heard the rename late: after the outcome, or for a form refused
# before anything was sent.
BUSY_LABEL = re.compile(r"^(?:saving|sending|publishing|creating|working|adding|starting|deleting|inviting)"
                        r"(?:…|\.\.\.)", re.I)


def normal(text):
    text = text.replace("\u2026", "...").replace("\u2019", "'").replace("\u00a0", " ")
    return re.sub(r"\s+", " ", text).strip().lower()


def pattern(value):
    """A table field as a regular expression over normal text."""
    if value is None:
        return None
    if isinstance(value, re.Pattern):
        return value.pattern.lower()
    text = normal(value)
    if text == "checked":
        return r"(?<!not )checked"
    # Whole words only: "Mute microphone" is not found in "Unmute microphone".
    return (r"(?<!\w)" if text[:1].isalnum() else "") + re.escape(text) + (r"(?!\w)" if text[-1:].isalnum() else "")


def show(value):
    return value.pattern if isinstance(value, re.Pattern) else str(value)


def speech_of(expect):
    """The expectation as words, for the report."""
    role, name, state, position = expect
    parts = []
    if role == "alert":
        parts = ["alert", show(name)]
    else:
        parts = [show(name)] + ([role] if role not in (None, ROW) else [])
    if state is not None:
        parts.append(show(state))
    if position is not None:
        parts.append(show(position))
    return " ".join(parts)


def whole_pattern(expect):
    """One pattern that holds when Orca said the expectation as it should."""
    role, name, state, position = expect
    name_p, state_p, pos_p = pattern(name), pattern(state), pattern(position)
    if role == "alert":
        p = r"\balert\b.*?" + name_p
    elif role in (None, ROW):
        p = name_p
    elif role == "table":
        # A list's hint comes between its name and its role.
        p = name_p + r"[^|]{0,300}?" + SEP + ROLE_WORDS[role]
    else:
        p = name_p + SEP + ROLE_WORDS[role]
    if state_p:
        p += (r".*?" if role in (None, ROW, "alert") else SEP) + state_p
    if pos_p:
        p += r".*?\b" + pos_p + r"\b"
    return p


def expectation_faults(expect, text):
    """What is wrong with how the expectation was spoken in `text`, or nothing."""
    if re.search(whole_pattern(expect), text):
        return []
    role, name, state, position = expect
    name_p = pattern(name)
    should = speech_of(expect)
    if role == "dialog" and re.search(name_p + SEP + r"frame\b", text):
        return [{"kind": "frame for a dialog", "area": "kit", "detail": f"{show(name)!r} is announced as a frame",
                 "should": should}]
    if role == "alert":
        if not re.search(r"\balert\b", text):
            return [{"kind": "mismatch", "detail": "no alert was announced", "should": should}]
        if not re.search(name_p, text):
            return [{"kind": "confirmation without its question", "area": "kit",
                     "detail": f"the question {show(name)!r} is not spoken", "should": should}]
    if role == "check box" and "check box" in text and not re.search(name_p + SEP + "check box", text):
        before = re.findall(r"([^.]{0,80}?)\s*check box", text)
        return [{"kind": "check box spoken with another control's text", "area": "kit",
                 "detail": f"spoken as {(before[0].strip() + ' check box') if before else 'check box'!r}",
                 "should": should}]
    if role not in (None, ROW, "alert") and re.search(name_p, text) and not re.search(
            name_p + (r"[^|]{0,300}?" if role == "table" else "") + SEP + ROLE_WORDS[role], text):
        return [{"kind": "mismatch", "detail": f"{show(name)!r} is not spoken as a {role}", "should": should}]
    if not re.search(name_p, text):
        return [{"kind": "mismatch", "detail": f"{show(name)!r} is not spoken", "should": should}]
    if state is not None and not re.search(pattern(state), text):
        return [{"kind": "mismatch", "detail": f"the state or value {show(state)!r} is not spoken",
                 "should": should}]
    if position is not None and not re.search(r"\b" + pattern(position) + r"\b", text):
        found = re.findall(r"\b\d+ of \d+\b", text)
        return [{"kind": "mismatch", "detail": f"the position {show(position)!r} is not spoken"
                 + (f" (said {', '.join(found)})" if found else ""), "should": should}]
    return [{"kind": "mismatch", "detail": "not spoken in this order", "should": should}]


def spoken_lines(said):
    """Orca's lines without the main window's title, which it says on every return to it."""
    return [line for line in said if line.strip() and normal(line) not in ("sonvela frame.", "sonvela frame")]


def judge(stop, said, program, focus, focus_before, posted=None, times=None):
    """Every fault of one stop: the table's expectations and the rules that hold everywhere. With
    `posted` (seed_voxlet_times) and `times` (when each line of `said` came), an age read more than a
    minute behind its moment is one too."""
    text = normal(" ".join(said))
    faults = []
    if stop.expect and not spoken_lines(said) and not stop.move and not stop.leave:
        faults.append({"kind": "mismatch", "detail": "Orca said nothing",
                       "should": "; ".join(speech_of(e) for e in stop.expect)})
    else:
        # Orca reads a row's position only when the row number differs from the last row it read.
        skips_position = getattr(focus, "row_number_repeated", False)
        for expect in stop.expect:
            if skips_position and expect[0] == ROW:
                expect = expect[:3] + (None,)
            faults += expectation_faults(expect, text)
    if any(normal(line) in ("image.", "image") for line in said):
        faults.append({"kind": "image in a list row", "area": "kit", "detail": "a row ends with \"image\"",
                       "should": "the row's text alone"})
    for line in said:
        found = FRAME_LINE.match(line.strip())
        if found and normal(found.group(1)) != MAIN_WINDOW and not any(
                f["kind"] == "frame for a dialog" for f in faults):
            faults.append({"kind": "frame for a dialog", "area": "kit",
                           "detail": f"{found.group(1)!r} is announced as a frame",
                           "should": f"{found.group(1)} dialog"})
    for line in said:
        if BUSY_LABEL.match(line.strip()):
            faults.append({"kind": "busy label after the outcome", "area": "kit",
                           "detail": f"Orca read a button's busy text: {line.strip()!r}",
                           "should": "the outcome alone; a busy state said only while the work runs"})
    for who, lines in (("Orca", said), ("the program", program)):
        for line in lines:
            for code in RAW_CODE.findall(line):
                faults.append({"kind": "raw error code", "detail": f"{who} said {code} ({line.strip()!r})",
                               "should": "a sentence"})
    for words in stop.not_said:
        if re.search(pattern(words), text):
            faults.append({"kind": "mismatch", "detail": f"Orca said {show(words)!r}, which it should not here",
                           "should": "; ".join(speech_of(e) for e in stop.expect) or "(not that)"})
    for words in stop.once:
        count = len(re.findall(pattern(words), text))
        if count > 1:
            faults.append({"kind": "hint spoken twice", "detail": f"{show(words)!r} was spoken {count} times",
                           "should": "each hint once, with its control"})
    program_text = normal(" ".join(program))
    for words in stop.said_once:
        counts = [(who, len(re.findall(pattern(words), spoken))) for who, spoken in
                  (("Orca", text), ("the program", program_text))]
        total = sum(count for _, count in counts)
        if total != 1:
            faults.append({"kind": "said twice" if total > 1 else "not said",
                           "detail": f"{show(words)!r} was said " + ", ".join(f"{count} times by {who}"
                                                                             for who, count in counts),
                           "should": f"{show(words)}, once"})
    if stop.program_quiet and program_text:
        faults.append({"kind": "speech that duplicates Orca", "area": "kit",
                       "detail": f"the program also said {' | '.join(program)!r}",
                       "should": "only Orca, which reads the control's own change"})
    for words in stop.program_not:
        if re.search(pattern(words), program_text):
            faults.append({"kind": "wrong speech", "detail": f"the program said {' | '.join(program)!r}",
                           "should": f"not {show(words)!r}"})
    if stop.move or stop.leave:
        faults += silence_faults(stop, said, program, focus, focus_before)
    if posted and times:
        faults += stale_age_faults(said, times, posted)
    return faults


def silence_faults(stop, said, program, focus, focus_before):
    """After a move or a leave the member hears where they are: Orca speaks the new focus. The one
    exception is a move that leaves the focus where it was, on a live control, with the result
    said by the program."""
    what = "leaving" if stop.leave else "the move"
    focused_before, _, changes_before = focus_before
    moved_focus = focus.changes != changes_before and (
        focus.focused is None or focused_before is None or focus.focused[2] != focused_before[2])
    if stop.leave and not focus.alive():
        return [{"kind": "silent after leaving" if stop.leave else "silent after a move",
                 "detail": f"after {what} nothing live has the focus (it was last on {focus.describe()})",
                 "should": "the control that takes the focus"}]
    if spoken_lines(said):
        return []
    if stop.move and not moved_focus and focus.alive() and program:
        return []
    kind = "silent after leaving" if stop.leave else "silent after a move"
    return [{"kind": kind, "detail": f"Orca said nothing after {what} (the focus is on {focus.describe()})",
             "should": "the control that has the focus"}]


# ----- ages -----

# A past age as the program words one ("40 minutes ago", "about 3 hours ago").
AGE = re.compile(r"\b((?:less than a minute|\d+ minutes?|about \d+ hours?|\d+ days?|(?:about )?\d+ months?|"
                 r"(?:about|over|almost) \d+ years?) ago)\b", re.I)
# How far behind its moment an age may be read: the program words its ages again every 15 s.
AGE_LAG = 60.0
SEED_AGE = re.compile(r"^@-(\d{1,6})([smhd])$")
SEED_UNITS = {"s": 1, "m": 60, "h": 3600, "d": 86400}


def _round(x):
    return int(math.floor(abs(x) + 0.5))


def _count(n, singular, plural):
    return f"{n} {singular if n == 1 else plural}"


def age_words(seconds):
    """The words the program says for an age of `seconds` (src/text/time_text.cpp)."""
    a = abs(seconds)
    m = _round(a / 60)
    if a < 30:
        phrase = "less than a minute"
    elif m < 2:
        phrase = "1 minute"
    elif m < 45:
        phrase = _count(m, "minute", "minutes")
    elif m < 90:
        phrase = "about 1 hour"
    elif m < 1440:
        phrase = "about " + _count(_round(m / 60), "hour", "hours")
    elif m < 2520:
        phrase = "1 day"
    elif m < 43200:
        phrase = _count(_round(m / 1440), "day", "days")
    elif m < 86400:
        phrase = "about " + _count(_round(m / 43200), "month", "months")
    else:
        months = m // 43200
        if months < 12:
            phrase = _count(months, "month", "months")
        else:
            years, rest = divmod(months, 12)
            phrase = (f"about {_count(years, 'year', 'years')}" if rest < 3 else
                      f"over {_count(years, 'year', 'years')}" if rest < 9 else
                      f"almost {_count(years + 1, 'year', 'years')}")
    return "in " + phrase if seconds < 0 else phrase + " ago"


def seed_voxlet_times(seed, started, ready):
    """When the seed's voxlets were posted, by title, as (earliest, latest) on the walk's clock: the
    service dates "@-40m" from its own start, between `started` and `ready`."""
    with open(seed, encoding="utf-8") as f:
        data = json.load(f)
    posted = {}
    for voxlet in data.get("voxlets", []):
        found = SEED_AGE.match(str(voxlet.get("created_at", "")))
        title = str(voxlet.get("title", "")).strip()
        if found and title:
            seconds = int(found.group(1)) * SEED_UNITS[found.group(2)]
            posted[title] = (started - seconds, ready - seconds)
    return posted


def stale_age_faults(said, times, posted):
    """A seeded voxlet's row ("River Okafor: Dawn on the canal, 1:34, 40 minutes ago, …") read with
    an age more than AGE_LAG behind its age at that reading."""
    faults = []
    for line, at in zip(said, times):
        folded = line.lower()
        for title, (earliest, latest) in posted.items():
            where = folded.find(": " + title.lower())
            if where < 0:
                continue
            found = AGE.search(line, where + len(title) + 2)
            if not found:
                continue
            words = found.group(1).lower()
            youngest, oldest = at - latest - AGE_LAG, at - earliest
            steps = int((oldest - youngest) // 5)
            if any(age_words(youngest + 5 * step) == words for step in range(steps + 1)) or \
                    age_words(oldest) == words:
                continue
            faults.append({"kind": "stale age", "area": "kit",
                           "detail": f"{title!r} was read as {words!r}, {age_words(at - latest)} at that reading",
                           "should": f"its age at the reading, {age_words(at - latest)}"})
    return faults


# ----- the entries of a screen -----

class Stop:
    """Keys, then what Orca must say. With `seek`, that key is pressed until the focus reaches the
    control of the first expectation (or `focus`: (tree role, name part), or (None, row text part))."""

    def __init__(self, label, keys=(), expect=(), *, seek=None, focus=None, move=False, leave=False,
                 not_said=(), once=(), said_once=(), program_quiet=False, program_not=(), on_screen=(),
                 check=None, first=3.0, most=6.0, action=None, limit=10, program_says=()):
        self.label, self.keys, self.expect = label, list(keys), list(expect)
        self.seek, self.focus = seek, focus
        self.move, self.leave = move, leave
        self.not_said, self.once = list(not_said), list(once)
        # Words the member must hear exactly once, from Orca and the program together.
        self.said_once = list(said_once)
        self.program_quiet, self.program_not = program_quiet, list(program_not)
        self.on_screen, self.check = list(on_screen), check
        self.first, self.most, self.action, self.limit = first, most, action, limit
        # Words of the program's own that end the stop (a game's bots are done: "your turn").
        self.program_says = [pattern(words) for words in program_says]

    def target(self):
        if self.focus:
            return self.focus
        for role, name, _, _ in self.expect:
            if role == ROW:
                return (None, name)
            if role not in (None, "dialog", "alert"):
                return (TREE_ROLES.get(role, role), name)
        raise ValueError(f"stop {self.label!r} has no control to seek")

    def wants(self):
        return [whole_pattern(e) for e in self.expect]

    def run(self, w):
        began = time.monotonic()
        focus_before = (w.focus.focused, w.focus.row, w.focus.changes)
        if self.seek:
            program_mark = w.program_mark = w.program.mark()
            try:
                mark = w.seek(self.seek, self.target(), at_least=True, limit=self.limit)
            except StepFailed as failure:
                w.results.append({"screen": w.screen, "label": self.label, "said": [], "program": [],
                                  "faults": [{"kind": "not reached", "area": w.area, "detail": str(failure),
                                              "should": f"{self.seek} reaches it"}]})
                w.log_result(w.results[-1], began)
                return
        else:
            if self.keys:
                w.go_keys(self.keys[:-1])
            w.pump()
            focus_before = (w.focus.focused, w.focus.row, w.focus.changes)
            program_mark = w.program_mark = w.program.mark()
            mark = w.take_start_mark() if not self.keys else w.orca.mark()
            if self.action:
                self.action(w)
            if self.keys:
                w.press(self.keys[-1])
        # After a move the bots take their turns, a while apart; the walk waits them out.
        w.settle(mark, self.wants(), first=self.first, most=self.most, quiet=0.35 if self.once else 0.15,
                 pause=1.0 if self.move else 0.45, program_wants=self.program_says, program_ends=True, whole=True,
                 moved_from=focus_before[2] if self.leave else None)
        w.judge(self, mark, program_mark, focus_before, began)
        result = w.results[-1]
        for text in self.on_screen:
            if not w.on_screen(text):
                result["faults"].append({"kind": "not on screen", "area": w.area,
                                         "detail": f"{text!r} is only spoken, not shown where Orca can read it again",
                                         "should": f"{text} standing on screen"})
        if self.check:
            for fault in self.check(w, result):
                fault.setdefault("area", w.area)
                result["faults"].append(fault)
        if self.on_screen or self.check:
            for fault in result["faults"]:
                fault.setdefault("area", w.area)


class Go:
    """Keys to travel with, judged by nothing. `seek`: press that key until the focus is `want`
    (none when it is there already); `until`: press `key` until Orca says those words."""

    def __init__(self, keys=(), seek=None, want=None, until=None, key="Down"):
        self.keys, self.seek, self.want, self.until, self.key = list(keys), seek, want, until, key

    def run(self, w):
        changes = w.focus.changes
        w.go_keys(self.keys)
        if self.until and self.keys:
            # The keys open a menu: it has the focus before its items are reached.
            w.wait_focus_change(changes, seconds=3)
        if self.seek:
            w.seek(self.seek, self.want, at_least=False)
        if self.until:
            w.press_until_said(self.key, self.until)


class Do:
    """A step of the runner: a call on the local service or a wait, as a function of the walk."""

    def __init__(self, step):
        self.step = step

    def run(self, w):
        self.step(w)


class Dwell:
    """Stays on the focused row and counts Orca's utterances: more than `most` in `seconds` while
    the row reads the same is a row that keeps being re-read."""

    def __init__(self, label, seconds=10.0, most=3):
        self.label, self.seconds, self.most = label, seconds, most

    def run(self, w):
        w.dwell(self)


class Screen:
    def __init__(self, name, entries, area="screens", always=False):
        self.name, self.entries, self.area, self.always = name, entries, area, always


# ----- steps of the runner -----

def home_root(tab="ctrl+1"):
    """The tab's first page, with nothing pushed over it."""
    return Do(lambda w: w.to_root(tab))


def pending_photo(w):
    """The member's photo, waiting for review, so that the photo menu offers Remove."""
    w.hooks.call("PUT", "/profiles/me/avatar", raw=b"\x89PNG\r\n\x1a\n orca walk", member="river")


def notification_arrives(w):
    w.wait_for_channel()
    w.hooks.call("POST", "/dev/notifications", {"actor": "kwame", "voxlet": "vx-chess-puzzle"})


def follow_request_arrives(w):
    w.wait_for_channel()
    w.hooks.call("POST", "/dev/follow-requests", {"from": "noor"})


def message_arrives(conversation, sender, text):
    def step(w):
        w.wait_for_channel()
        w.hooks.call("POST", "/dev/messages", {"conversation_id": conversation, "sender": sender, "text": text})
    return step


def answers_late(seconds, path):
    """The service's answers to changes of `path` come `seconds` after it made them (0: at once)."""
    def step(w):
        w.hooks.call("POST", "/dev/late-answers", {"seconds": seconds, "path": path})
    return step


def listen_for(seconds, then=None):
    """The walk listens for `seconds` (what is said meanwhile is the stop's), then runs `then`."""
    def step(w):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            w.pump()
            time.sleep(0.05)
        if then:
            then(w)
    return step


def added_to_playlist(playlist, voxlet, member):
    def step(w):
        w.hooks.call("POST", f"/playlists/{playlist}/items", {"voxlet_public_id": voxlet}, member=member)
    return step


def comment_arrives(voxlet, member, text):
    def step(w):
        w.wait_for_channel()
        w.hooks.call("POST", f"/voxlets/{voxlet}/comments", {"text_content": text}, member=member)
    return step


def member_added(conversation, username, by):
    def step(w):
        w.wait_for_channel()
        w.hooks.call("POST", f"/dev/conversations/{conversation}/members", {"username": username, "by": by})
    return step


def member_id(w, member):
    return w.hooks.call("POST", "/dev/games/sign-in", {"username": member})["data"]["user_id"]


def other_side_moves(table, member, cell):
    """The other player's move at a table, made from their own session."""
    def step(w):
        seq = w.hooks.call("GET", f"/games/tables/{table}", member=member)["data"]["seq"]
        w.hooks.call("POST", f"/games/tables/{table}/actions",
                     {"client_id": f"orca-walk-{member}-{cell}", "based_on_seq": seq,
                      "action": {"type": "place", "option": cell}}, member=member)
    return step


def at_table(table):
    """Waits until the program follows the table's own channel, so a move made now reaches it."""
    def step(w):
        if w.realtime_port:
            e2e_support.wait_for_channel(w.realtime_port, f"game:{table}:{member_id(w, 'river')}")
    return step


# Other members in a hangout's room, each in a process of its own (tests/fakeservice/media/guest.mjs)
# that joins with the token the local service gave that member, as their own device would.
GUEST_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fakeservice", "media", "guest.mjs")
GUESTS = {}


def end_guests():
    for guest in GUESTS.values():
        if guest.poll() is None:
            guest.send_signal(signal.SIGTERM)
            try:
                guest.wait(timeout=10)
            except subprocess.TimeoutExpired:
                guest.kill()
    GUESTS.clear()


atexit.register(end_guests)


def guest_joins(hangout, member):
    def step(w):
        node = shutil.which("node")
        if node is None:
            raise StepFailed("no node for another member's device in the hangout")
        access = w.hooks.call("POST", f"/hangouts/{hangout}/token", {}, member=member)["data"]
        said = tempfile.TemporaryFile(mode="w+")
        guest = subprocess.Popen([node, GUEST_SCRIPT, "--url", access["ws_url"], "--token", access["token"]],
                                 stdout=said, stderr=subprocess.STDOUT, text=True)
        GUESTS[member] = guest

        def joined():
            said.seek(0)
            words = said.read()
            if guest.poll() is not None:
                raise StepFailed(f"{member} could not join the hangout's room: {words.strip()[-300:]}")
            return "guest joined" in words
        e2e_support.wait_for(f"{member} in the hangout's room", joined, seconds=30)
    return step


def guest_leaves(member):
    def step(w):
        guest = GUESTS.pop(member)
        guest.send_signal(signal.SIGTERM)
        guest.wait(timeout=15)
    return step


def room_settled(w):
    """Waits until the program has been in the room long enough to tell of others' comings and goings:
    it says nothing of them for the first 5 s after it connected, when the room still reports who was
    there already."""
    path = orca_walk_program_log(w)

    def connected_at():
        try:
            with open(path, encoding="utf-8", errors="replace") as f:
                found = [line for line in f if "hangout: LiveKit connected" in line]
        except OSError:
            return None
        if not found:
            return None
        return datetime.datetime.strptime(found[-1][:23], "%Y-%m-%d %H:%M:%S.%f")

    e2e_support.wait_for("the program settled in the room", lambda: (at := connected_at()) is not None and
                         datetime.datetime.now() - at >= datetime.timedelta(seconds=5.5), seconds=30)


def orca_walk_program_log(w):
    path = w.program_log() if hasattr(w, "program_log") else None
    if not path:
        raise StepFailed("the program's log can't be found")
    return path


def hand_raised(hangout, member):
    def step(w):
        w.hooks.call("POST", f"/hangouts/{hangout}/hand", {"state": "raised"}, member=member)
    return step


def brought_on_stage(hangout, member, by):
    def step(w):
        w.hooks.call("POST", f"/hangouts/{hangout}/approve", {"target_profile_id": member_id(w, member)},
                     member=by)
    return step


def reread_faults(row_before, row_after, said):
    """A live change that leaves the focused row's text as it was tells that row nothing, so Orca
    saying the row again means the list made it anew."""
    if not row_before or not row_after or normal(row_before) != normal(row_after):
        return []
    if re.search(pattern(row_before), normal(" ".join(said))):
        return [{"kind": "unchanged row re-read", "area": "kit",
                 "detail": f"Orca read the focused row {row_before!r} again, though its text did not change",
                 "should": "nothing of that row; what arrived said once"}]
    return []


def live(label, step, check=None, **options):
    """Something arrives while a list row has the focus (`step` asks the local service for it): the
    focused row, while its text stays, is not read again, and `check` judges what was said of it."""
    before = {}

    def act(w):
        row = w.focused_row()
        before["row"] = row[0] if row else None
        step(w)

    def judged(w, result):
        row = w.focused_row()
        faults = reread_faults(before.get("row"), row[0] if row else None, result["said"])
        return faults + (check(w, result) if check else [])

    options.setdefault("first", 4)
    options.setdefault("most", 6)
    return Stop(label, [], [], action=act, check=judged, **options)


def says_what_arrived(w, result):
    text = normal(" ".join(result["program"] + result["said"]))
    if "kwame" not in text:
        return [{"kind": "mismatch", "detail": "the new notification is not said (no word of Kwame Asante)",
                 "should": "what arrived: Kwame Asante ..."}]
    return []


def chat_confirmed(w, result):
    if not spoken_lines(result["said"]) and not result["program"]:
        return [{"kind": "mismatch", "detail": "nothing confirms the chat message was sent",
                 "should": "a confirmation of the sent message"}]
    return []


def mic_said_as_it_is(w, result):
    """What the program says of the microphone, and the room's mute button, follow its real state:
    the status line's "muted" or "microphone on"."""
    said = normal(" ".join(result["program"]))
    status = normal(w.status_line())
    faults = []
    live = "microphone on" in status
    muted = ", muted" in status
    says_muted = re.search(r"(?<!un)muted", said) is not None
    says_live = re.search(r"microphone (is )?on\b|(?<!\w)unmuted", said) is not None
    if (says_muted and live) or (says_live and muted):
        faults.append({"kind": "wrong speech", "area": "hangout",
                       "detail": f"the program said {' | '.join(result['program'])!r} while the status says "
                                 f"{w.status_line()!r}",
                       "should": "the microphone's real state"})
    elif live and not says_live:
        faults.append({"kind": "wrong speech", "area": "hangout",
                       "detail": f"the microphone is on ({w.status_line()!r}) and nothing said so",
                       "should": "that the microphone is on"})
    button = w.button_named("mute microphone")
    if button and ((live and button.startswith("unmute")) or (muted and not button.startswith("unmute"))):
        faults.append({"kind": "mismatch", "area": "hangout",
                       "detail": f"the room's button reads {button!r} while the status says {w.status_line()!r}",
                       "should": "Mute microphone while it is on, Unmute microphone while muted"})
    return faults


def names_differ(w, result):
    """The search field and the Search button are told apart by name."""
    field = next((r for r in reversed(w.results[:-1]) if r["label"] == "the search field"), None)
    if field is None:
        return []
    field_name = re.findall(r"(\S[^.]*?)\s+text\b", normal(" ".join(field["said"])))
    button_name = re.findall(r"(\S[^.]*?)\s+push button\b", normal(" ".join(result["said"])))
    if field_name and button_name and field_name[-1].strip() == button_name[-1].strip():
        return [{"kind": "mismatch", "detail": f"the field and the button are both named {button_name[-1]!r}",
                 "should": "two names that tell them apart"}]
    return []


def lands_on_rolled_cell(w, result):
    """After a roll the focus is on the cell to move to, and Orca says it."""
    moves = re.findall(r"move to (\d+)", normal(" ".join(result["program"])))
    if not moves:
        return []
    cell = moves[-1]
    if not re.search(rf"\b{cell} of 31\b", normal(" ".join(result["said"]))):
        return [{"kind": "mismatch", "area": "games", "detail": f"Orca does not say the cell to move to ({cell})",
                 "should": f"{cell} ... {cell} of 31"}]
    return []


# Where a skip landed, of the voxlet's length ("1:05 of 3:32").
POSITION = re.compile(r"\d+:\d\d of 3:32")


def playing(wanted, within=0):
    """Whether the voxlet plays, as the player's button shows it (Pause while it plays); with
    `within`, once it has had that many seconds to load."""
    def check(w, result):
        if within:
            w.wait_until(lambda: (w.button_named("pause") is not None) == wanted, within)
        shows = w.button_named("pause") is not None
        if shows != wanted:
            return [{"kind": "mismatch", "detail": f"the player's button reads {w.button_named('play')!r}",
                     "should": "Pause while it plays" if wanted else "Play once paused"}]
        return []
    return check


def window_not_reread(w, result):
    """A hotkey pressed while the program is in front answers in the program's words alone: Orca
    reading the window again (its title, its tab, the focused control) means the focus left it."""
    reread = [line.strip() for line in result["said"]
              if FRAME_LINE.match(line.strip()) or re.search(r"\bpage tab\b", normal(line))]
    if reread:
        return [{"kind": "window re-read after a hotkey", "area": "app",
                 "detail": f"Orca read the window again: {' | '.join(reread)!r}",
                 "should": "only the program's answer to the key"}]
    if not result["program"]:
        return [{"kind": "not said", "detail": "the program said nothing to the hotkey",
                 "should": "the hotkey's answer"}]
    return []


def hotkey_in_front(label, key):
    return Stop(label, [key], [], check=window_not_reread, first=3.0)


def button(name):
    return ("push button", name, None, None)


def enter_in_empty_box(box, key="Return"):
    """Enter in an empty message or comment box: the refusal is heard once, and the focus stays. Held
    ("hold:Return"), the key repeats its press, and the repeats say nothing more."""
    held = "held " if key.startswith("hold:") else ""
    return Stop(f"{held}Enter in the empty {box}", [key], [], said_once=["Write something first"], first=2.0)


def refused(label, words):
    """A form sent with what it refuses: the refusal stands on screen, and the member hears it once,
    from the field the focus goes to (which carries it) or from the program."""
    return Stop(label, ["Return"], [], on_screen=[words], said_once=[words])


def dialog_close():
    return Go(["Escape"])


def confirmation(label, keys, question, texts=(), cancel="Cancel", other="OK", cancelled="Cancelled",
                 **options):
    """A question before an action: read with its question first; Tab goes between its two answers
    only, never onto its texts; and Enter on the answer that puts it away says so, since the focus
    coming back where the member asked would sound as if it had been done."""
    words = [question, *texts]
    return [
        Stop(f"{label} asks", keys, [("alert", question, None, None), *[(None, t, None, None) for t in texts],
                                     button(cancel)], **options),
        Stop(f"{label}: Tab to {other}", ["Tab"], [button(other)], not_said=words),
        Stop(f"{label}: Tab back to {cancel}", ["Tab"], [button(cancel)], not_said=words),
        Stop(f"{label}: Enter on {cancel}", ["Return"], [], leave=True, said_once=[cancelled]),
    ]


# ----- the table -----

SIGN_IN = Screen("Sign in", always=True, entries=[
    Stop("the sign-in dialog opens", [], [("dialog", "Sign in to Sonvela", None, None),
                                          ("text", "Email address", None, None)], first=20, most=25),
    Stop("Send sign-in link", seek="Tab", expect=[button("Send sign-in link")]),
    Go(seek="shift+Tab", want=("text", "Email address")),
    Stop("the address typed, Enter sends the link", ["type:river@sonvela.test", "Return"],
         [("text", "Code from the email", None, None)], most=8),
    Go(seek="Tab", want=("text", "Code from the email")),
    # A code the service does not take is answered in the program's words, not the service's.
    Stop("a wrong code", ["type:135790", "Return"], [], said_once=["That code didn't work"],
         not_said=["Token has expired"], program_not=["Token has expired"], program_says=["That code didn't work"],
         first=4, most=15),
    Go(["ctrl+a", "BackSpace"]),
    Stop("the code typed, Enter signs in", ["type:246810", "Return"],
         [(ROW, "River Okafor: Dawn on the canal", None, "1 of 8")],
         first=15, most=20),
])

def to_row(list_name, row):
    """The focus on that row of that list (Tab to the list, then Down)."""
    return [Go(seek="Tab", want=("table", list_name)), Go(seek="Down", want=(None, row))]


HOME = Screen("Home", [
    home_root(),
    Stop("the feed choice", seek="Tab", expect=[("combo box", "Feed", "Latest", "3 of 4")]),
    Stop("the feed", seek="Tab", expect=[("table", "Latest", ONE_COLUMN, None),
                                         (ROW, "River Okafor: Dawn on the canal", None, "1 of 8")]),
    Stop("the second row", ["Down"], [(ROW, "Mina Castellanos: Book club, week seven", None, "2 of 8")]),
])

VOXLET = Screen("Voxlet and comments", [
    home_root(),
    *to_row("Latest", "Book club, week seven"),
    Stop("Enter opens the voxlet", ["Return"], [("read only text", "Voxlet", None, None),
                                                (None, "Book club, week seven: the lighthouse chapter", None, None)]),
    Stop("Play", seek="Tab", expect=[button("Play")]),
    Stop("More", seek="Tab", expect=[button("More…")]),
    Stop("the comments", seek="Tab", expect=[("table", "Comments", ONE_COLUMN, None),
                                             (ROW, ANY, None, re.compile(r"\d of 5"))]),
    Stop("the first comment", ["Home"],
         [(ROW, "Asha Raman: I cried at the lighthouse keeper's letter", None, "1 of 5")]),
    Stop("Enter replies to it", ["Return"], [("text", "Write a comment", None, None)]),
    enter_in_empty_box("comment box", "hold:Return"),
    Go(["Escape"]),
    # Held on the row, Enter's repeats reach the box it opened, and must not send from there.
    Go(seek="shift+Tab", want=(None, "Asha Raman")),
    Stop("Enter held on the comment replies once", ["hold:Return"], [("text", "Write a comment", None, None)],
         said_once=["Replying to"], program_not=["Write something first"]),
    Go(["Escape"]),
    Go(seek="shift+Tab", want=("push button", "More…")),
    Go(["Return"], until="Add to playlist", key="Up"),
    Stop("Add to playlist", ["Return"], [("dialog", "Add to playlist", None, None),
                                         (ROW, "Walks, 1 voxlet", "not checked", "1 of 1")]),
    Stop("Space puts it in the playlist", ["space"], [(None, "checked", None, None)], program_quiet=True),
    Stop("Space takes it out again", ["space"], [(None, "not checked", None, None)], program_quiet=True),
    Stop("its New playlist button", seek="Tab", expect=[button("New playlist…")]),
    dialog_close(),
    # Nothing loaded, Play or pause on a voxlet's own page plays that voxlet.
    Stop("Ctrl+P on the voxlet's page plays it", ["ctrl+p"], [], program_not=["Nothing playing"],
         check=playing(True, within=15), first=4),
    Go(["ctrl+period"]),
])

PLAYER = Screen("Player", [
    home_root(),
    *to_row("Latest", "Book club, week seven"),
    Go(["Return"]),
    Go(seek="Tab", want=("push button", "Play")),
    Stop("Play plays", ["Return"], [(None, "Pause", None, None)]),
    # Ctrl+P from a control that doesn't show what it did: the program says it.
    Go(seek="Tab", want=("push button", "React")),
    Stop("Ctrl+P pauses", ["ctrl+p"], [], said_once=["Paused"], program_says=["Paused"], check=playing(False)),
    Stop("Ctrl+P plays on", ["ctrl+p"], [], said_once=["Playing"], program_says=["Playing"],
         check=playing(True)),
    # On the player's own button Orca reads its new label, and the program leaves it to Orca.
    Stop("F6 goes to the player", ["F6"], [button("Pause")]),
    Stop("Ctrl+P on the player's button", ["ctrl+p"], [(None, "Play", None, None)], program_quiet=True,
         check=playing(False)),
    Stop("Ctrl+P there again", ["ctrl+p"], [(None, "Pause", None, None)], program_quiet=True,
         check=playing(True)),
    # The skip says where it landed, of how long. From the Player menu: openbox keeps Alt+Shift+Right
    # (its own "send to the next desktop") from the program.
    Go(["alt+p"], until="Forward 10 seconds"),
    Stop("Forward 10 seconds", ["Return"], [], said_once=[POSITION], program_says=[POSITION]),
    Stop("the position", seek="Tab", expect=[("slider", "Position", POSITION, None)], said_once=[POSITION]),
    Stop("the volume", seek="Tab", expect=[("slider", "Volume", re.compile(r"100 ?%"), None)]),
    Go(["ctrl+period"]),
    Go(["ctrl+l"]),
    Go(["Return"]),
    Stop("Play all", seek="Tab", expect=[button("Play all")]),
    Stop("Play all plays", ["Return"], [], said_once=["Playing all, 1 voxlet"], program_says=["Playing all"]),
    Go(["ctrl+period"]),
])

COMPOSER = Screen("New voxlet", [
    home_root(),
    Stop("Ctrl+N opens the composer", ["ctrl+n"], [("dialog", "New voxlet", None, None),
                                                  ("combo box", "Audio from", "A recording", "1 of 3")]),
    Stop("Audio", seek="Tab", expect=[("read only text", "Audio", "No audio yet", None)]),
    Stop("Title", seek="Tab", expect=[("text", "Title", None, None)]),
    Stop("Post to", seek="Tab", expect=[("combo box", "Post to", "Voxlets", "1 of 4")]),
    Stop("Who can see it", seek="Tab", expect=[("combo box", "Who can see it", "Public", "1 of 5"),
                                               (None, "Anyone can see and discover your voxlet", None, None)],
         once=["Anyone can see and discover your voxlet"]),
    Stop("Explicit content", seek="Tab", expect=[("check box", "Explicit content", "not checked", None)]),
    Stop("AI-generated content", seek="Tab",
         expect=[("check box", "Contains AI-generated content", "not checked", None)]),
    Stop("Publish", seek="Tab", expect=[button("Publish")]),
    refused("Publish without audio", "Add audio first"),
    dialog_close(),
])

PROFILE = Screen("Profile", [
    Do(pending_photo),
    home_root(),
    Stop("Ctrl+U opens your profile", ["ctrl+u"], [("read only text", "Profile", None, None),
                                                   (None, "River Okafor, @river (you)", None, None)]),
    Stop("followers", seek="Tab", expect=[button("2 followers")]),
    Stop("Edit profile", seek="Tab", expect=[button("Edit profile…")]),
    Stop("Profile photo", seek="Tab", expect=[button("Profile photo…")]),
    Stop("Pinned", seek="Tab", expect=[("table", "Pinned", ONE_COLUMN, None),
                                       (ROW, "River Okafor: Dawn on the canal", None, "1 of 1")]),
    Stop("Your voxlets", seek="Tab", expect=[("table", "Your voxlets", ONE_COLUMN, None),
                                             (ROW, "River Okafor: Dawn on the canal", None, "1 of 2")]),
    Go(seek="shift+Tab", want=("push button", "Profile photo…")),
    Go(["Return"], until="Remove photo", key="Up"),
    Stop("Remove photo", ["Return"], [("alert", "Remove your profile photo?", None, None),
                                      (None, "It's waiting for review, so nobody else has seen it.", None, None),
                                      button("Cancel")]),
    dialog_close(),
    Go(seek="shift+Tab", want=("push button", "Edit profile…")),
    Stop("Edit profile opens", ["Return"], [("dialog", "Edit your profile", None, None),
                                            ("text", "Username", None, None), (None, "river", None, None)]),
    Stop("Display name", seek="Tab", expect=[("text", "Display name", None, None), (None, "River Okafor", None, None)]),
    Stop("Pronouns", seek="Tab", expect=[("text", "Pronouns", None, None), (None, "they/them", None, None)]),
    Stop("Save changes", seek="Tab", expect=[button("Save changes")]),
    Go(seek="Tab", want=("text", "Username")),
    Go(["ctrl+a", "type:x!"]),
    Go(seek="shift+Tab", want=("push button", "Save changes")),
    refused("a username refused", "A username needs 3 to 20"),
    Go(["Escape"]),
    Go(seek="shift+Tab", want=("push button", "2 followers")),
    Stop("Followers", ["Return"], [("table", "Followers", ONE_COLUMN, None),
                                   (ROW, "Mina Castellanos, Following", None, "1 of 2")]),
    Stop("Mina's profile", ["Return"], [("read only text", "Profile", None, None),
                                        (None, "Mina Castellanos, @mina", None, None)]),
    Stop("Message", seek="Tab", expect=[button("Message")]),
    Stop("Unfollow", seek="Tab", expect=[button("Unfollow")]),
    Stop("More", seek="Tab", expect=[button("More…")]),
    Go(["Return"], until="Block"),
    Stop("Block", ["Return"], [("alert", "Block Mina Castellanos?", None, None),
                               (None, "They can't see your voxlets or contact you", None, None), button("Cancel")]),
    dialog_close(),
    Go(seek="Tab", want=("push button", "More…")),
    Go(["Return"], until="Report", key="Up"),
    Stop("Report opens", ["Return"], [("dialog", "Report", None, None),
                                      (None, "Why are you reporting this person?", None, None),
                                      (ROW, "Spam", None, "1 of 3")]),
    Stop("the details", seek="Tab", expect=[("text", "Additional details (optional)", None, None)]),
    Stop("Submit report", seek="Tab", expect=[button("Submit report")]),
    dialog_close(),
    Go(["Escape", "Escape"]),
    Go(seek="Tab", want=("push button", "4 following")),
    Stop("Following", ["Return"], [("table", "Following", ONE_COLUMN, None), (ROW, ANY, None, "1 of 4")]),
])

SEARCH = Screen("Search", [
    home_root(),
    Stop("the search field", ["ctrl+f"], [("text", re.compile(r"search[\w ]*"), None, None)]),
    Stop("what to look for", seek="Tab", expect=[("combo box", "Look for", "Voxlets", "1 of 3")]),
    Stop("the search button", seek="Tab", focus=("push button", "Search"),
         expect=[("push button", re.compile(r"[\w ]+"), None, None)], check=names_differ),
    Go(seek="shift+Tab", want=("text", "Search")),
    Stop("a search", ["type:lighthouse", "Return"],
         [("table", "Voxlets found", ONE_COLUMN, None),
          (ROW, "Mina Castellanos: Book club, week seven", None, "1 of 1")]),
])

PLAYLISTS = Screen("Playlists", [
    home_root(),
    Stop("Ctrl+L opens your playlists", ["ctrl+l"], [("table", "Your playlists", ONE_COLUMN, None),
                                                      (ROW, "Walks, 1 voxlet, Private", None, "1 of 1")]),
    Stop("New playlist", seek="Tab", expect=[button("New playlist…")]),
    Stop("New playlist opens", ["Return"], [("dialog", "New playlist", None, None), ("text", "Name", None, None)]),
    Stop("Description", seek="Tab", expect=[("text", "Description", None, None)]),
    Stop("Who can see it", seek="Tab", expect=[("combo box", "Who can see it", "Public", "1 of 3")]),
    Stop("Create", seek="Tab", expect=[button("Create")]),
    refused("Create without a name", "Add a name"),
    # Once the member mends the field its refusal goes, without a word.
    Stop("a name typed", ["type:Harbour"], [], not_said=["Add a name"]),
    Stop("back on Name, the refusal gone", seek="Tab", expect=[("text", "Name", None, None)],
         not_said=["Add a name"]),
    dialog_close(),
    # A voxlet moved down the playlist is read by Orca in its new place, once: the program leaves
    # the position to the screen reader.
    Go(seek="shift+Tab", want=(None, "Walks")),
    Stop("Walks opens, with a second voxlet added", ["Return"],
         [("read only text", "Playlist", None, None), (None, "Walks", None, None)],
         action=added_to_playlist("pl-walks", "vx-canal-dawn", "river")),
    Stop("its first voxlet", seek="Tab", expect=[(ROW, "Rain at the Saturday market", None, "1 of 2")]),
    Stop("Alt+Down moves it down", ["alt+Down"], [(ROW, "Rain at the Saturday market", None, "2 of 2")],
         said_once=["2 of 2"], program_quiet=True),
])

BUBBLES = Screen("Bubbles", [
    home_root(),
    Stop("Ctrl+Shift+B opens your bubbles", ["ctrl+shift+b"],
         [("table", "Your bubbles", ONE_COLUMN, None),
          (ROW, "Book club, 4 members, by Mina Castellanos", None, "1 of 1")]),
    Stop("New bubble", seek="Tab", expect=[button("New bubble…")]),
    Go(seek="Tab", want=(None, "Book club")),
    Stop("a bubble", ["Return"], [("read only text", "Bubble", None, None), (None, "Book club", None, None)]),
    Stop("Leave bubble", seek="Tab", expect=[button("Leave bubble")]),
    *confirmation("Leave bubble", ["Return"], "Leave Book club?", other="Leave"),
    Stop("Post", seek="Tab", expect=[button("Post…")]),
    Stop("New post notifications", seek="Tab", expect=[("check box", "New post notifications", "not checked", None)]),
])

GAME_LEAVE = [
    Go(seek="Tab", want=("push button", "Game options…")),
    Go(["Return"], until="Leave game", key="Up"),
    Stop("Leave game asks", ["Return"], [("alert", "Leave this game?", None, None),
                                         (None, "Leaving ends this game.", None, None), button("Stay")]),
    Go(seek="shift+Tab", want=("push button", "Leave")),
    Stop("Leave", ["Return"], [], leave=True),
    Go(["Escape"]),
]


def game_start(name, rows, bots, position):
    return [
        Go(seek="Tab", want=("table", "Games")),
        Go(["Home"], seek="Down", want=(None, name)),
        Stop(f"{name}: how many bots", ["Return"], [("dialog", f"Play {name}", None, None),
                                                    (None, f"How many bots do you want to play {name} against?",
                                                     None, None),
                                                    (ROW, bots, None, position)]),
        # The prompt takes the focus with the first turn in it: Orca reads the turn, the program not.
        Stop(f"{name}: the game opens", ["Return"], [("read only text", rows, None, None),
                                                    (None, "Your turn", None, None)], most=8,
             said_once=["Your turn"]),
    ]


GAMES = Screen("Games", area="games", entries=[
    home_root(),
    Stop("Ctrl+G opens the games", ["ctrl+g"], [("table", "Games", ONE_COLUMN, None),
                                               (ROW, "Crazy Eights, 2 to 6 players", None, "1 of 4"),
                                               (None, "Enter plays a game against bots", None, None)]),
    Go(["End"]),
    *game_start("Noughts and crosses", "Noughts and Crosses", "1 bot", "1 of 1"),
    Stop("the board", seek="Tab",
         expect=[("table", "Board", ONE_COLUMN, None), (ROW, "top left, empty", None, "1 of 9")]),
    # The board is walked as drawn: Down goes down its column, Right along the row.
    Stop("down the board's column", ["Down"], [(ROW, "middle left, empty", None, "4 of 9")]),
    Go(seek="Right", want=(None, "centre")),
    Stop("a move in the centre", ["Return"], [], move=True, first=1.5, most=8, program_says=["Your turn"]),
    *GAME_LEAVE,
    *game_start("Crazy Eights", "Crazy Eights", "3 bots", "3 of 5"),
    Stop("your hand", seek="Tab", expect=[("table", "Your hand", ONE_COLUMN, None), (ROW, ANY, None, "1 of 5")]),
    Go(seek="Down", want=(None, "8 of")),
    Go(["Return"]),
    Stop("Play", seek="Tab", expect=[button("Play"), (None, "Play the chosen card", None, None)]),
    Stop("Play asks for the suit", ["Return"], [(None, "Clubs", None, "1 of 4")]),
    Go(until="Hearts"),
    Stop("calling hearts", ["Return"], [], move=True, first=1.5, most=10, program_says=["Your turn"]),
    *GAME_LEAVE,
])

DICE_GAMES = Screen("Dice games", area="games", entries=[
    home_root(),
    Go(["ctrl+g", "End"]),
    *game_start("Pig", "Pig", "3 bots", "3 of 3"),
    Stop("Roll", seek="Tab", expect=[button("Roll"), (None, "Roll both dice", None, None)],
         not_said=["Pig with two dice"]),
    Stop("a roll", ["Return"], [], move=True, first=1.5, most=10, program_says=["Your turn"],
         not_said=["Roll both dice; a one loses this turn's points"]),
    *GAME_LEAVE,
    *game_start("Ladders and Snakes", "Ladders and Snakes", "3 bots", "3 of 3"),
    Stop("Roll", seek="Tab", expect=[button("Roll"), (None, "Roll the die", None, None)],
         not_said=["Thirty cells on the water"]),
    Stop("a roll", ["Return"], [], move=True, first=1.5, most=8, check=lands_on_rolled_cell),
    Stop("the move", ["Return"], [], move=True, first=1.5, most=10, program_says=["Your turn"]),
    *GAME_LEAVE,
])

MESSAGES = Screen("Messages", [
    Stop("Ctrl+2 opens the conversations", ["ctrl+2"],
         [("table", "Conversations", ONE_COLUMN, None), (ROW, "Mina Castellanos", None, "1 of 3")]),
    Stop("New conversation", seek="Tab", expect=[button("New conversation…")]),
    Stop("Mark all read", seek="Tab", expect=[button("Mark all read")]),
    Go(seek="Tab", want=(None, "Mina Castellanos")),
    Go(["shift+F10"], until="Archive conversation"),
    Stop("Archive asks", ["Return"], [("alert", "Archive conversation?", None, None),
                                      (None, "It will reappear if you receive a new message.", None, None),
                                      button("Cancel")]),
    dialog_close(),
    Stop("a conversation", ["Return"], [(ROW, "Are you coming to the book club hangout on Thursday?", None, "3 of 3")]),
    Stop("your message", ["Home"], [(ROW, "River Okafor, Did you finish the lighthouse chapter?", None, "1 of 3")]),
    Go(["shift+F10"], until="Delete message"),
    Stop("Delete message asks", ["Return"], [("alert", "Delete this message?", None, None),
                                             (None, "It's removed for everyone in the conversation.", None, None),
                                             button("Cancel")]),
    dialog_close(),
    Stop("Write a message", seek="Tab", expect=[("text", "Write a message", None, None)]),
    enter_in_empty_box("message box"),
    Stop("Conversation info", ["ctrl+i"], [("read only text", "About", None, None),
                                           (None, "Mina Castellanos, @mina", None, None)]),
    Stop("View profile", seek="Tab", expect=[button("View profile")]),
    Stop("Mute", seek="Tab", expect=[button("Mute…")]),
    Stop("Mute's menu", ["Return", "Down"], [(None, ANY, None, re.compile(r"1 of [2-9]"))], not_said=["Mute menu"]),
    Go(["Escape", "Escape"]),
    Go(["Escape", "Escape"]),
    Go(seek="Tab", want=(None, "Mina Castellanos")),
    Stop("Ctrl+Shift+N opens New conversation", ["ctrl+shift+n"],
         [("dialog", "New conversation", None, None), ("text", "Find people", None, None)]),
    Stop("people found", ["type:as", "Return"],
         [("table", "People found", ONE_COLUMN, None), (ROW, "Mina Castellanos, @mina", None, "1 of 4"),
          (None, "Enter or Space chooses, Alt+Enter shows their profile", None, None)]),
    Stop("the next person", ["Down"], [(ROW, "Asha Raman, @asha", None, "2 of 4")]),
    Stop("Space chooses", ["space"], [(ROW, "Asha Raman, @asha, chosen", None, None)], program_quiet=True),
    Stop("the chosen", seek="Tab",
         expect=[("table", "Chosen", ONE_COLUMN, None), (ROW, "Asha Raman, @asha", None, "1 of 1")]),
    Stop("Start", seek="Tab", expect=[button("Start")]),
    Stop("Escape closes it", ["Escape"], [(ROW, "Mina Castellanos", None, "1 of 3")]),
    # What arrives while a list or a conversation has the focus is said once, by whichever voice
    # reads it, and a focused row whose text stays is not read again.
    live("a message arrives on the focused conversation", message_arrives(101, "mina", "Still there?"),
         said_once=["Still there?"]),
    live("a message arrives in another conversation",
         message_arrives(103, "jonas.b", "Fog again tomorrow, sorry."), said_once=["Fog again tomorrow"]),
    Go(seek="Down", want=(None, "Mina Castellanos")),
    Stop("the conversation", ["Return"], [(ROW, "Still there?", None, "4 of 4")]),
    live("a message arrives in the open conversation", message_arrives(101, "mina", "Hurry, it starts soon!"),
         said_once=["Hurry, it starts soon!"], not_said=["Still there?"]),
    # A message the service lists at once but answers late has plainly gone: nothing says it is
    # still sending, however long its answer takes.
    Stop("the message box again", seek="Tab", expect=[("text", "Write a message", None, None)]),
    Stop("a message whose answer comes late", ["type:On my way", "Return"], [],
         action=answers_late(8, "/conversations/101/messages"), not_said=["Still sending"],
         program_not=["Still sending"]),
    Stop("its answer still on its way", [], [], action=listen_for(7, then=answers_late(0, "")),
         not_said=["Still sending"], program_not=["Still sending"]),
    Go(["Escape"]),
    Go(seek="Down", want=(None, "Tabletop Thursdays")),
    Go(["Return"]),
    Stop("the group's info", ["ctrl+i"], [("read only text", "About", None, None),
                                          (None, "Tabletop Thursdays", None, None)]),
    Stop("its members", seek="Tab", expect=[("table", "Members", ONE_COLUMN, None), (ROW, ANY, None, "1 of 4")]),
    live("a member added by another", member_added(102, "noor", "kwame"),
         said_once=["Noor Haddad joined the group"]),
])

# The noughts and crosses table of River's conversation with Mina: Mina moves while River is at the
# table, which says the turn once, in River's own person; back in the conversation its table button
# says it is River's turn.
CONVERSATION_GAME = Screen("Conversation game", area="games", entries=[
    Go(["ctrl+2"]),
    Go(["Home"]),
    Go(seek="Down", want=(None, "Mina Castellanos")),
    Go(["Return"]),
    Stop("the table button", seek="shift+Tab", focus=("push button", "Noughts and Crosses"),
         expect=[button("Noughts and Crosses, in play. Open the table")]),
    Stop("the table opens", ["Return"], [("read only text", "Noughts and Crosses", None, None),
                                         (None, "Waiting for Mina Castellanos", None, None)], most=8),
    Do(at_table("tbl-conversation-1")),
    live("Mina's move", other_side_moves("tbl-conversation-1", "mina", 4), said_once=["Your turn"],
         not_said=["River Okafor's turn"], program_says=["Your turn"], most=8),
    Stop("back in the conversation", ["Escape"],
         [button("Noughts and Crosses, your turn. Open the table")], not_said=["in play"]),
    # Opened again after the move, the page learns the turn from the table itself.
    Go(["Escape"]),
    Go(seek="Up", want=(None, "Mina Castellanos")),
    Go(["Return"]),
    Stop("the table button of the conversation opened again", seek="shift+Tab",
         focus=("push button", "Noughts and Crosses"),
         expect=[button("Noughts and Crosses, your turn. Open the table")], not_said=["in play"]),
])

NOTIFICATIONS = Screen("Notifications", [
    Stop("Ctrl+4 opens the notifications", ["ctrl+4"],
         [("table", "Notifications", ONE_COLUMN, None),
          (ROW, "Mina Castellanos and Asha Raman reacted to your voxlet", None, "1 of 3")]),
    Stop("the second", ["Down"], [(ROW, "Asha Raman followed you", None, "2 of 3")]),
    Stop("Mark all read", seek="Tab", expect=[button("Mark all read")]),
    # Back on a row: what arrives is said, and the focused row, unchanged, is not read again.
    Go(seek="shift+Tab", want=(None, "Asha Raman followed you")),
    live("a notification arrives", notification_arrives, says_what_arrived),
    # A follow request is said by who asked, once, never as an older notification.
    live("a follow request arrives", follow_request_arrives, said_once=["Noor Haddad requested to follow you"],
         not_said=["Asha Raman followed you"]),
])

# The window itself: the close question read with its box by its own name, Tab between its answers
# and the box, a cancel said; Hide window and the hotkey back; Settings opened again and again, its
# first page tab read each time.
WINDOW = Screen("The window", area="app", entries=[
    home_root(),
    Stop("Alt+F4 asks", ["alt+F4"],
         [("dialog", "Close Sonvela", None, None),
          (None, "Keep Sonvela running in the tray when you close its window?", None, None),
          button("Keep running")],
         not_said=["check box"]),
    # A notice that comes while a window of the program other than the main one has the focus.
    Stop("a message arrives while the close question is open", [], [],
         action=message_arrives(101, "mina", "Are you still coming?"), said_once=["Are you still coming?"],
         first=4),
    Stop("Exit", ["Tab"], [button("Exit")]),
    Stop("Cancel", ["Tab"], [button("Cancel")]),
    Stop("Don't ask again", ["Tab"], [("check box", "Don't ask again", "not checked", None)],
         not_said=["Keep Sonvela running"]),
    Stop("Enter on Cancel cancels", ["shift+Tab", "Return"], [], leave=True, said_once=["Cancelled"]),
    Go(["alt+f"], until="Hide window"),
    Stop("Hide window", ["Return"], [], said_once=["brings it back"], first=2.0),
    Stop("the hotkey brings it back", ["ctrl+alt+shift+r"], [], move=True, first=3.0),
    hotkey_in_front("Read the last announcement, in front", "ctrl+alt+shift+l"),
    *[entry for _ in range(3) for entry in (
        Stop("Settings opens", ["ctrl+comma"], [("dialog", "Settings", None, None),
                                                ("page tab", "Account", None, "1 of 9")]),
        dialog_close())],
])


def settings_page(label, position, stops):
    return [Go(seek="Tab", want=("page tab", "")),
            Stop(f"the {label} page", ["Right"], [("page tab", label, None, position)]), *stops]


SETTINGS = Screen("Settings", area="kit", entries=[
    home_root(),
    Stop("Ctrl+Comma opens Settings", ["ctrl+comma"], [("dialog", "Settings", None, None),
                                                       ("page tab", "Account", None, "1 of 9")]),
    Stop("Private account", seek="Tab", expect=[("check box", "Private account", "not checked", None),
                                                (None, "Require approval for new followers", None, None)],
         once=["Require approval for new followers"]),
    Stop("Who can message you", seek="Tab",
         expect=[("combo box", "Who can message you", "Everyone", None),
                 (None, "Choose who can start a new conversation with you", None, None)],
         once=["Choose who can start a new conversation with you"]),
    Stop("Play the next voxlet", seek="Tab",
         expect=[("check box", "Play the next voxlet", "checked", None),
                 (None, "When one voxlet ends, the next in the feed starts", None, None)],
         once=["When one voxlet ends, the next in the feed starts"]),
    Stop("Skip length", seek="Tab", expect=[("slider", "Skip length", "10 seconds", None)]),
    Stop("Default speed", seek="Tab", focus=("text", "Default speed"),
         expect=[(None, "Default speed", None, None), (None, "1.0", None, None)]),
    Stop("Digest every", seek="Tab", focus=("text", "Digest every"),
         expect=[(None, "Digest every (hours)", None, None), (None, "24", None, None)]),
    Stop("Email", seek="Tab", expect=[("read only text", "Email", "river@sonvela.test", None)]),
    Stop("Change email", seek="Tab", expect=[button("Change email…")]),
    Stop("Change email opens", ["Return"], [("dialog", "Change email", None, None),
                                            ("text", "New email address", None, None)]),
    Stop("an address refused", ["type:river at home", "Return"], [],
         on_screen=["Enter a valid email address."], said_once=["Enter a valid email address."]),
    dialog_close(),
    Stop("Delete account", seek="Tab", expect=[button("Delete account…")]),
    Stop("Delete account asks", ["Return"], [("alert", "Delete your account?", None, None),
                                             (None, "This can't be undone", None, None), button("Cancel")]),
    # The question first, Tab between the two answers only, and Enter on Cancel says so.
    Stop("Send PIN", ["Tab"], [button("Send PIN")], not_said=["Delete your account?"]),
    Stop("back to Cancel", ["Tab"], [button("Cancel")]),
    Stop("Enter on Cancel cancels", ["Return"], [], leave=True, said_once=["Cancelled"]),
    *settings_page("Blocked people", "2 of 9", [
        Stop("the blocked", seek="Tab", expect=[("table", "Blocked people", ONE_COLUMN, None),
                                                (ROW, "Dexter Rowe, @dex.r", None, "1 of 3")]),
        Stop("Unblock", seek="Tab", expect=[button("Unblock…")]),
        Stop("Unblock asks", ["Return"], [("alert", "Unblock Dexter Rowe?", None, None),
                                          (None, "You can't block them again for 48 hours.", None, None),
                                          button("Cancel")]),
        dialog_close(),
    ]),
    *settings_page("Audio", "3 of 9", [
        Stop("the microphone", seek="Tab",
             expect=[("combo box", "Microphone", "System default", None),
                     (None, "For voxlets, voice messages and audio comments", None, None)],
             once=["For voxlets, voice messages and audio comments"]),
        Stop("Convert to mono", seek="Tab", expect=[("check box", "Convert to mono", "not checked", None)]),
        Stop("Recording level", seek="Tab", expect=[("slider", "Recording level", re.compile(r"100 ?%"), None)]),
        Stop("the output", seek="Tab", expect=[("combo box", "Output", "System default", None)],
             once=["For voxlets, voice messages, audio comments and Sonvela's sounds"]),
        Stop("Skip back and forward by", seek="Tab",
             expect=[("combo box", "Skip back and forward by", "10 seconds", "2 of 4")]),
    ]),
    *settings_page("Hangouts", "4 of 9", [
        Stop("Listening on", seek="Tab", expect=[("combo box", "Listening on", "Headphones", "1 of 2")]),
        Stop("Echo cancellation", seek="Tab", expect=[("combo box", "Echo cancellation", "Automatic", "1 of 3")]),
        Stop("Spatial audio", seek="Tab",
             expect=[("check box", "Spatial audio (headphones recommended)", "not checked", None)]),
        Stop("Hangout volume", seek="Tab", expect=[("slider", "Hangout volume", re.compile(r"100 ?%"), None)]),
    ]),
    Go(["Escape"]),
])

SETTINGS_PAGES = Screen("Settings pages", area="kit", entries=[
    home_root(),
    Go(["ctrl+comma"]),
    Go(seek="Tab", want=("page tab", "")),
    Go(["Right", "Right", "Right"]),
    *settings_page("Games", "5 of 9", [
        Stop("Game sounds", seek="Tab", expect=[("check box", "Game sounds", "checked", None)]),
        Stop("Game sound volume", seek="Tab", expect=[("slider", "Game sound volume", re.compile(r"100 ?%"), None)]),
    ]),
    *settings_page("Announcements", "6 of 9", [
        Stop("Speech output", seek="Tab", expect=[("combo box", "Speech output", "speech-dispatcher", "2 of 4")]),
        Stop("desktop notifications", seek="Tab",
             focus=("check box", "Show desktop notifications"),
             expect=[("check box", "Show desktop notifications while Sonvela is in the background", "checked", None),
                     (None, "A new message, or your turn in a game", None, None)]),
    ]),
    *settings_page("Sounds", "7 of 9", [
        Stop("the sounds", seek="Tab", expect=[("table", "Sounds", ONE_COLUMN, None),
                                               (None, "Space turns a sound on or off, Enter plays it", None, None),
                                               (ROW, "New message, on", None, "1 of 3")]),
        Stop("Space turns it off", ["space"], [(ROW, "New message, off", None, None)], program_quiet=True),
        Stop("Space turns it on", ["space"], [(ROW, "New message, on", None, None)], program_quiet=True),
        Stop("the sound's switch", seek="Tab", focus=("push button", ""),
             expect=[(None, re.compile(r"\b(on|off|pressed|checked)\b"), None, None)],
             not_said=["Turn on or off push button"]),
        Stop("the sounds' volume", seek="Tab", expect=[("slider", "Volume", re.compile(r"100 ?%"), None)]),
    ]),
    *settings_page("Window", "8 of 9", [
        Stop("When you close the window", seek="Tab",
             expect=[("combo box", "When you close the window", "Ask", "1 of 3"),
                     (None, "In the tray, a hangout and anything playing keep going", None, None)],
             once=["In the tray, a hangout and anything playing keep going"]),
    ]),
    *settings_page("Shortcuts", "9 of 9", [
        Stop("the global hotkeys", seek="Tab",
             expect=[("table", "Global hotkeys", ONE_COLUMN, None),
                     (None, "Global hotkeys work while another program is in front", None, None),
                     (ROW, "Show or hide Sonvela, Ctrl+Alt+Shift+R, on", None, "1 of 8")]),
        Stop("the hotkey's switch", seek="Tab", focus=("push button", ""),
             expect=[(None, re.compile(r"\b(on|off|pressed|checked)\b"), None, None)],
             not_said=["Turn on or off push button"]),
        Stop("the menu shortcuts", seek="Tab",
             expect=[("table", "Menu shortcuts", ONE_COLUMN, None),
                     (None, "Menu commands and their keys", None, None),
                     (ROW, "New voxlet..., Ctrl+N (File)", None, re.compile(r"1 of \d+"))]),
    ]),
    Go(["Escape"]),
])

HANGOUT = Screen("Hangout", area="hangout", entries=[
    Stop("Ctrl+3 opens the live hangouts", ["ctrl+3"],
         [("table", "Live hangouts", ONE_COLUMN, None), (ROW, "Book club", None, "1 of 2")]),
    Go(seek="Tab", want=(None, "Book club")),
    Stop("Enter joins the Book club", ["Return"], [("table", "People", None, None)],
         check=mic_said_as_it_is, first=10, most=15, program_says=[re.compile(r"connected|stage")]),
    Do(lambda w: w.wait_rows("People", 2)),
    Stop("the member's own row", ["Home"], [(ROW, "River Okafor, Host", None, "1 of 2")]),
    Dwell("the member's own row while the speaker talks"),
    Stop("the room's mute button", seek="shift+Tab", focus=("push button", re.compile(r"(un)?mute microphone")),
         expect=[("push button", re.compile(r"(un)?mute microphone"), None, None)]),
    Stop("Leave hangout", seek="Tab", expect=[button("Leave hangout")]),
    Stop("the people", seek="Tab", expect=[("table", "People", ONE_COLUMN, None),
                                           (ROW, ANY, None, re.compile(r"\d of 2"))]),
    Stop("the chat", seek="Tab", expect=[("table", "Chat", ONE_COLUMN, None)]),
    Stop("Write a message", seek="Tab", expect=[("text", "Write a message", None, None)]),
    enter_in_empty_box("chat box", "hold:Return"),
    Stop("a chat message sent", ["type:Hello from the Orca walk", "Return"], [], check=chat_confirmed),
    Stop("the mixer", ["ctrl+shift+x"], [("table", "Mixer", ONE_COLUMN, None),
                                         (ROW, "Microphone, 100%", None, "1 of 1")]),
    # The level strip beside the mixer stays out of the Tab order: its keys work on the list's row.
    # The focused row says the new level itself, so the program leaves it to the screen reader.
    Stop("Ctrl+Right raises the level", ["ctrl+Right"], [(ROW, re.compile(r"microphone, 110 ?%"), None, None)],
         program_quiet=True),
    Stop("Ctrl+Left lowers it again", ["ctrl+Left"], [(ROW, re.compile(r"microphone, 100 ?%"), None, None)],
         program_quiet=True),
    Go(seek="Tab", want=("table", "Chat")),
    Stop("Send extra sources", seek="shift+Tab",
         expect=[("check box", "Send extra sources", "not checked", None)]),
    Stop("Add source", seek="shift+Tab", expect=[button("Add source…")]),
    Stop("Leave hangout asks", ["ctrl+shift+l"], [("alert", "Leave Book club?", None, None),
                                                  (None, "You can come back while it's live.", None, None),
                                                  button("Cancel")]),
    dialog_close(),
    Stop("the hangout's game table", ["ctrl+shift+g"], [("read only text", "Noughts and Crosses", None, None)]),
    Go(seek="Tab", want=("push button", "Game options…")),
    Go(["Return"], until="End table", key="Up"),
    Stop("End table asks", ["Return"], [("alert", "End this Noughts and Crosses table?", None, None),
                                        (None, "The game ends for everyone at the table.", None, None),
                                        button("Keep playing")]),
    dialog_close(),
    Go(seek="Tab", want=("push button", "Game options…")),
    Go(["Return"], until="Remove a player", key="Up"),
    Go(until="Mina Castellanos", key="Right"),
    Stop("Remove seat asks", ["Return"], [("alert", "Remove Mina Castellanos?", None, None),
                                          (None, "A bot takes their seat for the rest of the game.", None, None),
                                          button("Cancel")]),
    dialog_close(),
    Stop("Leave hangout, for real", ["ctrl+shift+l"], [("alert", "Leave Book club?", None, None)]),
    Go(seek="shift+Tab", want=("push button", "Leave")),
    Stop("Leave", ["Return"], [], leave=True, most=8),
    Stop("joining again", ["Return"], [("table", "People", None, None)], check=mic_said_as_it_is,
         first=10, most=15, program_says=[re.compile(r"connected|stage")]),
    Stop("Ctrl+Shift+M turns the microphone on", ["ctrl+shift+m"], [], check=mic_said_as_it_is,
         program_says=[re.compile("microphone")]),
    Stop("Ctrl+Shift+M mutes it again", ["ctrl+shift+m"], [], check=mic_said_as_it_is,
         program_says=[re.compile("microphone")]),
    Stop("leaving again", ["ctrl+shift+l"], [("alert", "Leave Book club?", None, None)]),
    Go(seek="shift+Tab", want=("push button", "Leave")),
    Go(["Return"]),
    Go(["alt+a"]),
    Stop("New hangout opens", ["n"], [("dialog", "New hangout", None, None),
                                      (None, "Hangouts are currently public for everyone", None, None)]),
    Go(seek="shift+Tab", want=("push button", "Create hangout")),
    refused("a hangout without a title", "A title is required"),
    dialog_close(),
])

# The room's people while People has the focus: a second member comes in, raises a hand, comes on the
# stage and leaves, each said once, and the focused row is not read again; then the host's End
# Hangout question.
HANGOUT_PEOPLE = Screen("Hangout people", area="hangout", entries=[
    Go(["ctrl+3"]),
    Go(seek="Tab", want=(None, "Book club")),
    Stop("Enter joins the Book club", ["Return"], [("table", "People", None, None)], first=10, most=15,
         program_says=[re.compile(r"connected|stage")]),
    Do(lambda w: w.wait_rows("People", 2)),
    Stop("the member's own row", ["Home"], [(ROW, "River Okafor, Host", None, "1 of 2")]),
    Do(room_settled),
    live("a second member joins", guest_joins("hg-book-club", "mina"),
         said_once=["Mina Castellanos joined the audience"], program_says=["joined the audience"], most=10),
    live("she raises her hand", hand_raised("hg-book-club", "mina"),
         said_once=["Mina Castellanos raised their hand"], program_says=["raised"]),
    live("she comes on the stage", brought_on_stage("hg-book-club", "mina", "river"),
         said_once=["Mina Castellanos moved to the stage"], program_says=["moved to the stage"]),
    live("she leaves", guest_leaves("mina"), said_once=["Mina Castellanos left the stage"],
         program_says=["left the stage"], most=10),
    Go(["alt+a"]),
    *confirmation("End Hangout", ["e"],
                  "Are you sure you want to end the hangout for everyone? This action cannot be undone.",
                  other="End Hangout", cancel="Keep Hangout"),
])

# The member's own voxlet: the questions before deleting it, before opening a comment's link and
# before dropping a comment being written, and a comment arriving while the comments have the focus;
# then the composer's and the playlists' questions.
YOUR_VOXLET = Screen("Your voxlet", [
    home_root(),
    *to_row("Latest", "Dawn on the canal"),
    Go(["Return"]),
    Go(seek="Tab", want=("push button", "More…")),
    Go(["Return"], until="Delete", key="Up"),
    *confirmation("Delete voxlet", ["Return"], "Delete \"Dawn on the canal\"? This can't be undone.",
                  other="Delete", cancel="Keep"),
    Go(seek="Tab", want=("table", "Comments")),
    Go(seek="Down", want=(None, "example.org")),
    live("a comment arrives", comment_arrives("vx-canal-dawn", "mina", "Same time next week?"),
         said_once=["Same time next week?"]),
    Go(seek="Up", want=(None, "example.org")),
    Go(["shift+F10"], until="Open link"),
    *confirmation("External link warning", ["Return"], "You are about to open an external link",
                  texts=["https://example.org/canal"], other="Open link"),
    # Escape in the box takes the member back a page, and what was written would go with it.
    Go(seek="Tab", want=("text", "Write a comment")),
    *confirmation("Discard comment", ["type:half a thought", "Escape"], "Discard the comment you are writing?",
                  other="Discard", cancel="Keep writing"),
    Go(["ctrl+a", "BackSpace"]),
])

QUESTIONS = Screen("Composer and playlist questions", [
    home_root(),
    Go(["ctrl+n"]),
    Go(seek="Tab", want=("text", "Title")),
    *confirmation("Discard voxlet", ["type:Heron at dawn", "Escape"],
                  "Discard this voxlet? The audio and what you typed will be lost.",
                  other="Discard", cancel="Keep editing"),
    Go(["ctrl+a", "BackSpace", "Escape"]),
    Stop("Ctrl+L opens your playlists", ["ctrl+l"], [("table", "Your playlists", ONE_COLUMN, None),
                                                      (ROW, "Walks, 1 voxlet, Private", None, "1 of 1")]),
    *confirmation("Delete playlist", ["Delete"],
                  "Delete the playlist \"Walks\"? The voxlets in it aren't deleted.", other="Delete", cancel="Keep"),
])


def own_bubble(w):
    """A bubble of the member's own, with a voxlet of someone else's in it."""
    made = w.hooks.call("POST", "/bubbles", {"name": "Night walks", "visibility": "public"}, member="river")
    w.hooks.call("POST", "/dev/voxlets", {"author": "mina", "title": "Owls at midnight",
                                          "bubble_id": made["data"]["public_id"]})


# A bubble the member owns: the questions before taking a voxlet out of it and before archiving it.
YOUR_BUBBLE = Screen("Your bubble", [
    Do(own_bubble),
    home_root(),
    Go(["ctrl+shift+b"]),
    Go(seek="Down", want=(None, "Night walks")),
    Go(["Return"]),
    Go(seek="Tab", want=(None, "Owls at midnight")),
    Go(["shift+F10"], until="Remove from bubble"),
    *confirmation("Remove voxlet", ["Return"],
                  "Remove \"Owls at midnight\" from Night walks? Its author isn't told, and this can't be undone.",
                  other="Remove", cancel="Keep"),
    Go(seek="shift+Tab", want=("push button", "Edit…")),
    Go(["Return"]),
    Go(seek="Tab", want=("push button", "Archive bubble…")),
    *confirmation("Archive bubble", ["Return"],
                  "Archive Night walks? It will be hidden from everyone, and this cannot be undone from here.",
                  other="Archive"),
])


class Part:
    """A section of the walk, run as a test of its own (e2e_orca_walk_<name>): its own program,
    local service and Orca, signed in, then its screens in order. `seconds` is the test's timeout,
    at least twice what the part takes on two busy cores; the walk takes no new screen once that
    time is nearly gone. A new flow is a Screen added to its part's list."""

    def __init__(self, name, title, screens, seconds=180):
        self.name, self.title, self.screens, self.seconds = name, title, list(screens), seconds

    def walked(self):
        return [SIGN_IN, *self.screens]


# Each part runs in a program of its own, so nothing played in one part reaches another: after the
# program's notification sound the hangout's audio does not start (noted in the walk's faults file),
# and in the hangout's part nothing plays before the join.
PARTS = [
    Part("home", "sign-in and Home", [HOME]),
    Part("voxlets", "a voxlet and its comments", [VOXLET], seconds=240),
    Part("composer", "the composer and playlists", [COMPOSER, PLAYLISTS]),
    Part("questions", "the questions before deleting, discarding and opening a link", [YOUR_VOXLET, QUESTIONS]),
    Part("profiles", "profiles and people", [PROFILE]),
    Part("search", "search and bubbles", [SEARCH, BUBBLES]),
    Part("bubble", "a bubble of the member's own", [YOUR_BUBBLE]),
    Part("games", "games: noughts and crosses, crazy eights", [GAMES]),
    Part("dice", "games: pig, ladders and snakes", [DICE_GAMES]),
    Part("hangout", "the hangout", [HANGOUT]),
    Part("people", "the hangout's people coming and going", [HANGOUT_PEOPLE]),
    Part("messages", "messages and groups", [MESSAGES]),
    Part("tables", "a game in a conversation", [CONVERSATION_GAME]),
    Part("account", "settings: account, blocked people, audio, hangouts", [SETTINGS]),
    Part("settings", "settings: games, announcements, sounds, window, shortcuts", [SETTINGS_PAGES]),
    Part("notifications", "notifications and follow requests", [NOTIFICATIONS]),
    Part("window", "the window and the close question", [WINDOW], seconds=360),
    Part("player", "the player", [PLAYER]),
]
SCREENS = [SIGN_IN] + [screen for part in PARTS for screen in part.screens]


def part_named(name):
    for part in PARTS:
        if part.name == name:
            return part
    raise KeyError(name)


def parts_for_cmake():
    """The tests CMake registers, one a part, as "name;seconds;name;seconds..."."""
    return ";".join(f"{part.name};{part.seconds}" for part in PARTS)


if __name__ == "__main__":
    import sys
    if sys.argv[1:] == ["--parts"]:
        print(parts_for_cmake(), end="")
    else:
        print("usage: orca_stops.py --parts", file=sys.stderr)
        sys.exit(64)
