"""Hangout steps of the end-to-end run, read through the accessible tree.

Joined from the Hangouts tab, the Book club's People list names the seeded speaker and what reaches
the output device is not silent: SDL's disk driver writes the output to a file (SDL_AUDIODRIVER=disk,
SDL_DISKAUDIOFILE), read here as 48 kHz float stereo. Without the LiveKit library the room says in
one line why there is no sound, and chat still works.

The helpers (find, walk, wait_for, press, set_text, text_of, log, dump, StepFailed) come from the caller as one namespace, `h`.
"""
import math
import os
import shutil
import struct
import subprocess

SEEDED_SPEAKER = "Theo Whitfield"
NO_LIBRARY = "Hangouts have no sound in this copy of Sonvela: its LiveKit library isn't installed."
MEMBER = "River Okafor"  # the seeded account, as People names it
NO_MEDIA_SERVER = "This hangout has no sound: the service runs no media server. People and chat work as usual."
CHAT_LINE = "Hello from the end-to-end run"
# The stage's device: 48 kHz, two channels of 32-bit float.
RATE = 48000
FRAME_BYTES = 2 * 4
# A window of 50 ms at -40 dBFS or louder counts as sound.
WINDOW_FRAMES = RATE // 20
LOUD_RMS = 0.01
# What the program's log says of the echo canceller's module, with the library and without it.
ECHO_BY_LIVEKIT = "echo: the LiveKit library's audio processing cancels the echo"
ECHO_BY_WEBRTC = "using the WebRTC audio processing library"


def audio_environment(workdir):
    """SDL's disk driver: the output goes to a file, the microphone reads silence."""
    output = os.path.join(workdir, "output.raw")
    return output, {
        "SONVELA_AUDIO_BACKEND": "sdl",
        "SDL_AUDIODRIVER": "disk",
        "SDL_DISKAUDIOFILE": output,
        "SDL_DISKAUDIOFILEIN": "/dev/zero",
    }


def why_no_media(ports):
    """Why this run can't carry hangout sound, or empty when it can."""
    if not ports.get("media"):
        return ("the local service runs no media server (node or the npm packages of deps/npm are "
                "missing; its log says which)")
    addresses = subprocess.run(["ip", "-o", "address", "show", "up"], capture_output=True, text=True).stdout
    if not any(line.split()[1] != "lo" for line in addresses.splitlines() if len(line.split()) > 1):
        return ("no network interface but loopback is up, and the LiveKit library's WebRTC ignores "
                "loopback when it gathers candidates (bring any other interface up)")
    return ""


def program_without_library(sonvela, workdir):
    """A copy of the program's folder without the LiveKit library, as an install that lacks it."""
    source = os.path.dirname(os.path.abspath(sonvela))
    folder = os.path.join(workdir, "program")
    os.makedirs(folder)
    for name in os.listdir(source):
        if name.startswith("liblivekit"):
            continue
        path = os.path.join(source, name)
        if os.path.isfile(path):
            shutil.copy2(path, os.path.join(folder, name))
    return os.path.join(folder, os.path.basename(sonvela))


def open_hangouts_tab(h, app):
    import pyatspi

    def selected():
        tab = h.find(app, role="page tab", contains="Hangouts", showing=False)
        return tab if tab is not None and tab.getState().contains(pyatspi.STATE_SELECTED) else None

    tab = h.wait_for("the Hangouts tab", lambda: h.find(app, role="page tab", contains="Hangouts", showing=False))
    if not selected():
        tab.parent.querySelection().selectChild(tab.getIndexInParent())
    h.wait_for("the Hangouts tab, selected", selected)
    h.log("the Hangouts tab is shown")


def join_book_club(h, app):
    frame = h.find(app, role="frame", name="Sonvela")

    def row():
        hangouts = h.find(frame, role="table", name="Live hangouts")
        return hangouts is not None and h.find(hangouts, role="table cell", contains="Book club")

    h.press(h.wait_for("the Book club in the list of live hangouts", row))
    h.wait_for("the hangout's room", lambda: h.find(frame, role="push button", name="Leave hangout"))
    h.wait_for("the room's status", lambda: h.find(frame, role="status bar", contains="Connected, "))
    h.log("joined the Book club from the Hangouts tab")
    return frame


