#!/usr/bin/python3
"""A monkey under a screen reader. Runs the program (the sanitized one of build/test) on a private X server with
openbox, a private session bus and the accessibility bus, with a11y_reader.py beside it asking about the source of
every object, window and focus event as a screen reader does, and drives the program at random: presses of controls
found in the accessibility tree, clicks on them and anywhere in the active window, other windows activated and
closed, keys and shortcuts, the demo project opened again. The program is started again whenever it ends.

Qt's libraries are not instrumented: a read of a freed object inside them (the accessibility cache asking a freed
widget for its class) is no sanitizer report, only a crash once the memory is reused. So freed memory is filled, and
a small preload (compiled here with cc, when there is one) names on a crash every register that points into freed
memory, with the sanitizer's stacks of where it was allocated and freed. Reports land in <work folder>/asan.* and
ubsan.*; counts in <work folder>/summary.json.

Usage: scripts/a11y_monkey.py <vorlen> <work folder> [minutes] [seed]
Pin it as any other run: taskset -c <cores> scripts/a11y_monkey.py build/test/vorlen /tmp/monkey 20 1
"""

import glob
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# On a crash: each register pointing into freed memory, described by the sanitizer; then its own report.
SEGV_PRELOAD = r"""
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <ucontext.h>
extern void __asan_describe_address(void *addr) __attribute__((weak));
extern int __asan_address_is_poisoned(void const volatile *addr) __attribute__((weak));
static struct sigaction previous;
static void on_segv(int sig, siginfo_t *info, void *context)
{
    static const int regs[] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_RBP, REG_R8, REG_R9,
                               REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
    ucontext_t *uc = (ucontext_t *)context;
    for (unsigned i = 0; i < sizeof regs / sizeof regs[0]; ++i) {
        unsigned long value = (unsigned long)uc->uc_mcontext.gregs[regs[i]];
        if (value > 0x10000 && value < 0x7fffffffffffUL && __asan_address_is_poisoned &&
            __asan_describe_address && __asan_address_is_poisoned((void *)value)) {
            fprintf(stderr, "==monkey== a register at the crash points into freed memory:\n");
            __asan_describe_address((void *)value);
        }
    }
    sigaction(SIGSEGV, &previous, NULL);
    (void)sig;
    (void)info;
}
__attribute__((constructor)) static void install(void)
{
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_sigaction = on_segv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &action, &previous);
}
"""
# Names of controls the monkey leaves alone: they end the program or the session's work.
AVOID = ("Quit", "Sign Out", "Sign In", "Log In", "Delete Account", "Move to Trash", "Reveal", "Open in Files",
         "Website", "Report", "Send Feedback", "Check for Updates", "Open URL", "Documentation", "Delete Recording",
         "File Manager")
# Controls a person reaches for most, pressed more often than the rest.
TOUR = ("Command Palette", "Export", "Cancel", "Close", "Presets", "Layout", "Import to Timeline", "Add", "Quality",
        "Preview", "Wide", "Background", "Screen", "Cursor", "Zoom", "Camera", "Captions", "Audio", "Keystrokes",
        "Markers", "Secret Shield", "Display", "Window", "Area", "Screenshot", "Device", "Library", "Vorlen",
        "File", "Edit", "View", "Playback", "Timeline", "Record", "Split", "Undo", "Redo", "Delete", "Settings",
        "General", "Appearance", "Keyboard", "Recording", "Screenshots", "Editor", "Export", "Custom Storage",
        "Account", "Open Recent", "AI Agent", "CLI / MCP", "Assets", "Play", "Pause", "Crop", "Aspect", "Fit",
        "Scan", "More options", "Done", "OK", "Edit Screenshot", "Copy", "Save", "Pin")
KEYS = ["Escape", "Escape", "Tab", "shift+Tab", "Return", "space", "Down", "Up", "Left", "Right", "ctrl+z",
        "ctrl+shift+z", "ctrl+k", "ctrl+comma", "ctrl+l", "ctrl+n", "ctrl+w", "Delete", "BackSpace", "F10", "s",
        "i", "o", "ctrl+e", "ctrl+shift+e", "ctrl+slash", "alt+f", "alt+e", "alt+v", "alt+w", "Home", "End",
        "ctrl+shift+4", "ctrl+shift+5", "ctrl+shift+3", "ctrl+p", "ctrl+o", "ctrl+b"]


