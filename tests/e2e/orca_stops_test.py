#!/usr/bin/python3
"""The walk's judging rules against speech Orca really gave: each case is what Orca (and the
program) said at a stop of an earlier build, and the faults the walk must find in it, or none for
speech that is right. No display is needed."""
import os
import re
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orca_stops  # noqa: E402
from orca_stops import ONE_COLUMN, ROW, Stop  # noqa: E402


class Focus:
    """The focus as the walk sees it: an object, whether it still stands, how often it moved."""

    def __init__(self, obj="row", changes=0, alive=True, row_number_repeated=False):
        self.focused = ("table", "Board", obj)
        self.row = None
        self.changes = changes
        self._alive = alive
        self.row_number_repeated = row_number_repeated

    def alive(self):
        return self._alive

    def describe(self):
        return "the board"


BEFORE = (("table", "Board", "row"), None, 0)
FEED = [("table", "Latest", ONE_COLUMN, None), (ROW, "River Okafor: Dawn on the canal", None, "1 of 8")]
COMPOSER = [("dialog", "New voxlet", None, None), ("combo box", "Audio from", "A recording", "1 of 3")]

# (what is expected, what Orca said, what the program said, focus after, the kinds of fault found)
CASES = [
    ("a list row that ends with a picture, in two columns",
     Stop("feed", expect=FEED),
     ["Latest.", "table with 8 rows 2 columns", "River Okafor: Dawn on the canal, 1:34", "image.", "1 of 8."],
     [], None, ["mismatch", "image in a list row"]),
    ("the same row read right",
     Stop("feed", expect=FEED),
     ["Latest.", "table with 8 rows 1 column", "River Okafor: Dawn on the canal, 1:34", "1 of 8."],
     [], None, []),
    ("a dialog announced as a frame",
     Stop("composer", expect=COMPOSER),
     ["New voxlet frame.", "Audio from combo box.", "A recording.", "1 of 3."], [], None, ["frame for a dialog"]),
    ("a check box under the hint of the control before it",
     Stop("explicit", expect=[("check box", "Explicit content", "not checked", None)]),
     ["Anyone can see and discover your voxlet check box not checked."], [], None,
     ["check box spoken with another control's text"]),
    ("a checked box where an unchecked one is right",
     Stop("explicit", expect=[("check box", "Explicit content", "not checked", None)]),
     ["Explicit content check box checked."], [], None, ["mismatch"]),
    ("a confirmation that says only its message",
     Stop("leave", expect=[("alert", "Leave this game?", None, None), ("push button", "Stay", None, None)]),
     ["alert Question.", "Leaving ends this game.", "Stay push button."], [], None,
     ["confirmation without its question"]),
    ("the confirmation with its question",
     Stop("leave", expect=[("alert", "Leave this game?", None, None), ("push button", "Stay", None, None)]),
     ["alert Question.", "Leave this game? Leaving ends this game.", "Stay push button."], [], None, []),
    ("a raw code in the program's words",
     Stop("join", expect=[("table", "People", None, None)]),
     ["People.", "table with 0 rows 1 column."], ["Couldn't start hangout audio: PB_ERROR_DEVICE_FAILED"], None,
     ["raw error code"]),
    ("a move after which the focus went elsewhere, unspoken",
     Stop("suit", ["Return"], move=True), [], ["River Okafor calls hearts."], Focus("hand", changes=2),
     ["silent after a move"]),
    ("a move that keeps the focus on its cell, its result said by the program",
     Stop("move", ["Return"], move=True), [], ["River Okafor placed X in the centre."], Focus(), []),
    ("leaving, after which only the window's title is said and nothing has the focus",
     Stop("leave", ["Return"], leave=True), ["Sonvela frame."], ["You left the hangout."],
     Focus("gone", changes=1, alive=False), ["silent after leaving"]),
    ("a group's hint said twice",
     Stop("private", expect=[("check box", "Private account", "not checked", None)],
          once=["Require approval for new followers"]),
     ["Privacy panel.", "Require approval for new followers.", "Private account check box not checked.",
      "Require approval for new followers."], [], None, ["hint spoken twice"]),
    ("a toggled row that the program says again over Orca",
     Stop("sound", ["space"], [(ROW, "New message, off", None, None)], program_quiet=True),
     ["New message, off."], ["New message off"], None, ["speech that duplicates Orca"]),
    ("a button whose name holds the expected one inside a longer word",
     Stop("mute", expect=[("push button", "Mute microphone", None, None)]),
     ["Unmute microphone push button."], [], None, ["mismatch"]),
    ("a slider that speaks a bare number",
     Stop("skip", expect=[("slider", "Skip length", "10 seconds", None)]),
     ["Skip length horizontal slider 10."], [], None, ["mismatch"]),
    ("a list whose hint comes between its name and its role",
     Stop("sounds", expect=[("table", "Sounds", ONE_COLUMN, None), (ROW, "New message, on", None, "1 of 3")]),
     ["Sounds Space turns a sound on or off, Enter plays it.", "table with 3 rows 1 column", "New message, on.",
      "1 of 3."], [], None, []),
    ("a list entered by Tab without its row's position",
     Stop("your voxlets", expect=[("table", "Your voxlets", ONE_COLUMN, None),
                                  (ROW, "River Okafor: Dawn on the canal", None, "1 of 2")]),
     ["Your voxlets.", "table with 2 rows 1 column", "River Okafor: Dawn on the canal, 1:34"], [], None,
     ["mismatch"]),
    ("the same, Tab from the first row of one list to the first row of the next (Orca reads only the cell)",
     Stop("your voxlets", expect=[("table", "Your voxlets", ONE_COLUMN, None),
                                  (ROW, "River Okafor: Dawn on the canal", None, "1 of 2")]),
     ["Your voxlets.", "table with 2 rows 1 column", "River Okafor: Dawn on the canal, 1:34"], [],
     Focus(row_number_repeated=True), []),
    ("a refusal the program says twice",
     orca_stops.enter_in_empty_box("comment box"), [], ["Write something first", "Write something first"], None,
     ["said twice"]),
    ("a refusal the program says and Orca reads again",
     orca_stops.enter_in_empty_box("comment box"), ["Write something first."], ["Write something first"], None,
     ["said twice"]),
    ("a refusal heard once",
     orca_stops.enter_in_empty_box("comment box"), [], ["Write something first"], None, []),
    ("a refusal the program says and Orca reads again from the field's description",
     orca_stops.refused("Create without a name", "Add a name"), ["Saving...", "Create", "Name text.", "Add a name."],
     ["Add a name"], None, ["said twice", "busy label after the outcome"]),
    ("the refusal read from the field alone, after the button's busy rename read late",
     orca_stops.refused("Create without a name", "Add a name"), ["Saving...", "Create", "Name text.", "Add a name."],
     [], None, ["busy label after the outcome"]),
    ("the refusal read from the field alone",
     orca_stops.refused("Create without a name", "Add a name"), ["Name text.", "Add a name."], [], None, []),
    ("a game's opening turn said by the program and read by Orca from the prompt",
     orca_stops.game_start("Pig", "Pig", "3 bots", "3 of 3")[-1],
     ["Sonvela frame.", "Home page tab.", "1 of 4", "Pig read only text.", "Your turn.", " Roll the dice."],
     ["Dealing...", "Your turn.", " Roll the dice."], None, ["said twice"]),
    ("the opening turn read from the prompt alone",
     orca_stops.game_start("Pig", "Pig", "3 bots", "3 of 3")[-1],
     ["Pig read only text.", "Your turn.", " Roll the dice."], ["Dealing..."], None, []),
    ("Enter in an empty box that says nothing",
     orca_stops.enter_in_empty_box("comment box"), [], [], None, ["not said"]),
    ("a busy label read after the outcome",
     Stop("publish", ["Return"], []), ["Publishing… Publish push button."], ["Published"], None,
     ["busy label after the outcome"]),
    ("the refusal alone, with a still-sending notice of the program's",
     Stop("create", ["Return"], []),
     ["Name text.", "Add a name.", "Still sending..."], [], None, []),
    ("a field Orca reaches by its selection alone",
     Stop("display name", expect=[("text", "Display name", None, None)]),
     ["River Okafor", "selected"], [], None, ["mismatch"]),
]


