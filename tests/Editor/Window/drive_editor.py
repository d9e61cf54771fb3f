#!/usr/bin/python3
"""Drives the real editor the way a person does, through the accessibility tree.

Starts a private X server (with openbox when installed and the screens are not compared), a private session bus with
the accessibility bus, makes a demo project with `vorlen make-sample`, opens it with `vorlen <bundle>.vorlen`, plays
and pauses, steps to a fixed frame, splits there from the Timeline menu and undoes the split from the Edit menu,
lets the project change on disk as an agent would and undoes that, sets an In point with its key and undoes it with
Ctrl+Z, checking project.json after each step; opens the export sheet, cancels it and closes the
window. A one-second copy of the saved project is then exported with `vorlen export` and the movie checked with
ffprobe. Then opens a copy whose screen movie is missing (the window opens and names the file) and a corrupt bundle
(the alert names the file and the program exits with 1).

It also compares the screen in the editor's main states with the references in screens/ (see screen_compare.py;
VORLEN_CHECK_SCREENS=0 leaves them out, VORLEN_UPDATE_SCREENS=1 writes them again): just opened, paused on the fixed
frame, the aspect popover with its custom size, the look presets menu and the full-screen preview. Text is drawn
with fonts of the test's own choosing at a fixed DPI and scale, so the screens look the same on every machine where
scripts/setup ran.

Usage: drive_editor.py <vorlen> <work folder>. Exit status 77 when a tool it needs is missing.
"""

import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import threading
import time

# The helper module beside this script is imported from the source tree, which stays free of byte code.
sys.dont_write_bytecode = True
import screen_compare  # noqa: E402
from crash_watch import CrashWatch  # noqa: E402

SKIP = 77
SCREEN_SIZE = (1920, 1080)
REFERENCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "screens")
# Where the still screens are taken: a whole number of frames of the demo's 30 fps, inside its first zoom.
STILL_FRAMES = 60
STILL_SECONDS = 2.0
# The fonts the screens are drawn with: Inter and the DejaVu faces of fonts-dejavu-core, nothing else.
PINNED_FONT_FILES = (["/usr/share/fonts/truetype/dejavu/" + name for name in (
    "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSerif.ttf",
    "DejaVuSerif-Bold.ttf")], "/usr/share/fonts/opentype/inter")


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    raise SystemExit(1)


def skip(message):
    print("SKIP: " + message, file=sys.stderr)
    raise SystemExit(SKIP)


def prepare(work, tools):
    """Skips (status 77) when a tool or the accessibility bus is missing; leaves `work` an empty folder."""
    for tool in tools:
        if shutil.which(tool) is None:
            skip(tool + " is not installed (scripts/setup installs it)")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip("at-spi-bus-launcher is not installed (scripts/setup installs at-spi2-core)")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)