class Session:
    def __init__(self, work):
        self.work = work
        self.processes = []
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS",
                     "VORLEN_AGENT_SOCKET", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE"):
            env.pop(name, None)
        for name, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                             ("XDG_CACHE_HOME", "cache"), ("XDG_RUNTIME_DIR", "runtime")):
            path = os.path.join(work, folder)
            os.makedirs(path, exist_ok=True)
            env[name] = path
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        env["VORLEN_PROJECTS_FOLDER"] = os.path.join(work, "projects")
        env["QT_QPA_PLATFORM"] = "xcb"
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # Qt's libraries are not instrumented: a read of a freed object inside them goes unreported unless the
        # freed memory is filled, so that the read fails as it would once the memory is reused.
        env["ASAN_OPTIONS"] = ("detect_leaks=0:log_path=%s/asan:symbolize=1:max_free_fill_size=4096:"
                               "free_fill_byte=190:quarantine_size_mb=1024" % work)
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:log_path=%s/ubsan" % work
        self.env = env

    def start(self, arguments, **options):
        process = subprocess.Popen(arguments, env=self.env, start_new_session=True, **options)
        self.processes.append(process)
        return process

    def start_display(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-dpi", "96",
                    "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise SystemExit("Xvfb did not report its display")
            number += chunk
        os.close(read_end)
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                         text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)
        time.sleep(2)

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


def xdotool(session, *arguments):
    try:
        return subprocess.run(["xdotool", *arguments], env=session.env, capture_output=True, text=True,
                              timeout=20).stdout.strip()
    except subprocess.TimeoutExpired:
        return ""


def nodes(Atspi, root, limit=2500, deadline=20.0):
    """Showing nodes under root, breadth first, up to `limit` or `deadline` seconds."""
    found = []
    level = [root]
    end = time.monotonic() + deadline
    while level and len(found) < limit and time.monotonic() < end:
        following = []
        for node in level:
            try:
                states = node.get_state_set()
                if not states.contains(Atspi.StateType.SHOWING) and node.get_role() != Atspi.Role.APPLICATION:
                    continue
                found.append(node)
                count = min(node.get_child_count(), 150)
            except Exception:
                continue
            for index in range(count):
                try:
                    child = node.get_child_at_index(index)
                except Exception:
                    continue
                if child is not None:
                    following.append(child)
            if len(found) >= limit or time.monotonic() > end:
                break
        level = following
    return found


def application(Atspi, pid):
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        try:
            app = desktop.get_child_at_index(index)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