class JudgeTest(unittest.TestCase):
    def test_recorded_speech(self):
        for label, stop, said, program, focus, kinds in CASES:
            with self.subTest(label):
                faults = orca_stops.judge(stop, said, program, focus or Focus(), BEFORE)
                self.assertEqual(sorted(f["kind"] for f in faults), sorted(kinds), faults)

    def test_every_fault_says_what_is_right(self):
        for label, stop, said, program, focus, kinds in CASES:
            for fault in orca_stops.judge(stop, said, program, focus or Focus(), BEFORE):
                with self.subTest(label):
                    self.assertTrue(fault["detail"])
                    self.assertTrue(fault["should"])

    def test_every_stop_of_the_table_can_be_found(self):
        """A stop reached with a key pressed until the focus arrives names what it looks for."""
        for screen in orca_stops.SCREENS:
            for entry in screen.entries:
                if isinstance(entry, Stop) and entry.seek:
                    with self.subTest(f"{screen.name}: {entry.label}"):
                        role, name = entry.target()
                        self.assertTrue(role is None or isinstance(role, str))


class HotkeyInFrontTest(unittest.TestCase):
    """A hotkey pressed in front: the program's answer alone, never the window read again."""

    def test_the_window_read_again_is_a_fault(self):
        stop = orca_stops.hotkey_in_front("read last", "ctrl+alt+shift+l")
        cases = [
            # As Orca spoke when the key's grab moved the focus out of the window and back.
            ("the window re-read", ["Sonvela frame.", "Messages (1) page tab.", "2 of 4.",
                                    "Write a message text."], ["Signed in as River Okafor"],
             ["window re-read after a hotkey"]),
            ("the answer alone", [], ["Signed in as River Okafor"], []),
            ("nothing at all", [], [], ["not said"]),
        ]
        for label, said, program, kinds in cases:
            with self.subTest(label):
                result = {"said": said, "program": program}
                self.assertEqual([f["kind"] for f in stop.check(None, result)], kinds)


