"""What the end-to-end runs share: polling, the accessible tree, keys typed through X, the tone the
microphone reads, the local service, the sign-in, the main window and the report of a failure.

The runs use Debian's /usr/bin/python3 with python3-pyatspi, under Xvfb and with-a11y-bus.
"""
import json
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import time
import urllib.request

EMAIL = "river@sonvela.test"
CODE = "246810"
STEP_SECONDS = 30
# How long a starting program may take to come onto the accessibility bus: on two busy processors,
# with a keyring to start beside it, half a minute was seen not to be enough.
START_SECONDS = 90
# The channel of public feed events, which the client subscribes itself at every connect.
PUBLIC_FEED = "feed:public"


class StepFailed(Exception):
    pass


def keyring_tool(given):
    """The with-keyring wrapper in SONVELA_TOOLS when it is set, else in the folder given (the shared
    tools beside the checkout): (its path, "") when it is there, else ("", where it was looked for)."""
    folder = os.environ.get("SONVELA_TOOLS") or given
    if not folder:
        return "", "nowhere (no tools folder given and SONVELA_TOOLS unset)"
    tool = os.path.join(folder, "with-keyring")
    return (tool, "") if os.access(tool, os.X_OK) else ("", tool)


def private_home(workdir, output=""):
    """The environment with a home of the client's own under workdir (no stored sign-in, preferences or
    running instance from elsewhere), where its announcements go to `output`, or to the automatic
    choice for the empty name, as a newcomer's do. Where no sound output opens espeak-ng does not start
    and the automatic choice goes on without it."""
    env = dict(os.environ)
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        path = os.path.join(workdir, name.lower())
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    preferences = os.path.join(env["XDG_CONFIG_HOME"], "Sonvela")
    os.makedirs(preferences, exist_ok=True)
    with open(os.path.join(preferences, "Sonvela.conf"), "w") as f:
        if output:
            f.write(f"[Announcements]\nOutput={output}\n")
    return env


def local_service(ports, api_key, anon_key):
    """What points the client at the local service on its ports."""
    return {
        "SONVELA_ENV": "local",
        "SONVELA_API_URL": f"http://127.0.0.1:{ports['api']}",
        "SONVELA_SUPABASE_URL": f"http://127.0.0.1:{ports['auth']}",
        "SONVELA_SUPABASE_ANON_KEY": anon_key,
        "SONVELA_API_KEY": api_key,
        "SONVELA_REALTIME_URL": f"ws://127.0.0.1:{ports['realtime']}/connection/websocket",
        "SONVELA_IMAGES_URL": f"http://127.0.0.1:{ports['api']}/dev/images/",
    }


def speaking_client(workdir, ports, api_key, anon_key, speech_address):
    """The environment of a client of its own home on the local service, whose announcements go to
    the speech-dispatcher at speech_address, whose microphone hears the tone (tone_in_file_out) and
    whose accessible tree is on this session's accessibility bus."""
    env = private_home(workdir, output="speech-dispatcher")
    env.update(local_service(ports, api_key, anon_key))
    env.update(tone_in_file_out(workdir))
    env.update({
        "SPEECHD_ADDRESS": speech_address,
        "GTK_A11Y": "atspi",
        "NO_AT_BRIDGE": "0",
        "AT_SPI_BUS_ADDRESS": a11y_bus_address(),
    })
    return env


def log(text):
    print(f"e2e: {text}", flush=True)


def pyatspi_for_a_run(tools=()):
    """pyatspi when the run has what it needs: an X display, an accessibility bus, the tools named and
    python3-pyatspi; else None, once it has said what is missing (the run is then skipped)."""
    if not os.environ.get("DISPLAY"):
        log("no X display (run under xvfb-run and with-a11y-bus); skipped")
        return None
    if not has_a11y_bus():
        log("no accessibility bus (run under with-a11y-bus); skipped")
        return None
    for tool in tools:
        if shutil.which(tool) is None:
            log(f"{tool} is missing; skipped")
            return None
    try:
        import pyatspi
    except ImportError:
        log("python3-pyatspi is missing; skipped")
        return None
    return pyatspi


