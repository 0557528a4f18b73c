#!/usr/bin/python3
"""End-to-end run of sonvela against the local service, read through the accessible tree.

Steps, each checked through AT-SPI: the program starts and shows the sign-in dialog; the seeded
address and code sign in; the main window opens on Home; a voxlet posted at the service reaches the
Home feed live; an event from the service changes a tab's count. Until a tab that carries a count
is shown, the run checks instead that the event makes the client ask for its counts again (read from
the service's log); the label itself is then checked by the main window's own tests. A picture of the screen is saved to ARTIFACTS/main-window.png once the main window shows.
Then the hangout (hangout_steps.py): joined from the Hangouts tab, the Book club's People list names
the seeded speaker and the output device (SDL's disk driver, a file) carries sound. With
--without-livekit the program runs from a copy of its folder that lacks the LiveKit library: the
room says why it has no sound, and chat still works. With --without-media the program has its
library but the service runs no media server: the join goes through without sound, saying so, with
People and chat.

Usage: sign_in_to_counts.py [--without-livekit | --without-media] SONVELA FAKESERVICE SEED ARTIFACTS [TOOLS]
Needs an X display (Xvfb) and an AT-SPI bus (with-a11y-bus); without a display it exits 77
(skipped). Debian's /usr/bin/python3 with python3-pyatspi. With TOOLS/with-keyring the client runs
in a D-Bus session of its own with an unlocked keyring, so the stored sign-in never waits on a
keyring prompt, and reaches the test's accessibility bus through AT_SPI_BUS_ADDRESS.
"""
import os
import shutil
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hangout_steps  # noqa: E402

SKIPPED = 77
# The service refuses requests without these, so a client that drops a key fails the run.
API_KEY = "e2e-api-key"
ANON_KEY = "e2e-anon-key"


import e2e_support  # noqa: E402
from e2e_support import (StepFailed, log, wait_for, a11y_bus_address, find,  # noqa: E402
                         dump, post, sign_in, main_window_on_home, stop_group, screenshot, keyring_tool)


def client_environment(ports, workdir):
    env = e2e_support.private_home(workdir)
    env.update(e2e_support.local_service(ports, API_KEY, ANON_KEY))
    env.update({
        "GTK_A11Y": "atspi",
        "NO_AT_BRIDGE": "0",
    })
    return env


# ----- the steps -----

def live_voxlet_on_home(app, ports):
    """A voxlet posted at the service reaches the Home feed through its live event."""
    title = "Live from the end-to-end run"
    e2e_support.wait_for_channel(ports["api"], e2e_support.PUBLIC_FEED)
    post(ports["api"], "/dev/voxlets", {"author": "asha", "title": title, "duration_seconds": 42})
    frame = find(app, role="frame", name="Sonvela")
    wait_for("the new voxlet's row on Home", lambda: find(frame, role="table cell", contains=title))
    log("the live event put the new voxlet on Home")


def summary_requests(workdir):
    with open(os.path.join(workdir, "service.log")) as f:
        return f.read().count("api GET /summary ->")


def counts_reread(workdir, ports):
    """Without a tab to show it, a new notification must still make the client re-read its counts.
    Weaker than count_changes: any re-read after the post passes, the one after the first connection too."""
    e2e_support.wait_for_channel(ports["api"])
    before = summary_requests(workdir)
    post(ports["api"], "/dev/notifications", {"actor": "kwame", "voxlet": "vx-chess-puzzle"})
    wait_for("the counts request after the live event", lambda: summary_requests(workdir) > before)
    log("the live event made the client ask for its counts again")


def count_changes(app, ports):
    """Adds an unread item at the service; its live event must raise the count on its tab."""
    targets = [("Notifications", "/dev/notifications", {"actor": "mina", "voxlet": "vx-book-club-7"}, 3),
               ("Messages", "/dev/messages", {"conversation_id": 103, "sender": "jonas.b",
                                              "text": "The fog is back tomorrow."}, 4)]
    for label, path, body, expected in targets:
        tab = find(app, role="page tab", contains=label, showing=False)
        if tab is None:
            continue
        # The seeded counts arrive with the first summary after sign-in; the event goes out only once
        # the member's channel is held, so it cannot fall into the gap before the connection.
        wait_for(f"the seeded count on {label}", lambda: find(app, role="page tab", name=f"{label} ({expected - 1})",
                                                              showing=False))
        e2e_support.wait_for_channel(ports["api"])
        post(ports["api"], path, body)
        wait_for(f"\"{label} ({expected})\"",
                 lambda: find(app, role="page tab", name=f"{label} ({expected})", showing=False))
        log(f"the live event set the tab to \"{label} ({expected})\"")
        return True
    return False


