#!/usr/bin/python3
"""The first sign-in window as a newcomer sees it: the program started with no config, again and
again, each time in a fresh home, under a window manager as on a desktop (openbox, when installed).

Each start holds that the sign-in dialog shows centred on the main window, at the size its content
asks for, and that its Status box shows its whole sentence: the last character of the opening
sentence, and of the longer one said once the link is sent, lies inside the box as drawn. What the
accessible tree says of the windows' places is what the screen shows (component extents on the
desktop); a picture of the screen goes to ARTIFACTS/first-sign-in-N.png after each start.

Usage: first_sign_in.py BUILD ARTIFACTS [TOOLS [STARTS]]
BUILD is the build folder holding bin/sonvela and bin/sonvela-fakeservice; STARTS is 10 unless
given. With TOOLS/with-keyring each start runs in a D-Bus session of its own with an unlocked keyring
(no stored sign-in, no prompt). Needs an X display
(Xvfb), an AT-SPI bus (with-a11y-bus) and Debian's /usr/bin/python3 with python3-pyatspi; without
them it exits 77 (skipped).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import e2e_support
from e2e_support import (StepFailed, log, wait_for, application, find, find_all, set_text, press, text_of,
                         screenshot, stop_group, EMAIL)

SKIPPED = 77
API_KEY = "local-api-key"
ANON_KEY = "local-anon-key"
TITLE = "Sign in to Sonvela"
# How far the dialog's centre may lie from the main window's: a window manager's frame and the
# rounding of an odd size, never a corner.
CENTRE_SLACK = 24


def extents(node):
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def inside(point, box, slack=1):
    x, y = point
    bx, by, bw, bh = box
    return bx - slack <= x <= bx + bw + slack and by - slack <= y <= by + bh + slack


def whole_sentence_shows(status, what):
    """The status box's last character is drawn inside the box (a cut sentence puts it past the edge,
    or nowhere), and the box is more than a line's sliver."""
    import pyatspi
    text = status.queryText()
    count = text.characterCount
    if count == 0:
        raise StepFailed(f"{what}: the Status box is empty")
    box = extents(status)
    if box[3] < 12:
        raise StepFailed(f"{what}: the Status box is {box[2]}x{box[3]} px, too low to show a line")
    last = text.getCharacterExtents(count - 1, pyatspi.DESKTOP_COORDS)
    first = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
    for name, (x, y, w, h) in (("first", first), ("last", last)):
        if w <= 0 or h <= 0 or not (inside((x, y), box) and inside((x + w, y + h), box)):
            raise StepFailed(f"{what}: the {name} character of {text_of(status)!r} lies at {(x, y, w, h)}, "
                             f"outside the Status box at {box}")
    return box


def settled_extents(node, what):
    """The node's extents once two reads a tenth of a second apart agree: a window manager places a
    window a moment after it maps."""
    last = [None]

    def steady():
        now = extents(node)
        same = now == last[0] and now[2] > 2 and now[3] > 2
        last[0] = now
        return now if same else None
    return wait_for(f"{what} to stand still", steady, interval=0.1)