# How GTK, GDK, GObject, GLib and ATK print a critical: each one is a fault in how the program builds,
# lays out or takes down its windows, as the GUI tests hold too.
TOOLKIT_CRITICAL = re.compile(r"\b(Gtk|Gdk|GLib-GObject|GLib|Atk)-CRITICAL \*\*")


def fail_on_toolkit_criticals(path, what):
    """Fails the step when the program's output in the file at path holds a toolkit critical."""
    if not os.path.exists(path):
        return
    with open(path, errors="replace") as f:
        found = [line.rstrip() for line in f if TOOLKIT_CRITICAL.search(line)]
    if found:
        raise StepFailed(f"{what} printed {len(found)} toolkit critical(s):\n" + "\n".join(found[:20]))


def wait_for(what, probe, seconds=STEP_SECONDS, interval=0.05):
    """Polls probe until it gives something true, or fails the step at the deadline."""
    deadline = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = probe()
            if value:
                return value
        except Exception as error:  # the tree changes under us while windows come and go
            last_error = error
        time.sleep(interval)
    detail = f" (last error: {last_error})" if last_error else ""
    raise StepFailed(f"timed out waiting for {what}{detail}")


# ----- the accessible tree -----

def walk(node, depth=0, limit=40):
    if node is None or depth > limit:
        return
    yield node
    try:
        count = node.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


def application(pyatspi, name="sonvela"):
    for app in pyatspi.Registry.getDesktop(0):
        try:
            if app is not None and app.name == name:
                return app
        except Exception:
            continue
    return None


def a11y_bus_address():
    reply = subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           capture_output=True, text=True, timeout=10, check=True)
    return reply.stdout.strip()


def ports_when_ready(process, ports_file, what, seconds):
    """The ports a starting service wrote to its file; fails the step when the process ends first."""
    def ready():
        if process.poll() is not None:
            raise StepFailed(f"{what} ended with {process.returncode}")
        if os.path.exists(ports_file):
            with open(ports_file) as f:
                return json.load(f)
        return None
    return wait_for(f"{what} to write its ports", ready, seconds=seconds)


def has_a11y_bus():
    """Whether the session has an accessibility bus; without one pyatspi aborts the process."""
    try:
        return bool(a11y_bus_address())
    except (subprocess.SubprocessError, OSError):
        return False


def find(root, role=None, name=None, contains=None, showing=True):
    """The first node that matches; role may be one role name or a tuple of them."""
    import pyatspi
    roles = (role,) if isinstance(role, str) else role
    for node in walk(root):
        try:
            if roles and node.getRoleName() not in roles:
                continue
            if name is not None and node.name != name:
                continue
            if contains is not None and contains not in (node.name or ""):
                continue
            if showing and not node.getState().contains(pyatspi.STATE_SHOWING):
                continue
            return node
        except Exception:
            continue
    return None


def find_all(root, role):
    out = []
    for node in walk(root):
        try:
            if node.getRoleName() == role:
                out.append(node)
        except Exception:
            continue
    return out


def focused(node):
    import pyatspi
    try:
        return node.getState().contains(pyatspi.STATE_FOCUSED)
    except Exception:
        return False


def children(node):
    try:
        return [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return []


def give_focus(node, what):
    """Gives the node the focus and waits until it holds it, which a busy machine hands over late."""
    node.queryComponent().grabFocus()
    wait_for(f"{what} to take the focus", lambda: focused(node) or any(focused(c) for c in children(node)))


def open_row(frame, contains, what):
    """Opens the list row that reads with `contains` by Enter, once the focus is on it: Enter sent
    before the focus arrived would open the row focused before it, or nothing."""
    cell = wait_for(what, lambda: find(frame, role="table cell", contains=contains))

    def on_row():
        if focused(cell):
            return True
        cell.queryComponent().grabFocus()
        return False

    wait_for(f"{what} to take the focus", on_row)
    keys("Return")


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return node.name or ""


def showing(node):
    import pyatspi
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def field(root, caption):
    """The text field captioned `caption`: by its accessible name, else the first field after the caption."""
    named = find(root, role="text", name=caption)
    if named is not None:
        return named
    seen = False
    for node in walk(root):
        try:
            role, name = node.getRoleName(), node.name
        except Exception:
            continue
        if role == "label" and name == caption:
            seen = True
        elif seen and role == "text" and showing(node):
            return node
    return None


def set_text(node, value):
    node.queryEditableText().setTextContents(value)


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("click", "press", "activate"):
            action.doAction(i)
            return
    action.doAction(0)


def dump(root):
    lines = []
    for node in walk(root):
        try:
            lines.append(f"[{node.getRoleName()}] {node.name!r}")
        except Exception:
            continue
    return "\n".join(lines)


# ----- keys typed through X -----

def keys(*names):
    """Types keys through the X server, to whichever window has the keyboard focus."""
    subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True, timeout=30)


