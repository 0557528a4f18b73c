#!/usr/bin/python3
"""A newcomer's run: scripts/run itself starts the local service (with its API key) and sonvela, and
the run is driven from the keyboard through the X server (xdotool) and read through the accessible
tree.

Steps: sign in with the seeded account; Shift+F10 and the Menu key open the row menu of a Home feed
row; Up on the player's volume raises it; Shift+F10 and the Menu key open the row menu of a people
list (the member's followers), and Ctrl+F there opens Search; a voxlet is recorded, uploaded,
published and shows at the top of Home, and played back it is the member's own recording: the
service lists its own length, the player shows it, and the tone the microphone took in (SDL's disk
driver reads it from a file) reaches the output; an audio comment is recorded and posted on it; in a hangout,
Ctrl+Shift+M in the chat box with a half-typed line mutes and sends nothing; a message goes to Mina and
Lupe is followed from her page. Then the program exits and scripts/run runs again on the same data
folder: the program signs in by itself (the service kept the session, the keyring its refresh token)
and the published voxlet, the comment, the message and the follow are all there. Pictures of the
screen go to ARTIFACTS (newcomer-*.png), and one of the failure when a step fails.

Usage: newcomer_run.py ROOT BUILD ARTIFACTS [TOOLS]
ROOT is the source tree (its scripts/run is started), BUILD the build folder holding bin/sonvela and
bin/sonvela-fakeservice. Needs an X display (Xvfb), an AT-SPI bus (with-a11y-bus), xdotool, and
Debian's /usr/bin/python3 with python3-pyatspi; without them it exits 77 (skipped). With
TOOLS/with-keyring (which tells the keyring is there) the client runs in a D-Bus session of its own
with an unlocked keyring, kept between the two runs (tests/e2e/with_kept_keyring).
"""
import json
import math
import os
import struct
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

import e2e_support  # noqa: E402
from e2e_support import (StepFailed, log, wait_for, application, find,  # noqa: E402
                         find_all, field, focus_window, keys, showing, text_of, set_text, press, sign_in,
                         main_window_on_home, stop_group, screenshot, keyring_tool, RATE, TONE_HZ,
                         focused, give_focus)

SKIPPED = 77
# The keys scripts/run gives the service and the client.
API_KEY = "local-api-key"
TITLE = "Recorded in the newcomer's run"
MESSAGE = "Sent in the newcomer's first run"
LUPE = "7d1f2c4e-0006-4a8e-9b1a-5c6d7e8f9006"
RIVER = "7d1f2c4e-0001-4a8e-9b1a-5c6d7e8f9001"
KEPT_KEYRING = os.path.join(os.path.dirname(os.path.abspath(__file__)), "with_kept_keyring")


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True, timeout=30)


def api_get(ports, path, token=None):
    headers = {"X-API-Key": API_KEY}
    if token:
        headers["Authorization"] = f"Bearer {token}"
    request = urllib.request.Request(f"http://127.0.0.1:{ports['api']}{path}", headers=headers)
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.load(reply)["data"]