def one_start(pyatspi, build, ports, workdir, artifacts, keyring, number):
    home = os.path.join(workdir, f"start-{number}")
    env = e2e_support.private_home(home)
    # No config at all: not even the empty preferences file that private_home leaves.
    shutil.rmtree(os.path.join(env["XDG_CONFIG_HOME"], "Sonvela"), ignore_errors=True)
    env.update(e2e_support.local_service(ports, API_KEY, ANON_KEY))
    env.update({"GTK_A11Y": "atspi", "NO_AT_BRIDGE": "0"})
    command = [os.path.join(build, "bin", "sonvela")]
    if keyring:
        env["AT_SPI_BUS_ADDRESS"] = e2e_support.a11y_bus_address()
        command.insert(0, keyring)
    output = open(os.path.join(home, "program.log"), "w")
    client, app = e2e_support.start_program(pyatspi, command, env, output)
    try:
        dialog = wait_for("the sign-in dialog", lambda: find(app, role=("dialog", "frame"), name=TITLE))
        frame = wait_for("the main window", lambda: find(app, role="frame", name="Sonvela"))
        dialog_box = settled_extents(dialog, "the sign-in dialog")
        frame_box = settled_extents(frame, "the main window")
        fields = wait_for("the dialog's text fields", lambda: find_all(dialog, "text")[:3] or None)
        if len(fields) < 3:
            raise StepFailed("the sign-in dialog has fewer than three text fields")
        email, status = fields[0], fields[2]
        screenshot(artifacts, f"first-sign-in-{number}.png")

        dialog_centre = (dialog_box[0] + dialog_box[2] / 2, dialog_box[1] + dialog_box[3] / 2)
        frame_centre = (frame_box[0] + frame_box[2] / 2, frame_box[1] + frame_box[3] / 2)
        off = (abs(dialog_centre[0] - frame_centre[0]), abs(dialog_centre[1] - frame_centre[1]))
        log(f"start {number}: dialog at {dialog_box}, main window at {frame_box}, centres {off} px apart")
        if max(off) > CENTRE_SLACK:
            raise StepFailed(f"start {number}: the dialog at {dialog_box} is not centred on the main window "
                             f"at {frame_box} ({off[0]:.0f}, {off[1]:.0f} px off)")
        for x, y in ((dialog_box[0], dialog_box[1]), (dialog_box[0] + dialog_box[2], dialog_box[1] + dialog_box[3])):
            if not inside((x, y), frame_box, slack=CENTRE_SLACK):
                raise StepFailed(f"start {number}: the dialog at {dialog_box} reaches past the main window")
        opening = whole_sentence_shows(status, f"start {number}, opening")

        set_text(email, EMAIL)
        press(wait_for("the send button", lambda: find(dialog, role="push button", name="Send sign-in link")))
        wait_for("the link-sent status", lambda: "6-digit code" in text_of(status))
        sent = wait_for("the whole sent sentence in the Status box",
                        lambda: whole_sentence_shows(status, f"start {number}, link sent"))
        after = settled_extents(dialog, "the sign-in dialog after the link")
        log(f"start {number}: Status {opening[2]}x{opening[3]} px at the opening, {sent[2]}x{sent[3]} px "
            f"with {text_of(status)!r}; dialog {after[2]}x{after[3]} px")
        if not (inside(after[:2], frame_box, CENTRE_SLACK)
                and inside((after[0] + after[2], after[1] + after[3]), frame_box, CENTRE_SLACK)):
            raise StepFailed(f"start {number}: after the link the dialog at {after} reaches past the main window")
        screenshot(artifacts, f"first-sign-in-{number}-link-sent.png")
        output.flush()
        e2e_support.fail_on_toolkit_criticals(output.name, f"start {number}")
    except StepFailed:
        screenshot(artifacts, f"first-sign-in-{number}-failure.png")
        raise
    finally:
        stop_group(client)
        output.close()


class WindowManager:
    """openbox for the run, when installed and no window manager runs yet; stopped at the end."""

    def __init__(self):
        self.process = None
        if shutil.which("openbox") is None or self.running():
            return
        self.process = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not self.running():
            time.sleep(0.1)

    @staticmethod
    def running():
        found = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True, text=True)
        return "window id" in found.stdout

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            self.process.wait(timeout=10)


def main():
    if len(sys.argv) not in (3, 4, 5):
        print(__doc__, file=sys.stderr)
        return 64
    build, artifacts = sys.argv[1:3]
    keyring, looked = e2e_support.keyring_tool(sys.argv[3] if len(sys.argv) >= 4 else "")
    if not keyring:
        log(f"no with-keyring at {looked}: the desktop's keyring is asked")
    starts = int(sys.argv[4]) if len(sys.argv) == 5 else 10
    pyatspi = e2e_support.pyatspi_for_a_run(("xprop",))
    if pyatspi is None:
        return SKIPPED
    workdir = tempfile.mkdtemp(prefix="sonvela-first-sign-in.")
    manager = WindowManager()
    service = None
    try:
        log("window manager: " + ("openbox" if manager.running() else "none"))
        service, ports = e2e_support.start_service(os.path.join(build, "bin", "sonvela-fakeservice"),
                                                   os.path.join(os.path.dirname(__file__), "..", "fakeservice",
                                                                "seed", "sample.json"),
                                                   workdir, API_KEY, ANON_KEY, media=False)
        for number in range(1, starts + 1):
            one_start(pyatspi, build, ports, workdir, artifacts, keyring, number)
        log(f"{starts} starts: the dialog centred and its Status whole each time")
        return 0
    except StepFailed as failure:
        e2e_support.report_failure(failure, artifacts, "first-sign-in-failure.png", pyatspi,
                                   [("service.log", os.path.join(workdir, "service.log"))])
        return 1
    finally:
        e2e_support.stop_service(service)
        manager.stop()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