def focus_window(title):
    """Gives the window with that title the X server's keyboard focus, as a window manager would."""
    def window():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                               capture_output=True, text=True, timeout=10)
        return found.stdout.split()[:1] or None
    ids = wait_for(f"the window {title!r} on the X server", window)
    subprocess.run(["xdotool", "windowfocus", "--sync", ids[0]], check=True, timeout=30)


# ----- the sound -----

# What the microphone takes in: a steady tone, far above the stand-in tones of the seeded voxlets
# (220 to 660 Hz), as 48 kHz float samples. Opened with two channels the recorder reads it as a tone
# of twice the pitch.
TONE_HZ = 1000
RATE = 48000


def write_tone(path, seconds=120):
    step = 2 * math.pi * TONE_HZ / RATE
    one_second = struct.pack(f"<{RATE}f", *(0.3 * math.sin(step * i) for i in range(RATE)))
    with open(path, "wb") as f:
        for _ in range(seconds):
            f.write(one_second)


def tone_in_file_out(workdir):
    """SDL's disk driver, in real time: the microphone reads the tone (written here to
    workdir/tone.raw), the output goes to workdir/output.raw. Returns the environment that says so."""
    tone = os.path.join(workdir, "tone.raw")
    write_tone(tone)
    return {
        "SONVELA_AUDIO_BACKEND": "sdl",
        "SDL_AUDIODRIVER": "disk",
        "SDL_DISKAUDIOFILE": os.path.join(workdir, "output.raw"),
        "SDL_DISKAUDIOFILEIN": tone,
    }


# ----- the service -----

def start_service(fakeservice, seed, workdir, api_key, anon_key, media=True):
    """Starts the local service with those keys, its output in workdir/service.log; returns it and
    its ports."""
    ports_file = os.path.join(workdir, "ports.json")
    service_log = open(os.path.join(workdir, "service.log"), "w")
    # --exit-with: the service ends with this test, even one that is killed outright.
    service = subprocess.Popen([fakeservice, "--seed", seed, "--ports-file", ports_file,
                                "--api-key", api_key, "--anon-key", anon_key, "--exit-with", str(os.getpid())]
                               + ([] if media else ["--no-media"]),
                               stdout=service_log, stderr=subprocess.STDOUT)
    try:
        return service, ports_when_ready(service, ports_file, "the local service", 15)
    except StepFailed:
        service.kill()
        raise


def post(port, path, body):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"}, method="POST")
    with urllib.request.urlopen(request, timeout=10) as reply:
        return json.load(reply)


def realtime_stats(port):
    """What the local realtime server reports: connections, pings, the channels held."""
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/dev/realtime/stats", timeout=10) as reply:
        return json.load(reply)["data"]


def wait_for_channel(port, channel=None):
    """Waits until the client holds the channel at the local realtime server (the member's own channel
    when none is named) and returns its name. The server counts a subscription before it confirms it,
    so an event published after this reaches the client: a step that makes the service publish waits
    here first, and nothing is published into the gap before the subscription."""
    name = channel or realtime_stats(port)["member_channel"]
    wait_for(f"the client's subscription to {name}",
             lambda: realtime_stats(port)["channels"].get(name, 0) >= 1)
    log(f"the client holds {name} at the realtime server")
    return name


# GTK gives a dialog without a parent window the frame role.
WINDOW_ROLES = ("dialog", "frame")


