#!/usr/bin/python3
"""Drives the real editor the way a person does, through the accessibility tree.

Starts a private X server (with openbox when installed), a private session bus with the accessibility bus, makes
a demo project with `vorlen make-sample`, opens it with `vorlen <bundle>.vorlen`, plays and pauses, lets the
project change on disk as an agent would, undoes that change from the Edit menu, sets an In point with its key and
undoes it with Ctrl+Z, checking project.json after each step, takes a
screenshot (editor-window.png in the work folder) and closes the window. Then opens a copy whose screen movie is
missing (the window opens and names the file) and a corrupt bundle (the alert names the file and the program exits
with 1).

Usage: drive_editor.py <vorlen> <work folder>. Exit status 77 when a tool it needs is missing.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import time

SKIP = 77


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    raise SystemExit(1)


def skip(message):
    print("SKIP: " + message, file=sys.stderr)
    raise SystemExit(SKIP)


def wait_for(what, condition, timeout=60.0, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    fail("timed out waiting for " + what)


class Session:
    """Xvfb, openbox, a session bus and the accessibility bus; everything stopped on exit."""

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
        self.env = env

    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, env=self.env, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def start_display(self, width, height):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
                    "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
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

    def start_buses(self):
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                         text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)

    def stop(self):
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
    action.do_action(0)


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


def transport(app, Atspi):
    """The preview's transport bar: (playing, seconds) or None."""
    current = find(app, lambda node: node.get_role() == Atspi.Role.LABEL and name_of(node) == "Current time")
    play = find(app, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and name_of(node) in ("Play", "Pause"))
    if current is None or play is None:
        return None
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


def project_member(bundle, key):
    with open(os.path.join(bundle, "project.json"), encoding="utf-8") as file:
        return json.load(file).get(key)


def project_name(bundle):
    return project_member(bundle, "name")


def drive_demo(session, Atspi, vorlen):
    made = subprocess.run([vorlen, "make-sample", os.path.join(session.work, "projects")], env=session.env,
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("make-sample failed: " + made.stdout + made.stderr)
    bundle = made.stdout.strip().splitlines()[-1]
    original_name = project_name(bundle)
    folder_name = os.path.basename(bundle.rstrip("/"))

    editor = session.start([vorlen, bundle], stdout=subprocess.DEVNULL)
    app = wait_for("the editor on the accessibility bus", lambda: application(Atspi, editor.pid), timeout=120)
    frame = wait_for("the editor window", lambda: find(app, lambda node: node.get_role() == Atspi.Role.FRAME and
                                                       name_of(node) == folder_name), timeout=120)
    wait_for("the top bar's Export button",
             lambda: find(frame, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and
                          name_of(node) == "Export"))
    wait_for("the preview to be built", lambda: transport(app, Atspi))

    # Play with the keyboard, as a person does: Space in the focused window.
    subprocess.run(["xdotool", "search", "--sync", "--name", "^" + folder_name + "$", "windowactivate", "--sync"],
                   env=session.env, capture_output=True, timeout=60)
    subprocess.run(["xdotool", "key", "space"], env=session.env, check=True, timeout=60)
    wait_for("playback to start", lambda: (lambda state: state and state[0] and state[1] > 0.2)(
        transport(app, Atspi)), timeout=60)

    # Pause from the Playback menu.
    press(wait_for("the Play / Pause menu item", lambda: menu_item(app, Atspi, "Play / Pause")), "Play / Pause")
    paused = wait_for("playback to pause", lambda: (lambda state: state if state and not state[0] else None)(
        transport(app, Atspi)))
    time.sleep(0.5)
    if transport(app, Atspi) != paused:
        fail("the playhead moved after pausing")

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
    subprocess.run(["xdotool", "key", "i"], env=session.env, check=True, timeout=60)
    wait_for("the In point in project.json", lambda: project_member(bundle, "inPoint") is not None)
    subprocess.run(["xdotool", "key", "ctrl+z"], env=session.env, check=True, timeout=60)
    wait_for("the In point to be gone from project.json", lambda: project_member(bundle, "inPoint") is None)

    screenshot = os.path.join(session.work, "editor-window.png")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-video_size", "1920x1080", "-i",
                    session.display, "-frames:v", "1", screenshot], env=session.env, check=True, timeout=60)

    press(wait_for("the Close Window menu item", lambda: menu_item(app, Atspi, "Close Window")), "Close Window")
    status = wait_exit(editor, "after its last window closed")
    if status != 0:
        fail("the editor exited with %d" % status)
    if project_name(bundle) != original_name:
        fail("closing changed the project's name")
    print("demo: played, paused, undid the outside change and an edit; screenshot " + screenshot)
    return bundle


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
    status = wait_exit(editor, "after its window closed")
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
    for tool in ("Xvfb", "dbus-daemon", "xdotool", "ffmpeg"):
        if shutil.which(tool) is None:
            skip(tool + " is not installed (scripts/setup installs it)")
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        skip("at-spi-bus-launcher is not installed (scripts/setup installs at-spi2-core)")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    session = Session(work)
    try:
        session.start_display(1920, 1080)
        if shutil.which("openbox"):
            session.start(["openbox"], stderr=subprocess.DEVNULL)
        session.start_buses()
        session.env["QT_QPA_PLATFORM"] = "xcb"
        session.env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # The sanitizers' leak report at exit would change the exit status the driver checks.
        session.env["ASAN_OPTIONS"] = "detect_leaks=0"
        # The bindings find the buses through the environment, so they are loaded only now.
        os.environ.update({name: session.env[name] for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        try:
            import gi
            gi.require_version("Atspi", "2.0")
            from gi.repository import Atspi
        except (ImportError, ValueError):
            skip("the AT-SPI bindings are missing (scripts/setup installs python3-gi and gir1.2-atspi-2.0)")
        demo = drive_demo(session, Atspi, vorlen)
        drive_missing_media(session, Atspi, vorlen, demo)
        drive_corrupt(session, Atspi, vorlen)
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