def member_token(ports):
    """An access token of River's own, for reading back what needs a member."""
    request = urllib.request.Request(f"http://127.0.0.1:{ports['api']}/dev/games/sign-in",
                                     data=json.dumps({"username": "river"}).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.load(reply)["data"]["access_token"]


def messages_to_mina(ports, token):
    items = api_get(ports, "/conversations/101/messages?limit=50", token)["items"]
    return [m for m in items if (m.get("content") or {}).get("text") == MESSAGE]


def follows_lupe(ports, token):
    items = api_get(ports, f"/profiles/{LUPE}/followers?limit=50", token)["items"]
    return [p for p in items if p.get("id") == RIVER]


def list_of(frame, cell_text):
    """The list (table) whose row reads with that text."""
    cell = wait_for(f"a row reading {cell_text!r}", lambda: find(frame, role="table cell", contains=cell_text))
    table = cell
    for _ in range(4):
        table = table.parent
        if table is not None and table.getRoleName() in ("table", "tree table"):
            return table
    raise StepFailed(f"no list around the row {cell_text!r}")


def menu_items(app):
    return [n for n in find_all(app, "menu item") if showing(n)]


def row_menu_opens(app, key, expected_item):
    """The key opens a row menu holding `expected_item`; Escape closes it again."""
    keys(key)
    items = wait_for(f"the row menu after {key}",
                     lambda: [i for i in menu_items(app) if (i.name or "").startswith(expected_item)] or None)
    log(f"{key} opened the row menu ({items[0].name!r} among its items)")
    keys("Escape")
    wait_for(f"the menu opened by {key} to close",
             lambda: not [i for i in menu_items(app) if (i.name or "").startswith(expected_item)])


def tone_windows(path, hz, start):
    """The 50 ms windows of the output file (48 kHz float stereo) from byte `start` on where `hz`
    carries most of the sound."""
    if not os.path.exists(path):
        return 0
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        # A device opened later starts the file again.
        f.seek(start if f.tell() >= start else 0)
        data = f.read()
    frames = RATE // 20
    window = frames * 8
    count = 0
    for offset in range(0, len(data) - window + 1, window):
        left = struct.unpack_from(f"<{frames * 2}f", data, offset)[0::2]
        energy = sum(x * x for x in left if math.isfinite(x))
        if energy < frames * 1e-4:
            continue
        # Goertzel at the tone's pitch: its share of the window's energy.
        coeff = 2 * math.cos(2 * math.pi * hz / RATE)
        s1 = s2 = 0.0
        for x in left:
            s1, s2 = (x if math.isfinite(x) else 0.0) + coeff * s1 - s2, s1
        power = (s1 * s1 + s2 * s2 - coeff * s1 * s2) * 2 / frames
        if power > 0.5 * energy:
            count += 1
    return count


# ----- the steps -----

def feed_row_menu_and_volume(app, frame, artifacts):
    focus_window("Sonvela")
    home = list_of(frame, "Dawn on the canal")
    give_focus(home, "the Home feed")
    for key in ("shift+F10", "Menu"):
        row_menu_opens(app, key, "Play")
    screenshot(artifacts, "newcomer-home.png", "Sonvela")

    # Space plays the selected row; the player bar comes with its volume.
    keys("space")
    volume = wait_for("the player's volume", lambda: find(frame, role="slider", name="Volume"))
    give_focus(volume, "the volume")
    # It starts at the top, so first one step down.
    start = volume.queryValue().currentValue
    keys("Down")
    wait_for("Down to lower the volume", lambda: volume.queryValue().currentValue < start)
    before = volume.queryValue().currentValue
    keys("Up")
    wait_for("Up to raise the volume", lambda: volume.queryValue().currentValue > before)
    log(f"Up raised the player's volume from {before:.0f} to {volume.queryValue().currentValue:.0f}")
    keys("ctrl+period")  # stop


def people_list_menu_and_search(app, frame):
    keys("ctrl+u")
    followers = wait_for("the Followers button on the member's page",
                         lambda: find(frame, role="push button", contains="ollower"))
    press(followers)
    people = list_of(frame, "Mina Castellanos")
    give_focus(people, "the followers list")
    for key in ("shift+F10", "Menu"):
        row_menu_opens(app, key, "View profile")
    keys("ctrl+f")
    wait_for("the Search page", lambda: find(frame, role="label", contains="›  Search"))
    query = wait_for("the Search page's query", lambda: field(frame, "Search for"))
    wait_for("the query to take the focus", lambda: focused(query))
    log("Ctrl+F in the people list opened Search")
    for _ in range(3):
        keys("Escape")
    wait_for("Home again", lambda: find(frame, role="table cell", contains="Dawn on the canal"))


def publish_a_recording(app, ports, artifacts):
    composer = e2e_support.open_the_composer_and_record(app)
    log("the recording went up to the service's storage")
    set_text(wait_for("the title", lambda: field(composer, "Title")), TITLE)
    screenshot(artifacts, "newcomer-composer.png", "New voxlet")
    # The new voxlet reaches Home through its live event on the public feed.
    e2e_support.wait_for_channel(ports["api"], e2e_support.PUBLIC_FEED)
    press(wait_for("Publish", lambda: find(composer, role="push button", name="Publish")))
    frame = find(app, role="frame", name="Sonvela")
    wait_for("the composer to close", lambda: find(app, role="dialog", name="New voxlet") is None)
    focus_window("Sonvela")
    home = list_of(frame, TITLE)
    first = wait_for("the first row of Home", lambda: next(
        (c for c in find_all(home, "table cell") if (c.name or "").strip()), None))
    if TITLE not in (first.name or ""):
        raise StepFailed(f"the top of Home is {first.name!r}, not the new voxlet")
    log("the published voxlet is at the top of Home")
    return home


def play_back_the_recording(app, ports, home, output):
    """The published voxlet plays the member's own take: its own length, and the microphone's tone."""
    voxlet = next(v for v in api_get(ports, "/feeds/all?limit=8")["items"] if v["title"] == TITLE)
    seconds = voxlet.get("duration_seconds")
    if not isinstance(seconds, int) or not 3 <= seconds <= 15:
        raise StepFailed(f"the service lists the recording as {seconds!r} s long, not its own length")
    frame = find(app, role="frame", name="Sonvela")
    give_focus(home, "the Home feed")
    keys("Home")
    start = os.path.getsize(output) if os.path.exists(output) else 0
    keys("space")
    length = f"of 0:{seconds:02d}"
    wait_for(f"the player to show the length {length!r}",
             lambda: find(frame, role="label", contains=length), seconds=30)
    wait_for("the microphone's tone at the output", lambda: max(
        tone_windows(output, TONE_HZ, start), tone_windows(output, 2 * TONE_HZ, start)) >= 10 or None, seconds=30, interval=1)
    keys("ctrl+period")  # stop
    log(f"the played voxlet is the member's own: {seconds} s long, its tone heard ({start} bytes before)")


def post_an_audio_comment(app, ports, home, token):
    voxlet = next(v for v in api_get(ports, "/feeds/all?limit=8")["items"] if v["title"] == TITLE)
    give_focus(home, "the Home feed")
    keys("Home", "Return")
    frame = find(app, role="frame", name="Sonvela")
    record = wait_for("the comment recorder", lambda: find(frame, role="push button", name="Record audio comment"))
    press(record)
    wait_for("the recording to start", lambda: find(frame, role="push button", name="Stop and post"))
    started = time.monotonic()
    # The recorder takes real sound: a comment needs more than a second of it.
    wait_for("a second and a half of recording", lambda: time.monotonic() - started > 1.5)
    press(find(frame, role="push button", name="Stop and post"))

    def posted():
        comments = api_get(ports, f"/voxlets/{voxlet['public_id']}/comments?limit=20", token)["items"]
        return [c for c in comments if c.get("content", {}).get("type") == "audio"]
    wait_for("the audio comment at the service", posted, seconds=60)
    log("the audio comment was posted")
    keys("Escape")


def mute_from_the_chat_box(app, frame, service_log, artifacts):
    keys("ctrl+3")
    hangouts = list_of(frame, "Book club")
    give_focus(hangouts, "the hangouts list")
    keys("Return")
    chat = wait_for("the chat box", lambda: field(frame, "Write a message"), seconds=60)
    bar = wait_for("the status line", lambda: find(frame, role="status bar", name="Status"))
    wait_for("the hangout in the status line", lambda: "In Book club" in (bar.description or ""), seconds=60)
    before = bar.description
    give_focus(chat, "the chat box")
    type_text("half typed")
    wait_for("the typed text", lambda: text_of(chat) == "half typed")
    with open(service_log) as f:
        chats_before = f.read().count("/chat ->")
    keys("ctrl+shift+m")
    # With the room's media the microphone changes state. A copy whose room joins without sound
    # says so in the room, and then the microphone stays as it was. Either way nothing is sent.
    try:
        wait_for("the microphone to change", lambda: (bar.description or "") != before
                 and ("muted" in bar.description) != ("muted" in before), seconds=5)
        log(f"Ctrl+Shift+M changed the microphone: {bar.description!r}")
    except StepFailed:
        silent = find(frame, role="status bar", contains="Hangouts have no sound")
        if silent is None:
            raise StepFailed(f"Ctrl+Shift+M left the microphone as it was: {bar.description!r}")
        log(f"the microphone kept its state: {silent.name!r}")
    screenshot(artifacts, "newcomer-hangout.png", "Sonvela")

    def chats():
        with open(service_log) as f:
            return f.read().count("/chat ->")
    if text_of(chat) != "half typed":
        raise StepFailed(f"the chat box lost its text: {text_of(chat)!r}")
    if chats() != chats_before:
        raise StepFailed("Ctrl+Shift+M sent the half-typed line")
    # Enter is what sends it.
    keys("Return")
    wait_for("Enter to send the line", lambda: chats() == chats_before + 1)
    log("Ctrl+Shift+M in the chat box sent nothing; Enter sent the line")


def send_a_message(frame, ports, token):
    focus_window("Sonvela")
    keys("ctrl+2")
    e2e_support.open_row(frame, "Mina Castellanos", "Mina's conversation")
    box = wait_for("the message box", lambda: find(frame, role="text", name="Write a message"))
    set_text(box, MESSAGE)
    press(wait_for("the message's Send button", lambda: find(frame, role="push button", name="Send")))
    wait_for("the message at the service", lambda: messages_to_mina(ports, token) or None)
    log("the message to Mina was sent")
    keys("Escape")


def open_lupes_page(app, frame):
    """Lupe's page, from her voxlet's row menu on Home."""
    focus_window("Sonvela")
    keys("ctrl+1")
    cell = wait_for("Lupe's voxlet on Home", lambda: find(frame, role="table cell", contains="Sofrito, slowly"))
    give_focus(cell, "Lupe's voxlet")
    keys("shift+F10")
    item = wait_for("View profile in the row menu",
                    lambda: next((i for i in menu_items(app) if (i.name or "").startswith("View profile")), None))
    press(item)
    wait_for("Lupe's page", lambda: find(frame, role="label", contains="Guadalupe Ferreira"))


def follow_lupe(app, frame, ports, token):
    open_lupes_page(app, frame)
    # She asks no approval: a follow is one at once.
    press(wait_for("the Follow button of Lupe's page", lambda: find(frame, role="push button", name="Follow")))
    wait_for("the follow at the service", lambda: follows_lupe(ports, token) or None)
    wait_for("the Unfollow button", lambda: find(frame, role="push button", name="Unfollow"))
    log("Lupe is followed")
    keys("Escape")


def first_run(app, ports, service_log, workdir, artifacts):
    sign_in(app)
    frame = main_window_on_home(app)
    token = member_token(ports)
    feed_row_menu_and_volume(app, frame, artifacts)
    people_list_menu_and_search(app, frame)
    home = publish_a_recording(app, ports, artifacts)
    play_back_the_recording(app, ports, home, os.path.join(workdir, "output.raw"))
    post_an_audio_comment(app, ports, home, token)
    mute_from_the_chat_box(app, frame, service_log, artifacts)
    send_a_message(frame, ports, token)
    follow_lupe(app, frame, ports, token)


def second_run(app, ports, kept_keyring, artifacts):
    """What the first run made is there, and with a keyring the program signed in by itself."""
    if kept_keyring:
        frame = main_window_on_home(app)
        bar = wait_for("the status line", lambda: find(frame, role="status bar", name="Status"))
        wait_for("the program to sign in by itself",
                 lambda: "Signed in as " + e2e_support.EMAIL in (bar.description or ""), seconds=60)
        if find(app, role=e2e_support.WINDOW_ROLES, name="Sign in to Sonvela") is not None:
            raise StepFailed("the second run asked to sign in again")
        log("the second run signed in by itself with the kept session")
    else:
        log("no keyring here: the second run signs in again")
        sign_in(app)
        frame = main_window_on_home(app)
    token = member_token(ports)
    focus_window("Sonvela")
    home = list_of(frame, TITLE)
    log("the voxlet the first run published is on Home")
    voxlet = next(v for v in api_get(ports, "/feeds/all?limit=8")["items"] if v["title"] == TITLE)
    comments = api_get(ports, f"/voxlets/{voxlet['public_id']}/comments?limit=20", token)["items"]
    if not [c for c in comments if c.get("content", {}).get("type") == "audio"]:
        raise StepFailed("the first run's audio comment is gone")
    if not messages_to_mina(ports, token):
        raise StepFailed("the first run's message to Mina is gone")
    keys("ctrl+2")
    e2e_support.open_row(frame, "Mina Castellanos", "Mina's conversation")
    wait_for("the first run's message in Mina's conversation",
             lambda: find(frame, role="table cell", contains=MESSAGE))
    log("the first run's message is in Mina's conversation")
    keys("Escape")
    give_focus(home, "the Home feed")
    open_lupes_page(app, frame)
    wait_for("the Unfollow button of Lupe's page: the follow is kept",
             lambda: find(frame, role="push button", name="Unfollow"))
    if not follows_lupe(ports, token):
        raise StepFailed("the first run's follow of Lupe is gone at the service")
    log("the first run's follow of Lupe is kept")
    screenshot(artifacts, "newcomer-second-run.png", "Sonvela")
    keys("Escape")


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 64
    root, build, artifacts = sys.argv[1:4]
    keyring, looked = keyring_tool(sys.argv[4] if len(sys.argv) == 5 else "")
    pyatspi = e2e_support.pyatspi_for_a_run(("xdotool",))
    if pyatspi is None:
        return SKIPPED

    workdir = tempfile.mkdtemp(prefix="sonvela-newcomer.")
    run = None
    output_path = os.path.join(workdir, "run.log")
    try:
        env = e2e_support.private_home(workdir)
        env.update(e2e_support.tone_in_file_out(workdir))
        if application(pyatspi) is not None:
            raise StepFailed("another sonvela is already on the accessibility bus")
        # The keyring is kept between the runs, as a member's own is.
        if keyring:
            keyring = KEPT_KEYRING
            env["SONVELA_KEPT_KEYRING_HOME"] = os.path.join(workdir, "keyring-home")
            os.makedirs(env["SONVELA_KEPT_KEYRING_HOME"], mode=0o700, exist_ok=True)
        output = open(output_path, "w")
        run, ports = e2e_support.start_scripts_run(root, build, workdir, env, output, keyring, looked)
        service_log = wait_for("scripts/run to name the service's log", lambda: next(
            (line.split("its log: ")[1].strip() for line in open(output_path) if "its log: " in line), None))
        app = wait_for("sonvela on the accessibility bus", lambda: application(pyatspi),
                       seconds=e2e_support.START_SECONDS)
        first_run(app, ports, service_log, workdir, artifacts)
        output.flush()
        e2e_support.fail_on_toolkit_criticals(output_path, "scripts/run and sonvela")

        log("the program exits; scripts/run runs again on the same data folder")
        stop_group(run)
        run = None
        wait_for("the first run's program to leave the accessibility bus", lambda: application(pyatspi) is None)
        if not os.path.exists(service_log):
            raise StepFailed(f"the service's log {service_log} is gone after the run")
        # The first run's ports file would be read as this one's.
        os.remove(os.path.join(workdir, "ports.json"))
        output_path = os.path.join(workdir, "second-run.log")
        output = open(output_path, "w")
        run, ports = e2e_support.start_scripts_run(root, build, workdir, env, output, keyring, looked)
        wait_for("scripts/run to say it goes on with what was kept", lambda: any(
            "goes on with what earlier runs kept" in line for line in open(output_path)))
        app = wait_for("sonvela on the accessibility bus", lambda: application(pyatspi),
                       seconds=e2e_support.START_SECONDS)
        second_run(app, ports, bool(keyring), artifacts)
        output.flush()
        e2e_support.fail_on_toolkit_criticals(output_path, "the second scripts/run and sonvela")
        return 0
    except StepFailed as failure:
        logs = [("scripts/run", output_path)]
        if os.path.exists(output_path):
            with open(output_path, errors="replace") as f:
                logs += [("service.log", line.split("its log: ")[1].strip()) for line in f if "its log: " in line]
        e2e_support.report_failure(failure, artifacts, "newcomer-failure.png", pyatspi, logs)
        return 1
    finally:
        if run is not None:
            stop_group(run)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
