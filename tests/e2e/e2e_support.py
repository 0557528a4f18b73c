"""What the end-to-end runs share: polling, the accessible tree, keys typed through X, the sign-in
and the main window.

The runs use Debian's /usr/bin/python3 with python3-pyatspi, under Xvfb and with-a11y-bus.
"""
import json
import os
import re
import shutil
import signal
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


def log(text):
    print(f"e2e: {text}", flush=True)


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


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except Exception:
        return node.name or ""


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


# ----- the service -----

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


def start_program(pyatspi, command, env, output):
    """Starts the program (through its wrapper, if any) in a process group of its own, so that it and
    the session around it end together, once no other sonvela is on the accessibility bus; returns the
    process and the program's application on the bus. A program that never comes is ended."""
    if application(pyatspi) is not None:
        raise StepFailed("another sonvela is already on the accessibility bus")
    process = subprocess.Popen(command, env=env, stdout=output, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        return process, wait_for("sonvela on the accessibility bus", lambda: application(pyatspi),
                                 seconds=START_SECONDS)
    except StepFailed:
        stop_group(process)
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