def https_server(handler, key, certificate):
    """A threaded HTTPS server on a free loopback port answering with `handler`, serving from a thread of its own,
    with a key and a certificate for 127.0.0.1 and localhost made anew by openssl at the paths given."""
    made = subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                           "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                           "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", key, "-out", certificate],
                          capture_output=True, timeout=60)
    if made.returncode != 0:
        fail("openssl could not make a certificate: " + made.stderr.decode(errors="replace"))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def wait_for(what, condition, timeout=60.0, interval=0.1, seen=None):
    """The condition's first true value; fails after the timeout, saying what `seen()` shows then. A question the
    program was too busy to answer in time is asked again: the condition is not true yet."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        asked = time.monotonic()
        try:
            value = condition()
        except Exception as error:
            if "Did not receive a reply" not in str(error):
                raise
            value = None
        if value:
            return value
        # Reading the tree keeps the program and its bus busy: rest as long as the read took.
        time.sleep(max(interval, time.monotonic() - asked))
    fail("timed out waiting for " + what + ("" if seen is None else " (last seen: %s)" % seen()))


class Session:
    """Xvfb, a session bus and the accessibility bus; everything stopped on exit. With the accessibility bus a
    screen reader walks the whole tree beside the test, and the end fails the test when a program crashed."""

    def __init__(self, work):
        self.processes = []
        self.work = work
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"):
            env.pop(name, None)
        for name, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                             ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(work, folder)
            os.makedirs(path, exist_ok=True)
            env[name] = path
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        env["VORLEN_PROJECTS_FOLDER"] = os.path.join(work, "projects")
        self.fonts_pinned = pin_fonts(work, env)
        # One device pixel per pixel whatever the machine says.
        env["QT_SCALE_FACTOR"] = "1"
        env["QT_ENABLE_HIGHDPI_SCALING"] = "0"
        env["QT_FONT_DPI"] = "96"
        env.pop("QT_QPA_PLATFORMTHEME", None)
        env.pop("QT_STYLE_OVERRIDE", None)
        self.crash_watch = CrashWatch(work, env)
        self.env = env

    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, env=self.env, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def start_display(self, width, height, stderr=subprocess.DEVNULL):
        # A server that ended as this one started on its number may take the new one's socket with it: a display
        # that answers nobody is left for another. Without -noreset the server starts itself over when its last
        # client leaves, the check below, and refuses whoever connects meanwhile (a window manager, often). Without
        # autorepeat (-r): a key held past its delay while xdotool waits for a busy core typed itself again ("add
        # zooom at").
        for _ in range(3):
            read_end, write_end = os.pipe()
            server = self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                                 "-dpi", "96", "-nolisten", "tcp", "-noreset", "-r"], pass_fds=(write_end,),
                                stderr=stderr)
            os.close(write_end)
            number = b""
            while not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    fail("Xvfb did not report its display")
                number += chunk
            os.close(read_end)
            self.display = ":" + number.decode().strip()
            self.env["DISPLAY"] = self.display
            if shutil.which("xdotool") is None or subprocess.run(
                    ["xdotool", "getdisplaygeometry"], env=self.env, capture_output=True, timeout=60).returncode == 0:
                return
            server.kill()
            server.wait()
        fail("no Xvfb display answered")

    def start_buses(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                         text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)

        # A client that asks for the accessibility bus before this launcher holds its name has the session bus start
        # a second launcher, and may end up on another bus than the program: a tree walker started then read an
        # empty desktop for a whole test. The name is awaited, asking without starting anything.
        def accessibility_bus():
            asked = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                                    "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                                    "org.a11y.Bus"], env=self.env, capture_output=True, text=True, timeout=30)
            return asked.returncode == 0 and "true" in asked.stdout
        wait_for("the accessibility bus", accessibility_bus)

    def start_accessibility(self):
        """The buses, the program's accessibility switched on and the AT-SPI bindings; skips without them."""
        self.start_buses()
        self.env["QT_QPA_PLATFORM"] = "xcb"
        self.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # The sanitizers' leak report at exit would change the exit status the driver checks.
        self.env["ASAN_OPTIONS"] += ":detect_leaks=0"
        # The bindings find the buses through the environment, so they are loaded only now.
        os.environ.update({name: self.env[name] for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
        except (ImportError, ValueError):
            skip("the AT-SPI bindings are missing (scripts/setup installs python3-gi and gir1.2-atspi-2.0)")
        # The bindings give up on an answer after 0.8 s, which a program sharing two cores with three other test
        # programs misses now and then while it builds a window; a question the tests ask outside a wait then
        # failed the test.
        Atspi.set_timeout(5000, 15000)
        self.crash_watch.start_walker(self)
        return Atspi

    def stop(self):
        """Stops everything; fails when a program crashed or the tree walker gave up."""
        walker = self.crash_watch.walker
        walker_ended = walker is not None and walker.poll() is not None
        running = [process for process in self.processes if process.poll() is None]
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        print(self.crash_watch.summary(), file=sys.stderr)
        crashes = self.crash_watch.crashes(self.processes, running)
        if walker_ended:
            crashes.append("the tree walker stopped (status %d), see %s" % (
                walker.returncode, os.path.join(self.crash_watch.folder, "walker.log")))
        if crashes:
            fail("a program crashed:\n  " + "\n  ".join(crashes))


def pin_fonts(work, env):
    """Points fontconfig at only the pinned fonts, with fixed rendering settings; false when they are missing."""
    dejavu, inter = PINNED_FONT_FILES
    if not all(os.path.exists(path) for path in dejavu) or not os.path.isdir(inter) or not os.listdir(inter):
        print("the pinned fonts are missing (scripts/setup installs fonts-inter and fonts-dejavu-core): "
              "the screens are not compared", file=sys.stderr)
        return False
    folder = os.path.join(work, "fonts")
    os.makedirs(folder, exist_ok=True)
    for path in dejavu + [os.path.join(inter, name) for name in sorted(os.listdir(inter))]:
        os.symlink(path, os.path.join(folder, os.path.basename(path)))
    config = os.path.join(work, "fonts.conf")
    with open(config, "w", encoding="utf-8") as file:
        file.write("""<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>%s</dir>
  <cachedir>%s</cachedir>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <edit name="antialias" mode="assign"><bool>true</bool></edit>
    <edit name="hinting" mode="assign"><bool>true</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintslight</const></edit>
    <edit name="rgba" mode="assign"><const>none</const></edit>
    <edit name="lcdfilter" mode="assign"><const>lcdnone</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
""" % (folder, os.path.join(work, "fontcache")))
    env["FONTCONFIG_FILE"] = config
    return True


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.get_child_count()
    except Exception:
        return
    for index in range(count):
        try:
            child = node.get_child_at_index(index)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def name_of(node):
    try:
        return node.get_name() or ""
    except Exception:
        return ""


def find(root, predicate):
    for node in walk(root):
        try:
            if predicate(node):
                return node
        except Exception:
            continue
    return None


def press(node, what):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        fail(what + " offers no action")
    try:
        action.do_action(0)
    except Exception as error:
        # A busy program may answer after the bus gives up waiting; the caller waits for the action's effect.
        if "Did not receive a reply" not in str(error):
            raise


def application(Atspi, pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def menu_item(app, Atspi, title):
    return find(app, lambda node: node.get_role() == Atspi.Role.MENU_ITEM and
                name_of(node).split("\t")[0] == title)


# The transport's nodes by application. A walk of the whole tree takes seconds on a loaded machine, longer than the
# demo plays, so a poll that walked it each time could miss the whole of a playback.
_transport_nodes = {}


def _transport_nodes_of(app, Atspi):
    def still_there(nodes):
        current, play = nodes
        try:
            return name_of(current) == "Current time" and name_of(play) in ("Play", "Pause")
        except Exception:
            return False
    nodes = _transport_nodes.get(id(app))
    if nodes is not None and still_there(nodes):
        return nodes
    current = find(app, lambda node: node.get_role() == Atspi.Role.LABEL and name_of(node) == "Current time")
    play = find(app, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and name_of(node) in ("Play", "Pause"))
    if current is None or play is None:
        return None
    _transport_nodes[id(app)] = (current, play)
    return current, play


def transport(app, Atspi):
    """The preview's transport bar: (playing, seconds) or None."""
    nodes = _transport_nodes_of(app, Atspi)
    if nodes is None:
        return None
    current, play = nodes
    try:
        text = current.get_description() or ""
    except Exception:
        return None
    if ":" not in text:
        return None
    minutes, seconds = text.strip().split(":")
    return name_of(play) == "Pause", int(minutes) * 60 + float(seconds)


def wait_exit(process, what):
    try:
        return process.wait(60)
    except subprocess.TimeoutExpired:
        fail("the editor did not exit " + what)


def quit_from_toolbar(session, Atspi, app, process, what):
    """Without a tray the application keeps its recording toolbar once the last editor closes; the toolbar's Projects
    menu ends with Quit Vorlen, chosen from the menu's end with the keys as a person would. Returns the exit
    status."""
    projects = wait_for("the recording toolbar's Projects button " + what,
                        lambda: find(app, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and
                                     name_of(node) == "Projects" and showing(node, Atspi)), timeout=60)
    click(session, Atspi, projects)
    time.sleep(1.0)
    key(session, "Up")
    key(session, "Return")
    return wait_exit(process, "after Quit Vorlen in the toolbar's Projects menu, " + what)


def project_member(bundle, key):
    with open(os.path.join(bundle, "project.json"), encoding="utf-8") as file:
        return json.load(file).get(key)


def project_name(bundle):
    return project_member(bundle, "name")


def showing(node, Atspi):
    try:
        return node.get_state_set().contains(Atspi.StateType.SHOWING)
    except Exception:
        return False


class Shown:
    """Popups (menus, popovers) are not children of the application in the tree: they are seen as they show."""

    def __init__(self, Atspi, kind="object:state-changed:showing"):
        from gi.repository import GLib
        self.Atspi = Atspi
        self.context = GLib.MainContext.default()
        self.sources = []
        self.listener = Atspi.EventListener.new(self.event)
        self.listener.register(kind)

    def event(self, event):
        if event.detail1:
            self.sources.append(event.source)

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def forget(self):
        """Only what shows after this call is looked at: every node asked about costs a call on the bus."""
        self.pump()
        self.sources.clear()

    def find(self, predicate):
        """The last node shown since forget() that matches and still shows, or None."""
        self.pump()
        for source in reversed(self.sources):
            try:
                if predicate(source) and showing(source, self.Atspi):
                    return source
            except Exception:
                continue
        return None


class Heard(Shown):
    """The sources' names of the events of `kind` a screen reader hears, e.g. "object:state-changed:checked"."""

    def __init__(self, Atspi, kind):
        super().__init__(Atspi, kind)
        self.names = []

    def event(self, event):
        try:
            self.names.append(event.source.get_name())
        except Exception:
            pass

    def has(self, name):
        self.pump()
        return name in self.names


def key(session, *keys):
    subprocess.run(["xdotool", "key"] + list(keys), env=session.env, check=True, timeout=60)


def keys_until(what, condition, press, tries=3):
    """`press()` gives the window its keys, until `condition()`: keys that reach a busy window while the keyboard is
    still on its way to it are lost, so keys with no effect after 20 seconds are given again. Fails after `tries`."""
    for _ in range(tries - 1):
        press()
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.1)
    press()
    wait_for(what, condition)


def focus_window(session, Atspi, frame, title):
    """Gives the window the keyboard as a person's click would; with no window manager nobody else does."""
    def focused():
        if frame.get_state_set().contains(Atspi.StateType.ACTIVE):
            return True
        found = subprocess.run(["xdotool", "search", "--name", "^" + title + "$"], env=session.env,
                               capture_output=True, text=True, timeout=60)
        for window in found.stdout.split():
            subprocess.run(["xdotool", "windowfocus", "--sync", window], env=session.env, capture_output=True,
                           timeout=60)
            if frame.get_state_set().contains(Atspi.StateType.ACTIVE):
                return True
        return False
    wait_for("the window %s to take the keyboard" % title, focused)


def park_pointer(session):
    """The pointer rests in the screen's corner, outside every window, so nothing shows a hover."""
    subprocess.run(["xdotool", "mousemove", str(SCREEN_SIZE[0] - 1), str(SCREEN_SIZE[1] - 1)], env=session.env,
                   check=True, timeout=60)


def shoot(session, path):
    """The whole screen as a PNG at `path`, for a person to look at."""
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "%dx%d" % SCREEN_SIZE,
                    "-i", session.display, "-frames:v", "1", path], env=session.env, check=True, timeout=60)