def sign_in(app):
    import pyatspi
    dialog = wait_for("the sign-in dialog", lambda: find(app, role=WINDOW_ROLES, name="Sign in to Sonvela"))
    log("the sign-in dialog is open")
    fields = wait_for("the dialog's text fields", lambda: [f for f in find_all(dialog, "text")] or None)
    if len(fields) < 3:
        raise StepFailed("the sign-in dialog has fewer than three text fields:\n" + dump(dialog))
    email, code, status = fields[0], fields[1], fields[2]

    set_text(email, EMAIL)
    press(wait_for("the send button", lambda: find(dialog, role="push button", name="Send sign-in link")))
    wait_for("the link-sent status", lambda: "Link sent to " + EMAIL in text_of(status))
    log("the service took the address")

    # The code goes in the way a keyboard user gives it: typed into the focused field, then Enter.
    code.queryComponent().grabFocus()
    wait_for("the code field to take the focus", lambda: code.getState().contains(pyatspi.STATE_FOCUSED))
    subprocess.run(["xdotool", "type", "--delay", "20", CODE], check=True, timeout=30)
    wait_for("the typed code", lambda: text_of(code) == CODE)
    subprocess.run(["xdotool", "key", "Return"], check=True, timeout=30)
    wait_for("the sign-in dialog to close",
             lambda: find(app, role=WINDOW_ROLES, name="Sign in to Sonvela") is None)
    log("the seeded code signed in")


def main_window_on_home(app):
    import pyatspi

    def home_selected():
        tab = find(app, role="page tab", name="Home")
        return tab if tab is not None and tab.getState().contains(pyatspi.STATE_SELECTED) else None

    frame = wait_for("the main window", lambda: find(app, role="frame", name="Sonvela"))
    wait_for("the Home tab, selected", home_selected)
    log(f"the main window {frame.name!r} is open on Home")
    return frame


def open_the_composer_and_record(app):
    """Opens the composer from the main window, records three seconds in it and waits until the
    upload is ready to publish; returns the composer."""
    focus_window("Sonvela")
    keys("ctrl+n")
    composer = wait_for("the composer", lambda: find(app, role="dialog", name="New voxlet"))
    focus_window("New voxlet")
    press(wait_for("the Record button", lambda: find(composer, role="push button", name="Record")))
    elapsed = wait_for("the recording time", lambda: field(composer, "Recording time"))
    wait_for("three seconds of recording", lambda: text_of(elapsed) >= "0:03", seconds=20)
    press(wait_for("the Stop button", lambda: find(composer, role="push button", name="Stop")))
    audio = wait_for("the Audio line", lambda: field(composer, "Audio"))
    wait_for("the upload to be ready", lambda: "Ready to publish" in text_of(audio)
             or "failed" in text_of(audio).lower(), seconds=60)
    if "Ready to publish" not in text_of(audio):
        raise StepFailed(f"the upload did not go through: {text_of(audio)!r}")
    return composer


def stop_group(process):
    """Ends the process group this test started for the client, every process of it: the wrapper
    that started the client (with-keyring) may end before the client has, and a client still on
    the accessibility bus would stand in the next test's way."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    deadline = time.monotonic() + 10
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    while group_alive(process.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    if group_alive(process.pid):
        os.killpg(process.pid, signal.SIGKILL)
        while group_alive(process.pid) and time.monotonic() < deadline + 5:
            time.sleep(0.05)
    process.wait()


class Process:
    """One process as /proc shows it."""

    def __init__(self, pid, state, parent, group, name):
        self.pid, self.state, self.parent, self.group, self.name = pid, state, parent, group, name

    def environment(self):
        try:
            with open(f"/proc/{self.pid}/environ", "rb") as f:
                return dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
        except OSError:
            return {}


def processes():
    """Every process of the machine now, zombies included (state "Z")."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm") as f:
                name = f.read().strip()
            yield Process(int(entry), fields[0], int(fields[1]), int(fields[2]), name)
        except (OSError, IndexError, ValueError):
            continue


def group_alive(group):
    """Whether a process of the group still runs (zombies, already gone, don't count)."""
    return any(p.group == group and p.state != "Z" for p in processes())


def started_program(client, name="sonvela"):
    """The program itself: the process called `name` that the started command (perhaps a wrapper such
    as with-keyring) runs, or None."""
    found = list(processes())
    parents = {p.pid: p.parent for p in found}
    for p in found:
        if p.name != name:
            continue
        ancestor = p.pid
        while ancestor in parents and ancestor != client.pid:
            ancestor = parents[ancestor]
        if ancestor == client.pid:
            return p
    return None