class LiveChangeTest(unittest.TestCase):
    """A live change in a list (a notification, a message, a member arriving) sends nothing on the
    focused row while its text stays: Orca reading that row again is a fault."""

    ROW = "Unread, Asha Raman followed you, 2 days ago"

    def test_the_rows_own_words_again_are_a_fault(self):
        # As Orca spoke after a new notification when the list was told anew.
        said = ["Unread, Asha Raman followed you, 2 days ago.", "3 of 4."]
        faults = orca_stops.reread_faults(self.ROW, self.ROW, said)
        self.assertEqual([f["kind"] for f in faults], ["unchanged row re-read"])
        self.assertTrue(faults[0]["should"])

    def test_what_is_right_passes(self):
        cases = [
            ("Orca quiet, the program says what came", self.ROW, self.ROW, []),
            ("another row's words", self.ROW, self.ROW, ["Noor Haddad requested to follow you."]),
            # The row's own text changed (a conversation's newest message): reading it is news.
            ("the row changed", "Mina Castellanos: hello", "Mina Castellanos (2 unread), Still there?",
             ["Mina Castellanos (2 unread), Still there?"]),
            ("no row had the focus", None, self.ROW, [self.ROW]),
        ]
        for label, before, after, said in cases:
            with self.subTest(label):
                self.assertEqual(orca_stops.reread_faults(before, after, said), [])