def type_path(session, Atspi, app, title, path, dialog=None):
    """Types a full path into the file dialog titled `title` (or `dialog`) and confirms it, as a person does.

    Keys that reach the dialog before it has the keyboard are lost on a busy machine: the path is typed again until
    the dialog's field holds it, and Return is pressed until the dialog closes."""
    if dialog is None:
        dialog = wait_for("the dialog " + title, lambda: find(app, lambda node: node.get_role() in (
            Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER, Atspi.Role.FRAME) and name_of(node) == title))

    def holds_path():
        return find(dialog, lambda node: node.get_role() == Atspi.Role.TEXT and showing(node, Atspi) and
                    node.get_text_iface() is not None and node.get_text_iface().get_text(0, -1) == path)

    def typed():
        focus_window(session, Atspi, dialog, title)
        key(session, "ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "20", path], env=session.env, check=True, timeout=60)
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if holds_path():
                return True
            time.sleep(0.2)
        return False
    wait_for("the path typed into the dialog " + title, typed, timeout=120)

    def confirmed():
        if not showing(dialog, Atspi):
            return True
        focus_window(session, Atspi, dialog, title)
        key(session, "Return")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if not showing(dialog, Atspi):
                return True
            time.sleep(0.2)
        return False
    wait_for("the dialog %s to take the path" % title, confirmed, timeout=120)


def click(session, Atspi, node):
    """A click in the middle of the control, as a person would; for buttons whose action waits on a menu."""
    box = node.get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1"],
                   env=session.env, check=True, timeout=60)
    park_pointer(session)