def program_log(client):
    """Where the program keeps its own log: with-keyring gives it a home of its own."""
    found = started_program(client)
    if found is None:
        return None
    env = found.environment()
    data = env.get(b"XDG_DATA_HOME") or os.path.join(env.get(b"HOME", b"").decode(), ".local", "share").encode()
    return os.path.join(data.decode(), "Sonvela", "logs", "sonvela.log")


def start_program(pyatspi, command, env, output):
    """Starts the program (through its wrapper, if any) in a process group of its own, so that it and
    the session around it end together, once no other sonvela is on the accessibility bus; returns the
    process and the program's application on the bus. A program that never comes is ended."""
    if application(pyatspi) is not None:
        raise StepFailed("another sonvela is already on the accessibility bus")
    # A process group, not a session: the kernel shares a busy machine's processors between
    # sessions first, and a program alone in one waited seconds for a processor beside busy loops.
    process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.STDOUT, process_group=0)
    try:
        return process, wait_for("sonvela on the accessibility bus", lambda: application(pyatspi),
                                 seconds=START_SECONDS)
    except StepFailed:
        stop_group(process)
        raise


def start_scripts_run(root, build, workdir, env, output, keyring, looked):
    """Starts ROOT/scripts/run, which starts the local service and the program, exactly as a
    newcomer's run but on free ports and with the programs of BUILD as they are, in a process group
    of its own; with the keyring wrapper, if any, around the program. Returns it and the ports it
    gave the service."""
    ports_file = os.path.join(workdir, "ports.json")
    env = dict(env)
    env.update({
        "SONVELA_RUN_NO_BUILD": "1",
        "SONVELA_BUILD_DIR": build,
        "SONVELA_RUN_PORTS": "0 0 0",
        "SONVELA_RUN_PORTS_FILE": ports_file,
        "SONVELA_RUN_OWNER_PID": str(os.getpid()),
        "GTK_A11Y": "atspi",
        "NO_AT_BRIDGE": "0",
    })
    if keyring:
        env["AT_SPI_BUS_ADDRESS"] = a11y_bus_address()
        env["SONVELA_RUN_WRAPPER"] = keyring
    else:
        log(f"no with-keyring at {looked}: a keyring prompt may take the keyboard focus")
    run = subprocess.Popen([os.path.join(root, "scripts", "run")], env=env, stdout=output,
                           stderr=subprocess.STDOUT, process_group=0)
    try:
        return run, ports_when_ready(run, ports_file, "scripts/run", 30)
    except StepFailed:
        stop_group(run)
        raise


def stop_service(service):
    """Ends the local service this test started, if it still runs."""
    if service is None or service.poll() is not None:
        return
    service.terminate()
    try:
        service.wait(timeout=10)
    except subprocess.TimeoutExpired:
        service.kill()
        service.wait()


def screenshot(artifacts, name, window_title=None):
    """Saves the window with that title (the whole screen when there is none) as ARTIFACTS/name."""
    if shutil.which("import") is None:
        log("imagemagick's import is missing; no screenshot")
        return
    os.makedirs(artifacts, exist_ok=True)
    target = os.path.join(artifacts, name)
    window = "root"
    if window_title and shutil.which("xdotool"):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{window_title}$"],
                               capture_output=True, text=True, timeout=10)
        ids = found.stdout.split()
        if ids:
            window = ids[0]
    subprocess.run(["import", "-window", window, target], check=True, timeout=30)
    log(f"screenshot in {target}")


def report_failure(failure, artifacts, picture, pyatspi, logs=()):
    """Says why the run failed: a picture of the screen in ARTIFACTS/picture, the program's accessible
    tree (unless pyatspi is None) and the end of each log, given as (name, path), that exists."""
    log(f"FAILED: {failure}")
    try:
        screenshot(artifacts, picture)
    except Exception as error:
        log(f"no screenshot of the failure: {error}")
    found = application(pyatspi) if pyatspi is not None else None
    if found is not None:
        log("accessible tree at the failure:\n" + dump(found))
    for name, path in logs:
        if os.path.exists(path):
            with open(path, errors="replace") as f:
                log(f"--- {name} ---\n" + f.read()[-6000:])