class AgeTest(unittest.TestCase):
    """A seeded voxlet's row read with an age more than a minute behind its moment is a fault: the
    walk knows when the service dated the seed, and when Orca spoke each line."""

    # The service started between 1000 and 1002 on the walk's clock.
    POSTED = {"Dawn on the canal": (1000 - 40 * 60, 1002 - 40 * 60),
              "Morning walk": (1000 - 60, 1002 - 60)}

    def test_ages_behind_their_reading(self):
        row = "River Okafor: Dawn on the canal, 1:34, {}, 1 comment, 6 reactions."
        cases = [
            ("the seed's age at once", row.format("40 minutes ago"), 1005, []),
            ("four minutes on, as loaded", row.format("40 minutes ago"), 1000 + 4 * 60, ["stale age"]),
            ("four minutes on, worded again", row.format("44 minutes ago"), 1000 + 4 * 60, []),
            ("less than a minute behind", row.format("43 minutes ago"), 1000 + 4 * 60 + 20, []),
            ("past the hour", row.format("about 1 hour ago"), 1000 + 10 * 60, []),
            ("a row loaded at 1 minute read 25 minutes later", "Ana: Morning walk, 1 minute ago, 0 comments",
             1000 + 25 * 60, ["stale age"]),
            ("the same row worded for now", "Ana: Morning walk, 26 minutes ago, 0 comments", 1000 + 25 * 60, []),
            ("a voxlet the walk made", "Ana: Rain at noon, 1 minute ago", 1000 + 25 * 60, []),
            ("a title without its row", "Dawn on the canal read only text.", 1000 + 4 * 60, []),
        ]
        for label, line, at, kinds in cases:
            with self.subTest(label):
                faults = orca_stops.judge(Stop("row", [], []), [line], [], Focus(), BEFORE, posted=self.POSTED,
                                          times=[at])
                self.assertEqual([f["kind"] for f in faults], kinds, faults)
                for fault in faults:
                    self.assertTrue(fault["should"])

    def test_the_seeds_voxlets_are_dated_from_the_services_start(self):
        seed = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fakeservice", "seed", "sample.json")
        posted = orca_stops.seed_voxlet_times(seed, 1000, 1002)
        self.assertEqual(posted["Dawn on the canal"], (1000 - 40 * 60, 1002 - 40 * 60))


class PartsTest(unittest.TestCase):
    def test_every_screen_is_walked_in_one_part(self):
        """A screen added to the table but to no part is never walked; one in two parts costs twice."""
        defined = {name: value for name, value in vars(orca_stops).items() if isinstance(value, orca_stops.Screen)}
        for name, screen in defined.items():
            with self.subTest(name):
                holders = [part.name for part in orca_stops.PARTS if screen in part.screens]
                self.assertEqual(len(holders), 0 if screen.always else 1, holders)
        for part in orca_stops.PARTS:
            with self.subTest(part.name):
                self.assertIs(part.walked()[0], orca_stops.SIGN_IN)

    def test_cmake_reads_every_part(self):
        """CMake registers one test a part from this list: names that fit a test's and a file's name,
        each with its timeout in seconds."""
        listed = subprocess.run([sys.executable, "-B", orca_stops.__file__, "--parts"], capture_output=True,
                                text=True, check=True).stdout.split(";")
        pairs = list(zip(listed[::2], listed[1::2]))
        self.assertEqual([name for name, _ in pairs], [part.name for part in orca_stops.PARTS])
        self.assertEqual(len(set(name for name, _ in pairs)), len(pairs))
        for name, seconds in pairs:
            with self.subTest(name):
                self.assertRegex(name, r"^[a-z]+$")
                self.assertTrue(re.fullmatch(r"\d+", seconds) and int(seconds) > 0, seconds)


if __name__ == "__main__":
    unittest.main()