def people_name(h, frame, name):
    def row():
        people = h.find(frame, role="table", name="People")
        return people is not None and h.find(people, role="table cell", contains=name)

    h.wait_for(f"{name} in People", row)
    h.log(f"People lists {name}")


def loud_windows(path, start):
    """The loud 50 ms windows of the output file from byte `start` on: their count and the loudest."""
    if not os.path.exists(path):
        return 0, 0.0
    with open(path, "rb") as f:
        f.seek(0, os.SEEK_END)
        size = f.tell()
        # A device opened later starts the file again.
        f.seek(start if size >= start else 0)
        data = f.read()
    count, loudest = 0, 0.0
    window = WINDOW_FRAMES * FRAME_BYTES
    for offset in range(0, len(data) - window + 1, window):
        samples = struct.unpack_from(f"<{WINDOW_FRAMES * 2}f", data, offset)
        rms = math.sqrt(sum(s * s for s in samples if math.isfinite(s)) / len(samples))
        if rms >= LOUD_RMS:
            count += 1
            loudest = max(loudest, rms)
    return count, loudest


def output_not_silent(h, path, start):
    """Sound for 1.5 s in all: a voice, not only the hangout's short join and mute sounds."""
    def voiced():
        count, loudest = loud_windows(path, start)
        return (count, loudest) if count >= 30 else None

    count, loudest = h.wait_for("a voice at the output device", voiced, seconds=30, interval=0.5)
    h.log(f"the output carries sound: {count * 50} ms of it, {20 * math.log10(loudest):.1f} dBFS at the loudest")


def output_size(path):
    return os.path.getsize(path) if os.path.exists(path) else 0


def program_log_says(h, program_log, text):
    """The program's log comes to hold `text` (it is written out every 2 s)."""
    def said():
        if not program_log:
            return False
        try:
            with open(program_log, encoding="utf-8", errors="replace") as f:
                return text in f.read()
        except OSError:
            return False

    h.wait_for(f"the program's log to say {text!r}", said)
    h.log(f"the program's log says {text!r}")


def hear_the_seeded_speaker(h, app, output, program_log):
    """The run with the library: People names the speaker, the output is not silent, and the echo
    canceller is the library's own."""
    open_hangouts_tab(h, app)
    start = output_size(output)
    frame = join_book_club(h, app)
    people_name(h, frame, SEEDED_SPEAKER)
    if h.find(frame, role="status bar", name=NO_LIBRARY) is not None:
        raise h.StepFailed("the room says it has no sound although the library is there")
    output_not_silent(h, output, start)
    program_log_says(h, program_log, ECHO_BY_LIVEKIT)


def message_box(h, frame):
    """The room's "Write a message" box. Found by its name when it has one; this build's box has
    none on GTK (its caption is a label beside it), so else the room's one editable text."""
    import pyatspi
    named = h.find(frame, role="text", name="Write a message")
    if named is not None:
        return named
    room = h.find(frame, role="page tab", name="Room")
    for node in h.walk(room) if room is not None else []:
        try:
            if node.getRoleName() == "text" and node.getState().contains(pyatspi.STATE_EDITABLE):
                return node
        except Exception:
            continue
    return None


def told_why_silent_and_chat(h, app, program_log, why=NO_LIBRARY):
    """A run without sound (no library, or a service without a media server): one line says why,
    People lists the member, and chat still reaches the room. Without the library the echo
    canceller is the WebRTC library's."""
    open_hangouts_tab(h, app)
    frame = join_book_club(h, app)
    h.wait_for("the sentence that says why there is no sound", lambda: h.find(frame, role="status bar", name=why))
    h.log(f"the room says why it has no sound: {why!r}")
    people_name(h, frame, MEMBER)
    box = h.wait_for("the chat's message box", lambda: message_box(h, frame))
    h.set_text(box, CHAT_LINE)
    h.wait_for("the chat line in the box", lambda: CHAT_LINE in h.text_of(box))
    h.press(h.wait_for("the Send button", lambda: h.find(frame, role="push button", name="Send")))

    def in_chat():
        chat = h.find(frame, role="table", name="Chat")
        return chat is not None and h.find(chat, role="table cell", contains=CHAT_LINE)

    h.wait_for("the chat line in the room's chat", in_chat)
    h.log("chat works without hangout sound")
    if why == NO_LIBRARY:
        program_log_says(h, program_log, ECHO_BY_WEBRTC)