def clip_count(bundle):
    return len(project_member(bundle, "clips") or [])


def at_still_frame(app, Atspi):
    state = transport(app, Atspi)
    return state is not None and not state[0] and abs(state[1] - STILL_SECONDS) < 0.005


def step_to_still_frame(session, app, Atspi):
    """Frame by frame with the arrow keys to the still frame. A key that reaches a busy window after the focus moved
    is lost to it, so a short count is made up from where the playhead stands rather than failing."""
    def arrows(count, name):
        subprocess.run(["xdotool", "key", "--repeat", str(count), "--delay", "10", name], env=session.env,
                       check=True, timeout=60)
    arrows(STILL_FRAMES, "Right")
    for _ in range(3):
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if at_still_frame(app, Atspi):
                return
            time.sleep(0.2)
        state = transport(app, Atspi)
        if state is None or state[0]:
            break
        missing = round((STILL_SECONDS - state[1]) * STILL_FRAMES / STILL_SECONDS)
        if missing == 0:
            continue
        arrows(abs(missing), "Right" if missing > 0 else "Left")
    wait_for("the playhead at %.2f s" % STILL_SECONDS, lambda: at_still_frame(app, Atspi),
             seen=lambda: repr(transport(app, Atspi)))


def no_status_message(app, Atspi):
    """Status messages fade out after a while; the screens are taken without one."""
    return find(app, lambda node: node.get_role() == Atspi.Role.LABEL and showing(node, Atspi) and
                (name_of(node) in ("Updated from disk", "Saved") or name_of(node).startswith("Split at"))) is None


def project_path(bundle, *keys):
    value = project_member(bundle, keys[0])
    for key_name in keys[1:]:
        if value is None:
            return None
        value = value[key_name] if isinstance(value, list) else value.get(key_name)
    return value


def drag(session, Atspi, node, start, end):
    """Presses on a slider at the fraction `start` of its width and drags to `end` in small moves, as a hand does."""
    box = node.get_extents(Atspi.CoordType.SCREEN)
    y = box.y + box.height // 2
    x = lambda fraction: box.x + int(fraction * (box.width - 1))  # noqa: E731
    subprocess.run(["xdotool", "mousemove", str(x(start)), str(y), "mousedown", "1"], env=session.env, check=True,
                   timeout=60)
    for step in range(1, 13):
        subprocess.run(["xdotool", "mousemove", str(x(start + (end - start) * step / 12)), str(y)], env=session.env,
                       check=True, timeout=60)
        time.sleep(0.03)
    subprocess.run(["xdotool", "mouseup", "1"], env=session.env, check=True, timeout=60)
    park_pointer(session)