class Monkey:
    def __init__(self, session, Atspi, vorlen, rng):
        self.session = session
        self.Atspi = Atspi
        self.vorlen = vorlen
        self.rng = rng
        self.app = None
        self.process = None
        self.candidates = []
        self.refreshed = 0.0
        self.counts = {"starts": 0, "presses": 0, "clicks": 0, "keys": 0, "exits": [], "names": {}}
        self.popups = []
        self.preload = build_preload(session.work)
        listener_events = ("window:create", "object:state-changed:showing")
        self.listener = Atspi.EventListener.new(self.on_event)
        for kind in listener_events:
            self.listener.register(kind)

    def on_event(self, event):
        # Pop-ups (menus, popovers) are not under the application: they are seen as they show.
        try:
            if event.type.startswith("object:state-changed:showing") and event.detail1 == 1:
                self.popups.append(event.source)
                self.popups = self.popups[-40:]
        except Exception:
            pass

    def pump(self, seconds):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            while context.pending():
                context.iteration(False)
            time.sleep(0.02)

    def launch(self, arguments=()):
        log = open(os.path.join(self.session.work, "vorlen.log"), "a")
        environment = dict(self.session.env)
        if self.preload:
            environment["LD_PRELOAD"] = self.preload
        self.process = subprocess.Popen([self.vorlen, *arguments], env=environment, stdout=log, stderr=log,
                                        start_new_session=True)
        self.session.processes.append(self.process)
        self.counts["starts"] += 1
        end = time.monotonic() + 120
        while time.monotonic() < end and self.process.poll() is None:
            self.app = application(self.Atspi, self.process.pid)
            if self.app is not None:
                break
            time.sleep(0.5)
        self.pump(3)
        self.candidates = []

    def alive(self):
        return self.process is not None and self.process.poll() is None

    def open_demo(self):
        demo = os.path.join(self.session.env["VORLEN_PROJECTS_FOLDER"], "Demo.vorlen")
        if not os.path.exists(demo):
            folder = os.path.join(self.session.work, "sample")
            shutil.rmtree(folder, ignore_errors=True)
            subprocess.run([self.vorlen, "make-sample", folder], env=self.session.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=600)
            made = glob.glob(os.path.join(folder, "*.vorlen"))
            if made:
                shutil.copytree(made[0], demo)
        if os.path.exists(demo):
            # A second start hands the bundle to the running program.
            subprocess.Popen([self.vorlen, demo], env=self.session.env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, start_new_session=True)

    def refresh(self):
        """The controls of the active window (all windows when none is active) and of the latest pop-ups."""
        roots = []
        windows = []
        try:
            for index in range(self.app.get_child_count() if self.app is not None else 0):
                window = self.app.get_child_at_index(index)
                states = window.get_state_set()
                if states.contains(self.Atspi.StateType.SHOWING):
                    windows.append(window)
                    if states.contains(self.Atspi.StateType.ACTIVE):
                        roots.append(window)
        except Exception:
            pass
        if not roots or self.rng.random() < 0.3:
            roots = windows
        roots += self.popups[-4:]
        found = []
        for root in roots:
            found += nodes(self.Atspi, root, limit=600, deadline=6.0)
        self.candidates = found
        self.refreshed = time.monotonic()

    def usable(self, node):
        try:
            name = node.get_name() or ""
        except Exception:
            return None
        if any(word.lower() in name.lower() for word in AVOID):
            return None
        return name

    def press_random(self, tour=False):
        if not self.candidates:
            return
        pool = self.candidates
        if tour:
            pool = [node for node in self.candidates if (self.usable(node) or "").split(" (")[0] in TOUR]
            if not pool:
                pool = self.candidates
        for _ in range(8):
            node = self.rng.choice(pool)
            name = self.usable(node)
            if name is None:
                continue
            try:
                action = node.get_action_iface()
                if action is None or action.get_n_actions() == 0:
                    continue
                self.counts["presses"] += 1
                self.counts["names"][name] = self.counts["names"].get(name, 0) + 1
                action.do_action(0)
            except Exception:
                pass
            return

    def click_random(self):
        if not self.candidates:
            return
        for _ in range(8):
            node = self.rng.choice(self.candidates)
            name = self.usable(node)
            if name is None:
                continue
            try:
                box = node.get_extents(self.Atspi.CoordType.SCREEN)
            except Exception:
                continue
            if box.width <= 0 or box.height <= 0 or box.x < 0 or box.y < 0:
                continue
            x = box.x + self.rng.randint(0, max(0, box.width - 1))
            y = box.y + self.rng.randint(0, max(0, box.height - 1))
            self.counts["clicks"] += 1
            self.counts["names"][name] = self.counts["names"].get(name, 0) + 1
            button = "3" if self.rng.random() < 0.1 else "1"
            xdotool(self.session, "mousemove", str(x), str(y), "click", button)
            return

    def click_anywhere(self):
        """A click somewhere in the window that has the keyboard."""
        shape = xdotool(self.session, "getactivewindow", "getwindowgeometry", "--shell")
        fields = dict(line.split("=", 1) for line in shape.splitlines() if "=" in line)
        try:
            x, y, width, height = (int(fields[name]) for name in ("X", "Y", "WIDTH", "HEIGHT"))
        except (KeyError, ValueError):
            x, y, width, height = 0, 0, 1920, 1080
        self.counts["clicks"] += 1
        xdotool(self.session, "mousemove", str(x + self.rng.randint(0, max(0, width - 1))),
                str(y + self.rng.randint(0, max(0, height - 1))), "click", "3" if self.rng.random() < 0.1 else "1")

    def activate_window(self):
        """Another of the program's windows takes the keyboard, as a click on it or a window switcher gives it."""
        found = xdotool(self.session, "search", "--onlyvisible", "--classname", "vorlen").split()
        if found:
            self.counts["activations"] = self.counts.get("activations", 0) + 1
            window = self.rng.choice(found)
            xdotool(self.session, "windowactivate", window)
            if self.rng.random() < 0.3:
                xdotool(self.session, "key", self.rng.choice(("Escape", "alt+F4", "ctrl+w")))

    def key(self):
        self.counts["keys"] += 1
        xdotool(self.session, "key", self.rng.choice(KEYS))

    def step(self):
        if not self.alive():
            if self.process is not None:
                self.counts["exits"].append(self.process.returncode)
            self.launch()
            self.open_demo()
            self.pump(5)
            return
        # Walking the tree costs seconds on a busy program: it is walked now and then, and most steps are cheap
        # clicks and keys, as a person's are.
        if not self.candidates or time.monotonic() - self.refreshed > 60 or self.rng.random() < 0.03:
            self.refresh()
        roll = self.rng.random()
        if roll < 0.15:
            self.press_random()
        elif roll < 0.35:
            self.press_random(tour=True)
        elif roll < 0.55:
            self.click_random()
        elif roll < 0.68:
            self.click_anywhere()
        elif roll < 0.8:
            self.activate_window()
        elif roll < 0.98:
            self.key()
        else:
            self.open_demo()
        self.pump(self.rng.choice((0.02, 0.1, 0.3, 0.8)))