def settle_home(app):
    """Gives the Home feed a moment to fill its list, so the picture shows rows; never fails."""
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        frame = find(app, role="frame", name="Sonvela")
        if frame is not None and find(frame, role="table cell") is not None:
            return
        time.sleep(0.1)


def main():
    args = sys.argv[1:]
    without_livekit = "--without-livekit" in args
    without_media = "--without-media" in args
    args = [a for a in args if a not in ("--without-livekit", "--without-media")]
    if len(args) not in (4, 5):
        print(__doc__, file=sys.stderr)
        return 64
    sonvela, fakeservice, seed, artifacts = args[:4]
    keyring, looked = keyring_tool(args[4] if len(args) == 5 else "")
    pyatspi = e2e_support.pyatspi_for_a_run()
    if pyatspi is None:
        return SKIPPED

    workdir = tempfile.mkdtemp(prefix="sonvela-e2e.")
    service = client = None
    try:
        service, ports = e2e_support.start_service(fakeservice, seed, workdir, API_KEY, ANON_KEY,
                                                   media=not without_media)
        client_log = open(os.path.join(workdir, "client.log"), "w")
        env = client_environment(ports, workdir)
        output, audio = hangout_steps.audio_environment(workdir)
        env.update(audio)
        if without_livekit:
            sonvela = hangout_steps.program_without_library(sonvela, workdir)
        no_media = "" if without_livekit or without_media else hangout_steps.why_no_media(ports)
        if without_media and not os.path.exists(os.path.join(os.path.dirname(sonvela), "liblivekit_ffi.so")):
            log("the program has no LiveKit library beside it (scripts/setup); skipped")
            return SKIPPED
        command = [sonvela]
        if keyring:
            env["AT_SPI_BUS_ADDRESS"] = a11y_bus_address()
            command = [keyring, sonvela]
        else:
            log(f"no with-keyring at {looked}: the client shares the test's D-Bus session")
        client, app = e2e_support.start_program(pyatspi, command, env, client_log)
        log("sonvela started")
        sign_in(app)
        main_window_on_home(app)
        live_voxlet_on_home(app, ports)
        counted = count_changes(app, ports)
        settle_home(app)
        screenshot(artifacts, "main-window.png", "Sonvela")
        if not counted:
            counts_reread(workdir, ports)
            log("no tab that carries a count (Notifications, Messages) is shown yet; the event's effect "
                "on the counts was checked through their re-read")
        client_output = os.path.join(workdir, "client.log")
        if no_media:
            e2e_support.fail_on_toolkit_criticals(client_output, "sonvela")
            log(f"the hangout's sound can't be checked here: {no_media}; skipped")
            return SKIPPED
        helpers = e2e_support
        program_log = e2e_support.program_log(client)
        try:
            if without_livekit:
                hangout_steps.told_why_silent_and_chat(helpers, app, program_log)
            elif without_media:
                hangout_steps.told_why_silent_and_chat(helpers, app, program_log, hangout_steps.NO_MEDIA_SERVER)
            else:
                hangout_steps.hear_the_seeded_speaker(helpers, app, output, program_log)
        except StepFailed as failure:
            raise StepFailed(f"{failure}\nthe program's tree:\n{dump(app)}")
        picture = ("hangout-without-livekit.png" if without_livekit else
                   "hangout-without-media.png" if without_media else "hangout.png")
        screenshot(artifacts, picture, "Sonvela")
        e2e_support.fail_on_toolkit_criticals(client_output, "sonvela")
        return 0
    except StepFailed as failure:
        names = ("service.log", "client.log", "xdg_data_home/Sonvela/logs/sonvela.log")
        logs = [(name, os.path.join(workdir, name)) for name in names]
        kept = e2e_support.program_log(client) if client is not None else None
        if kept:
            logs.append(("the program's log", kept))
        e2e_support.report_failure(failure, artifacts, "e2e-failure.png", pyatspi if client is not None else None,
                                   logs)
        return 1
    finally:
        if client is not None:
            stop_group(client)
        e2e_support.stop_service(service)
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