def drive_inspectors(session, Atspi, app, frame, folder_name, bundle, screens):
    """The inspector's forms, used by pointer and keyboard; each change is checked in project.json and undone."""
    answering = lambda: transport(app, Atspi) is not None  # noqa: E731

    def control(role, name):
        return wait_for("the control " + name, lambda: find(
            frame, lambda node: node.get_role() == role and name_of(node) == name and showing(node, Atspi)))

    def tab(name):
        click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, name))

    def undo(what, condition):
        def press():
            focus_window(session, Atspi, frame, folder_name)
            key(session, "ctrl+z")
        keys_until(what, condition, press)

    # Screen: one drag of the corner radius is one undo step.
    tab("Screen")
    drag(session, Atspi, control(Atspi.Role.SLIDER, "Radius"), 0.2, 0.75)
    wait_for("the dragged radius in project.json", lambda: (project_path(bundle, "screen", "radius") or 0) > 35)
    screens.check("inspector-screen", answering)
    undo("the radius back at 12", lambda: project_path(bundle, "screen", "radius") == 12)

    # Background: a gradient preset, then a wallpaper, then a colour the export below is checked for.
    tab("Background")
    press(control(Atspi.Role.RADIO_BUTTON, "Gradient"), "Gradient")
    click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "Sunset"))
    wait_for("the Sunset gradient in project.json", lambda: project_path(bundle, "background", "gradientID") ==
             "sunset")
    screens.check("inspector-background", answering)
    press(control(Atspi.Role.RADIO_BUTTON, "Wallpaper"), "Wallpaper")
    wait_for("a wallpaper in project.json", lambda: project_path(bundle, "background", "kind") == "wallpaper")
    undo("the gradient again", lambda: project_path(bundle, "background", "kind") == "gradient")
    press(control(Atspi.Role.RADIO_BUTTON, "Color"), "Color")
    click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "Color #FF6B5E"))
    wait_for("the colour in project.json", lambda: project_path(bundle, "background", "colorHex") == "#FF6B5E" and
             project_path(bundle, "background", "kind") == "color")
    drag(session, Atspi, control(Atspi.Role.SLIDER, "Padding"), 0.1, 0.9)
    wait_for("the padding in project.json", lambda: (project_path(bundle, "background", "padding") or 0) > 0.2)

    # Cursor and keystroke switches.
    tab("Cursor")
    # A screen reader hears the switch go off.
    checked = Heard(Atspi, "object:state-changed:checked")
    press(control(Atspi.Role.PUSH_BUTTON, "Show Cursor"), "Show Cursor")
    wait_for("the cursor hidden in project.json", lambda: project_path(bundle, "cursor", "show") is False)
    wait_for("the screen reader told that Show Cursor changed", lambda: checked.has("Show Cursor"), timeout=20,
             seen=lambda: checked.names)
    screens.check("inspector-cursor", answering)
    undo("the cursor shown again", lambda: project_path(bundle, "cursor", "show") is True)
    tab("Keystrokes")
    press(control(Atspi.Role.PUSH_BUTTON, "Show Keyboard Shortcuts"), "Show Keyboard Shortcuts")
    wait_for("the keys hidden in project.json", lambda: project_path(bundle, "keystrokes", "show") is False)
    undo("the keys shown again", lambda: project_path(bundle, "keystrokes", "show") is True)

    # Markers: a tagged marker at the playhead whose note is typed in three scripts.
    tab("Markers")
    click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "B-Roll"))
    wait_for("the marker in project.json", lambda: len(project_member(bundle, "markers") or []) == 1)
    field = control(Atspi.Role.TEXT, "Note")
    click(session, Atspi, field)
    # Latin keys are typed; the other scripts arrive as an input method commits them, through the text interface
    # (xdotool's remapping of keys it has no keycode for drops characters under Xvfb).
    subprocess.run(["xdotool", "type", "--delay", "40", "Take "], env=session.env, check=True, timeout=60)
    wait_for("the typed keys in project.json", lambda: project_path(bundle, "markers", 0, "note") == "Take ")
    scripts = "\u00dcbergang \u5834\u9762 \u043f\u0435\u0440\u0435\u0445\u043e\u0434"
    editable = field.get_editable_text_iface()
    if editable is None:
        fail("the Note field takes no text from an input method")
    note = "Take " + scripts
    try:
        taken = editable.insert_text(5, scripts, len(scripts))
    except Exception as error:
        # A busy program may take the text after the bus stopped waiting for its answer: it is given again only
        # when it did not arrive.
        if "Did not receive a reply" not in str(error):
            raise
        deadline = time.monotonic() + 30
        while project_path(bundle, "markers", 0, "note") != note and time.monotonic() < deadline:
            time.sleep(0.2)
        taken = project_path(bundle, "markers", 0, "note") == note or editable.insert_text(5, scripts, len(scripts))
    if not taken:
        fail("the Note field takes no text from an input method")
    wait_for("the note in project.json", lambda: project_path(bundle, "markers", 0, "note") == note)
    screens.check("inspector-markers", answering)
    # The typing and the commit may fall in one undo step or two, as they came less than a second apart or not.
    undo("the note undone", lambda: project_path(bundle, "markers", 0, "note") in ("", "Take "))
    print("inspectors: radius, background, cursor, keys and a marker's note edited, saved and undone")