def build_preload(work):
    """The crash preload in `work`, or None without a C compiler."""
    compiler = shutil.which("cc")
    if compiler is None:
        return None
    source = os.path.join(work, "segv.c")
    library = os.path.join(work, "segv.so")
    with open(source, "w", encoding="utf-8") as file:
        file.write(SEGV_PRELOAD)
    built = subprocess.run([compiler, "-O1", "-shared", "-fPIC", "-o", library, source], capture_output=True)
    return library if built.returncode == 0 else None


def reports(work):
    return sorted(glob.glob(os.path.join(work, "asan.*")) + glob.glob(os.path.join(work, "ubsan.*")))


def main():
    vorlen = os.path.abspath(sys.argv[1])
    work = os.path.abspath(sys.argv[2])
    minutes = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    seed = int(sys.argv[4]) if len(sys.argv) > 4 else int(time.time())
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(True))
    session = Session(work)
    session.start_display()
    os.environ.update({name: session.env[name] for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi
    # A control whose action opens a modal dialog answers only when the dialog closes.
    Atspi.set_timeout(3000, 15000)
    reader = session.start(["/usr/bin/python3", os.path.join(HERE, "a11y_reader.py"),
                            os.path.join(work, "reader.json")], stdout=subprocess.DEVNULL,
                           stderr=open(os.path.join(work, "reader.log"), "w"))
    rng = random.Random(seed)
    monkey = Monkey(session, Atspi, vorlen, rng)
    started = time.monotonic()
    steps = 0
    try:
        monkey.launch()
        monkey.open_demo()
        monkey.pump(10)
        while time.monotonic() - started < minutes * 60 and not stop:
            monkey.step()
            steps += 1
            if reader.poll() is not None:
                reader = session.start(["/usr/bin/python3", os.path.join(HERE, "a11y_reader.py"),
                                        os.path.join(work, "reader.json")], stdout=subprocess.DEVNULL,
                                       stderr=open(os.path.join(work, "reader.log"), "a"))
            if steps % 50 == 0:
                print("%.0fs steps %d starts %d reports %d" % (time.monotonic() - started, steps,
                                                               monkey.counts["starts"], len(reports(work))),
                      flush=True)
    except KeyboardInterrupt:
        pass
    finally:
        session.stop()
    summary = dict(monkey.counts, seed=seed, steps=steps, seconds=round(time.monotonic() - started),
                   reports=reports(work))
    try:
        with open(os.path.join(work, "reader.json"), encoding="utf-8") as file:
            summary["reader"] = json.load(file)
    except (OSError, ValueError):
        pass
    with open(os.path.join(work, "summary.json"), "w", encoding="utf-8") as file:
        json.dump(summary, file, indent=1)
    print(json.dumps({key: value for key, value in summary.items() if key != "names"}, indent=1))


if __name__ == "__main__":
    main()