def band(session, from_x, from_y, to_x, to_y):
    """Presses the left button at one point and drags to another in small moves, then lets go."""
    subprocess.run(["xdotool", "mousemove", str(from_x), str(from_y), "mousedown", "1"], env=session.env, check=True,
                   timeout=60)
    for step in range(1, 13):
        subprocess.run(["xdotool", "mousemove", str(from_x + (to_x - from_x) * step // 12),
                        str(from_y + (to_y - from_y) * step // 12)], env=session.env, check=True, timeout=60)
        time.sleep(0.03)
    subprocess.run(["xdotool", "mouseup", "1"], env=session.env, check=True, timeout=60)
    park_pointer(session)


def overlay_texts(bundle):
    return [overlay.get("text") for overlay in project_member(bundle, "overlays") or []]


def drive_timeline_and_assets(session, Atspi, frame, folder_name, bundle):
    """A rubber band over the record lane selects a clip, Delete and then Backspace remove it, Ctrl+Z brings it back;
    a lower third comes from the assets panel and goes with Ctrl+Z. Each step is checked in project.json."""
    focus_window(session, Atspi, frame, folder_name)
    # The inspectors leave a text field in charge of the keys; Escape ends its editing.
    key(session, "Escape")
    key(session, "Home")
    subprocess.run(["xdotool", "key", "--repeat", str(STILL_FRAMES), "--delay", "10", "Right"], env=session.env,
                   check=True, timeout=60)
    clips = clip_count(bundle)
    key(session, "ctrl+b")
    wait_for("the split clip in project.json", lambda: clip_count(bundle) == clips + 1)
    lane = wait_for("the record lane", lambda: find(frame, lambda node: name_of(node) == "Record lane"))

    def last_block():
        count = lane.get_child_count()
        return lane.get_child_at_index(count - 1) if count == clips + 1 else None
    for delete_key in ("Delete", "BackSpace"):
        box = wait_for("the last clip's block", last_block).get_extents(Atspi.CoordType.SCREEN)
        y = box.y + box.height // 2
        # From the empty lane after the last clip back into it.
        band(session, box.x + box.width + 20, y, box.x + box.width // 2, y)
        focus_window(session, Atspi, frame, folder_name)
        key(session, delete_key)
        wait_for("the banded clip deleted with %s in project.json" % delete_key, lambda: clip_count(bundle) == clips)
        key(session, "ctrl+z")
        wait_for("the clip back in project.json", lambda: clip_count(bundle) == clips + 1)
    key(session, "ctrl+z")
    wait_for("the split undone in project.json", lambda: clip_count(bundle) == clips)

    button = lambda name: wait_for("the assets panel's %s" % name, lambda: find(  # noqa: E731
        frame, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and name_of(node) == name and
        showing(node, Atspi)))
    click(session, Atspi, button("Built-in"))
    before = overlay_texts(bundle)
    click(session, Atspi, button("Lower third"))
    wait_for("the lower third in project.json",
             lambda: overlay_texts(bundle) == before + ["Your Name \u00b7 Title"])
    focus_window(session, Atspi, frame, folder_name)
    key(session, "ctrl+z")
    wait_for("the lower third gone from project.json", lambda: overlay_texts(bundle) == before)
    click(session, Atspi, button("Built-in"))
    wait_for("the title to show no unsaved changes", lambda: name_of(frame) == folder_name)


def drive_demo(session, Atspi, vorlen, screens):
    shown = Shown(Atspi)
    made = subprocess.run([vorlen, "make-sample", os.path.join(session.work, "projects")], env=session.env,
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("make-sample failed: " + made.stdout + made.stderr)
    bundle = made.stdout.strip().splitlines()[-1]
    original_name = project_name(bundle)
    folder_name = os.path.basename(bundle.rstrip("/"))

    park_pointer(session)
    editor = session.start([vorlen, bundle], stdout=subprocess.DEVNULL)
    app = wait_for("the editor on the accessibility bus", lambda: application(Atspi, editor.pid), timeout=120)
    frame = wait_for("the editor window", lambda: find(app, lambda node: node.get_role() == Atspi.Role.FRAME and
                                                       name_of(node) == folder_name), timeout=120)
    wait_for("the top bar's Export button",
             lambda: find(frame, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and
                          name_of(node) == "Export"))
    wait_for("the preview to be built", lambda: transport(app, Atspi))
    answering = lambda: transport(app, Atspi) is not None  # noqa: E731
    if transport(app, Atspi) != (False, 0.0):
        fail("the editor should open paused at 0, not %r" % (transport(app, Atspi),))
    focus_window(session, Atspi, frame, folder_name)
    screens.check("opened", answering)

    # Play with the keyboard, as a person does: Space in the focused window. The menu item that pauses is found
    # first: on a loaded machine the search could outlast the demo's twelve seconds of playback.
    play_pause = wait_for("the Play / Pause menu item", lambda: menu_item(app, Atspi, "Play / Pause"))
    key(session, "space")
    last = [None]

    def playing():
        last[0] = transport(app, Atspi)
        return last[0] and last[0][0] and last[0][1] > 0.2
    wait_for("playback to start", playing, timeout=60, seen=lambda: repr(last[0]))

    # Pause from the Playback menu.
    press(play_pause, "Play / Pause")
    wait_for("playback to pause", lambda: (lambda state: state if state and not state[0] else None)(
        transport(app, Atspi)))

    # The last position may reach the label late on a loaded machine; a player that goes on running never holds still.
    def holds_still():
        before = transport(app, Atspi)
        time.sleep(0.5)
        return before is not None and not before[0] and transport(app, Atspi) == before
    wait_for("the playhead to hold still after pausing", holds_still)

    # A fixed frame: back to the start, then frame by frame with the arrow key.
    focus_window(session, Atspi, frame, folder_name)
    key(session, "Home")
    wait_for("the playhead at the start", lambda: transport(app, Atspi) == (False, 0.0))
    step_to_still_frame(session, app, Atspi)
    screens.check("paused", answering)

    # Split there from the Timeline menu; Edit > Undo joins the clip again. Each edit is saved at once.
    clips = clip_count(bundle)
    press(wait_for("the Split at Playhead menu item", lambda: menu_item(app, Atspi, "Split at Playhead")),
          "Split at Playhead")
    wait_for("the split clip in project.json", lambda: clip_count(bundle) == clips + 1)
    press(wait_for("the Undo menu item", lambda: menu_item(app, Atspi, "Undo")), "Undo")
    wait_for("the split to be gone from project.json", lambda: clip_count(bundle) == clips)
    wait_for("the title to show no unsaved changes", lambda: name_of(frame) == folder_name)

    # The aspect popover, whose custom size fields are open at once.
    shown.forget()
    press(wait_for("the Aspect button", lambda: find(frame, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON
                                                     and name_of(node) == "Aspect")), "Aspect")
    width = wait_for("the custom size fields", lambda: shown.find(lambda node: name_of(node) == "Custom width"))
    wait_for("the split's message to fade", lambda: no_status_message(app, Atspi))
    screens.check("aspect", answering)
    key(session, "Escape")
    wait_for("the aspect popover to close", lambda: not showing(width, Atspi))

    # The look presets menu; its button waits while the menu is open, so it is clicked.
    shown.forget()
    click(session, Atspi, wait_for("the Presets button", lambda: find(
        frame, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and name_of(node) == "Presets")))
    menu = wait_for("the presets menu", lambda: shown.find(lambda node: node.get_role() == Atspi.Role.POPUP_MENU and
                                                           name_of(node) == "Presets"))
    if menu_item(menu, Atspi, "Save Current Look as Preset\u2026") is None:
        fail("the presets menu has no Save Current Look as Preset\u2026")
    screens.check("presets", answering)
    key(session, "Escape")
    wait_for("the presets menu to close", lambda: not showing(menu, Atspi))

    # The full-screen preview shows the same paused frame; Escape leaves it.
    shown.forget()
    press(wait_for("the full-screen button", lambda: find(
        frame, lambda node: name_of(node) == "Watch Full Screen (Esc to leave)")), "Watch Full Screen")
    full = wait_for("the full-screen preview", lambda: shown.find(
        lambda node: name_of(node) == "Full-screen preview"))
    wait_for("the full-screen preview to fill the screen", lambda: (lambda box: (box.width, box.height) ==
                                                                     SCREEN_SIZE)(
        full.get_extents(Atspi.CoordType.SCREEN)))
    screens.check("fullscreen", answering)
    key(session, "Escape")
    wait_for("the full-screen preview to close", lambda: not showing(full, Atspi))
    if not at_still_frame(app, Atspi):
        fail("the full-screen preview moved the playhead")

    # Another program (an agent) renames the project on disk; the editor takes the change in.
    path = os.path.join(bundle, "project.json")
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    document["name"] = "Renamed by an agent"
    with open(path + ".driver", "w", encoding="utf-8") as file:
        json.dump(document, file, indent=2, sort_keys=True, ensure_ascii=False)
    os.replace(path + ".driver", path)
    wait_for("the editor to take the outside change in",
             lambda: find(app, lambda node: node.get_role() == Atspi.Role.LABEL and
                          name_of(node) == "Updated from disk"))

    # Undo it from the Edit menu; the editor saves the undone document back.
    press(wait_for("the Undo menu item", lambda: menu_item(app, Atspi, "Undo")), "Undo")
    wait_for("project.json to hold the name again", lambda: project_name(bundle) == original_name)
    wait_for("the title to show no unsaved changes", lambda: name_of(frame) == folder_name)

    # An edit of the user's own with the keyboard, saved, then undone with Ctrl+Z and saved again.
    focus_window(session, Atspi, frame, folder_name)
    key(session, "i")
    wait_for("the In point in project.json", lambda: project_member(bundle, "inPoint") is not None)
    key(session, "ctrl+z")
    wait_for("the In point to be gone from project.json", lambda: project_member(bundle, "inPoint") is None)

    drive_inspectors(session, Atspi, app, frame, folder_name, bundle, screens)
    drive_timeline_and_assets(session, Atspi, frame, folder_name, bundle)

    # The window's export sheet opens on its form (its exports are tested with the sheet's own tests); Cancel closes
    # it. The command line exports below.
    press(wait_for("the Export\u2026 menu item", lambda: menu_item(app, Atspi, "Export\u2026")), "Export")
    sheet = wait_for("the export sheet", lambda: find(app, lambda node: node.get_role() == Atspi.Role.DIALOG and
                                                      name_of(node) == "Export" and showing(node, Atspi)))
    wait_for("the export sheet's export button", lambda: find(
        sheet, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and name_of(node) == "Export to file"))
    press(wait_for("the sheet's Cancel button", lambda: find(sheet, lambda node: node.get_role() ==
                                                             Atspi.Role.PUSH_BUTTON and name_of(node) == "Cancel")),
          "Cancel")
    wait_for("the export sheet to close", lambda: not showing(sheet, Atspi))

    press(wait_for("the Close Window menu item", lambda: menu_item(app, Atspi, "Close Window")), "Close Window")
    status = quit_from_toolbar(session, Atspi, app, editor, "after its last window closed")
    if status != 0:
        fail("the editor exited with %d" % status)
    if project_name(bundle) != original_name:
        fail("closing changed the project's name")
    print("demo: played, paused, split and undid it, undid the outside change and an edit, used the "
          "inspectors, banded and deleted clips, added a lower third from the assets panel")
    return bundle


def export_demo(session, vorlen, bundle):
    """What the window saved exports from the command line to a movie of the project's length.

    The export renders every frame, so it runs on a copy cut to its first second: the whole demo would take most
    of the test's time on a loaded machine.
    """
    short = os.path.join(session.work, "projects", "Short.vorlen")
    shutil.copytree(bundle, short)
    path = os.path.join(short, "project.json")
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    clip = document["clips"][0]
    document["clips"] = [clip]
    clip["sourceEnd"] = clip["sourceStart"] + 1.0
    with open(path, "w", encoding="utf-8") as file:
        json.dump(document, file, indent=2, sort_keys=True, ensure_ascii=False)
    movie = os.path.join(session.work, "demo.mp4")
    exported = subprocess.run([vorlen, "export", short, movie, "--preset", "draft", "--resolution", "720"],
                              env=session.env, capture_output=True, text=True, timeout=600)
    if exported.returncode != 0:
        fail("vorlen export failed: " + exported.stdout + exported.stderr)
    probed = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=duration:stream=codec_type,height",
                             "-of", "json", movie], capture_output=True, text=True, timeout=60)
    if probed.returncode != 0:
        fail("ffprobe cannot read the export: " + probed.stderr)
    info = json.loads(probed.stdout)
    kinds = sorted(stream.get("codec_type") for stream in info.get("streams", []))
    heights = [stream.get("height") for stream in info.get("streams", []) if stream.get("codec_type") == "video"]
    duration = float(info.get("format", {}).get("duration", 0))
    if kinds != ["audio", "video"] or heights != [720] or abs(duration - 1.0) > 0.1:
        fail("the export is not a 720p movie with sound of 1 s: " + probed.stdout)
    # The background colour chosen in the inspector fills the frame's corner.
    corner = subprocess.run(["ffmpeg", "-v", "error", "-i", movie, "-vf", "crop=8:8:0:0", "-frames:v", "1", "-f",
                             "rawvideo", "-pix_fmt", "rgb24", "-"], capture_output=True, timeout=60)
    pixels = corner.stdout
    if corner.returncode != 0 or len(pixels) != 8 * 8 * 3:
        fail("ffmpeg cannot read the export's first frame")
    mean = [sum(pixels[channel::3]) / 64 for channel in range(3)]
    if any(abs(value - wanted) > 16 for value, wanted in zip(mean, (0xFF, 0x6B, 0x5E))):
        fail("the export's corner is %r, not the background colour #FF6B5E" % (mean,))
    print("export: %s, %.2f s" % (movie, duration))


def drive_missing_media(session, Atspi, vorlen, demo):
    bundle = os.path.join(session.work, "projects", "Missing Media.vorlen")
    shutil.copytree(demo, bundle)
    with open(os.path.join(bundle, "project.json"), encoding="utf-8") as file:
        screen = json.load(file)["recording"]["screenFile"]
    os.remove(os.path.join(bundle, screen))
    editor = session.start([vorlen, bundle], stdout=subprocess.DEVNULL)
    app = wait_for("the editor on the accessibility bus", lambda: application(Atspi, editor.pid), timeout=120)
    message = wait_for("the status naming the missing movie",
                       lambda: find(app, lambda node: node.get_role() == Atspi.Role.LABEL and
                                    name_of(node).startswith("Preview unavailable") and
                                    os.path.basename(screen) in name_of(node)), timeout=120)
    print("missing media: " + name_of(message))
    # The window stays open for editing: its menus still work.
    press(wait_for("the Close Window menu item", lambda: menu_item(app, Atspi, "Close Window")), "Close Window")
    status = quit_from_toolbar(session, Atspi, app, editor, "after its window closed")
    if status != 0:
        fail("the editor exited with %d" % status)


def drive_corrupt(session, Atspi, vorlen):
    bundle = os.path.join(session.work, "projects", "Broken.vorlen")
    os.makedirs(bundle, exist_ok=True)
    with open(os.path.join(bundle, "project.json"), "w", encoding="utf-8") as file:
        file.write("{ this is not a project")
    editor = session.start([vorlen, bundle], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    app = wait_for("the editor on the accessibility bus", lambda: application(Atspi, editor.pid), timeout=120)
    message = wait_for("the alert naming the file",
                       lambda: find(app, lambda node: node.get_role() == Atspi.Role.LABEL and
                                    "Broken.vorlen" in name_of(node) and "project.json" in name_of(node)),
                       timeout=120)
    print("corrupt: " + name_of(message))
    press(wait_for("the alert's OK button", lambda: find(app, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON
                                                          and name_of(node) == "OK")), "OK")
    status = wait_exit(editor, "after the alert")
    if status != 1:
        fail("a bundle that cannot open should exit with 1, not %d" % status)
    if "Broken.vorlen" not in editor.stderr.read():
        fail("standard error does not name the bundle")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    prepare(work, ("Xvfb", "dbus-daemon", "xdotool", "ffmpeg", "ffprobe"))
    session = Session(work)
    screens = None
    try:
        session.start_display(*SCREEN_SIZE)
        # The screen references were taken without a window manager (no frame around the window).
        if shutil.which("openbox") and not (screen_compare.wanted() and session.fonts_pinned):
            session.start(["openbox"], stderr=subprocess.DEVNULL)
        Atspi = session.start_accessibility()
        screens = screen_compare.Screens(session.display, SCREEN_SIZE, REFERENCES, os.path.join(work, "screens"),
                          enabled=session.fonts_pinned)
        demo = drive_demo(session, Atspi, vorlen, screens)
        export_demo(session, vorlen, demo)
        drive_missing_media(session, Atspi, vorlen, demo)
        drive_corrupt(session, Atspi, vorlen)
    finally:
        if screens is not None:
            screens.close()
        session.stop()
    if screens.failures:
        fail("screens differ from their references:\n  " + "\n  ".join(screens.failures))
    return 0


if __name__ == "__main__":
    sys.exit(main())
