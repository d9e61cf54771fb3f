#!/usr/bin/python3
"""Opens every menu of the real program through the accessibility tree and activates every item, as a screen reader's
person does, with a screen reader listening beside it (scripts/a11y_reader.py) and a walker reading the whole tree
over and over (tests/Editor/Window/tree_walker.py).

On a private X server with openbox, a tray host, a session bus and the accessibility bus, the program starts with a
demo project in its projects folder: a marker, a mistake flag and music on its timeline, and a screenshot an earlier
run took. The crawl goes through the tray's menu, the recording toolbar's menus, the screenshot editor's, the
library's menu bar, its sort menu and a card's right-click menu, the editor's menu bar and the menus of its buttons
(top bar, assets, preview, timeline and every inspector tab), the right-click menus of its timeline (a clip, the
marker and the flag on the ruler, the music), the export sheet's Share menu, every settings pane's menus and the Copy
menu of its values, the right-click menu of a text field, and, with an account backend of its own on loopback, the
sign-in window's menus and the signed-in Account pane's. Each menu is read (role, and each item's name, states and
actions) and each item pressed through its action; what the item opens is answered as a person would: a dialog once
confirmed (Return) and once cancelled (Escape), a new window closed. A take an item started is paused and stopped
from the tray's menu. When an item ends the program it starts again and the crawl goes on. At the end it lists the
menus read, the items pressed and what it could not reach, and fails on a menu or item the tree does not describe, a
program that crashed (a fatal signal, a sanitizer report, a fault in the kernel's log) or ended with a status other
than 0, a launch that never showed, and a reader that stopped.

Usage: crawl_menus.py <vorlen> <work folder> [part]: shell (the tray, the toolbar, the screenshot editor and the
library), editor-bar-1, -2 and -3 (the editor's menu bar in three), editor (the menus of the editor's buttons, its
right-click menus and the export sheet's Share menu), settings (with the account's), or all (the default).
VORLEN_CRAWL_VERBOSE=1 prints each press. Exit status 77 when a tool it needs is missing.
"""

import faulthandler
import glob
import http.server
import json
import os
import shutil
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests", "Editor", "Window"))
import drive_editor as d  # noqa: E402

# Items the crawl leaves to its own steps: the captions' transcription is started and waited for where the AI menu
# needs it. A take an item starts is stopped from the tray's menu, and an export is cancelled, as a person does. The
# desktop's file manager and browser are stand-ins that answer at once.
HELD_BACK = ("Transcribe",)
TAKE_WINDOWS = ("Recording controls", "Recording start")
# Items pressed again under their new name once pressed: a window left full screen covers the desktop's panel, its
# tray too, for the rest of the crawl.
UNDONE_BY = {"Enter Full Screen": "Exit Full Screen"}
# Buttons pressed to find their menus; others are left alone (a take, an export, the window's own close).
BUTTON_AVOID = ("Close", "Delete Recording", "Display", "Window", "Area", "Screenshot", "Capture Text",
                "Record", "Watch Full Screen", "Send", "Play", "Transcribe", "Import", "Choose Image",
                "Add your own wallpaper", "Pick Colors", "Custom", "Color #", "Settings", "New Recording",
                "Show in Files", "Show in File Manager", "AI model settings", "Check On-device model",
                "Setup Connect", "Connect Claude")
TOOLBAR_MENUS = ("Device", "Camera", "System audio", "Microphone", "Projects")
INSPECTOR_TABS = ("Background", "Screen", "Cursor", "Zoom", "Camera", "Captions", "Audio", "Keystrokes", "Markers",
                  "Secret Shield")
MENU_ROLES = ("popup menu", "menu")
# The crawl in parts, each on a desktop of its own, side by side as the test runner's entries.
EDITOR_BAR_PARTS = {"editor-bar-1": ("Vorlen", "File", "Edit"), "editor-bar-2": ("View", "Playback"),
                    "editor-bar-3": ("Timeline", "Markers", "Record", "Window", "Help")}
PARTS = ("shell", "editor", "settings", "all") + tuple(EDITOR_BAR_PARTS)
WINDOW_ROLES = ("frame", "dialog", "alert", "file chooser", "window", "filler")


class Crawl:
    def __init__(self, session, Atspi, vorlen):
        from gi.repository import GLib
        self.session = session
        self.Atspi = Atspi
        self.vorlen = vorlen
        self.context = GLib.MainContext.default()
        self.program = None
        self.app = None
        self.read = {}
        self.pressed = []
        self.faults = []
        self.unreached = []
        self.exits = []
        self.launches = 0
        self.probed = set()
        self.nodes = {}
        self.answered = []
        self.takes = []
        self.tray_trouble = None
        self.started = time.monotonic()
        self.events = []
        self.listener = Atspi.EventListener.new(self.on_event)
        self.listener.register("object:children-changed")

    # --- the program --------------------------------------------------------------------------------------------

    def on_event(self, event):
        try:
            if event.source.get_role() == self.Atspi.Role.APPLICATION:
                self.events.append(event.type)
        except Exception:
            pass

    def pump(self, seconds=0.0):
        end = time.monotonic() + seconds
        while True:
            while self.context.pending():
                self.context.iteration(False)
            if time.monotonic() >= end:
                return
            time.sleep(0.02)

    def alive(self):
        return self.program is not None and self.program.poll() is None

    def note_exit(self, what):
        status = self.program.returncode
        self.exits.append((what, status))
        if status != 0:
            self.faults.append("the program ended with status %s after %s" % (status, what))

    def launch(self):
        if self.alive():
            return
        self.launches += 1
        name = "vorlen-%d.log" % self.launches
        log = open(os.path.join(self.session.work, name), "w")
        self.program = self.session.start([self.vorlen], stdout=log, stderr=log)
        # A launch that ends before it shows (handed to an instance still quitting, say) is told as such.
        program = self.program
        self.app = d.wait_for("the program on the accessibility bus",
                              lambda: d.application(self.Atspi, program.pid) or program.poll() is not None,
                              timeout=120)
        if program.poll() is not None:
            d.fail("launch %d ended with status %s before it showed on the accessibility bus (see %s)" % (
                self.launches, program.returncode, name))
        try:
            self.app.set_cache_mask(self.Atspi.Cache.NONE)
        except Exception:
            pass
        d.wait_for("the program's first window", lambda: self.windows(), timeout=120)

    def restart_if_ended(self, what):
        if not self.alive():
            self.note_exit(what)
            self.launch()
            return True
        return False

    def children(self):
        found = []
        try:
            for index in range(self.app.get_child_count()):
                child = self.app.get_child_at_index(index)
                if child is not None and d.showing(child, self.Atspi):
                    found.append(child)
        except Exception:
            pass
        return found

    def windows(self):
        return [node for node in self.children() if role(node) not in MENU_ROLES]

    def menus(self):
        return [node for node in self.children() if role(node) in MENU_ROLES]

    def window(self, name):
        for node in self.windows():
            if title_of(node) == name:
                return node
        return None

    def key(self, *keys):
        self.xdotool("key", *keys)

    def close_menus(self):
        for _ in range(4):
            if not self.menus():
                return
            self.key("Escape")
            self.pump(0.15)

    # --- answering what an item opened ---------------------------------------------------------------------------

    def settle(self, before, answer):
        """Answers the windows that showed since `before` (names of the windows then): a dialog first with Return or
        Escape, then with Escape, and a window that stays with Alt+F4, as a person closes it. True when one showed."""
        seen = False
        tries = {}
        for _ in range(12):
            self.pump(0.3)
            if not self.alive():
                return seen
            # A take that started is stopped from the tray's menu (end_take), not answered window by window.
            if self.taking():
                return True
            new = [node for node in self.windows() if title_of(node) not in before]
            if not new:
                if self.menus():
                    self.close_menus()
                    continue
                return seen
            seen = True
            node = new[-1]
            name = d.name_of(node)
            self.answered.append("%s %r" % (role(node), name))
            tried = tries.get(name, 0)
            tries[name] = tried + 1
            self.focus(node, name)
            # A dialog or an overlay (the screenshot's picker) is answered; a window is closed.
            if tried == 0 and answer == "confirm" and name.startswith("Picker on "):
                # A display is picked with a click on it.
                box = node.get_extents(self.Atspi.CoordType.SCREEN)
                self.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
            elif tried == 0 and role(node) != "frame":
                self.key("Return" if answer == "confirm" else "Escape")
            elif tried <= 1:
                self.key("Escape")
            else:
                self.key("alt+F4")
            d.wait_for_quietly(lambda: not d.showing(node, self.Atspi), 1.5)
        return seen

    def focus(self, node, name):
        try:
            if node.get_state_set().contains(self.Atspi.StateType.ACTIVE):
                return
        except Exception:
            return
        found = self.xdotool("search", "--onlyvisible", "--name", "^%s$" % escape(name)).split()
        for window in found[-1:]:
            self.xdotool("windowactivate", window)
            d.wait_for_quietly(lambda: node.get_state_set().contains(self.Atspi.StateType.ACTIVE), 2)

    def xdotool(self, *arguments):
        try:
            return subprocess.run(["xdotool", *arguments], env=self.session.env, capture_output=True, text=True,
                                  timeout=10).stdout
        except subprocess.TimeoutExpired:
            return ""

    # --- menus ----------------------------------------------------------------------------------------------------

    def describe(self, menu, path):
        """The menu's items as the tree tells them; a fault for each that a screen reader could not announce."""
        items = []
        if role(menu) not in MENU_ROLES:
            self.faults.append("%s: the menu's role is %r" % (" › ".join(path), role(menu)))
        for index in range(menu.get_child_count()):
            item = menu.get_child_at_index(index)
            if item is None:
                continue
            kind = role(item)
            if kind == "separator":
                continue
            name = d.name_of(item).split("\t")[0]
            states = item.get_state_set()
            if not states.contains(self.Atspi.StateType.VISIBLE):
                continue
            actions = action_names(item)
            if kind not in ("menu item", "check menu item", "radio menu item", "menu"):
                self.faults.append("%s › %s: role %r" % (" › ".join(path), name, kind))
            if not name:
                self.faults.append("%s: item %d has no name" % (" › ".join(path), index))
            enabled = states.contains(self.Atspi.StateType.ENABLED)
            if enabled and not actions:
                self.faults.append("%s › %s: no action" % (" › ".join(path), name))
            items.append({"name": name, "enabled": enabled, "actions": actions,
                          "checked": states.contains(self.Atspi.StateType.CHECKED), "submenu": "ShowMenu" in actions})
        self.read[" › ".join(path)] = items
        return items

    def crawl(self, path, open_menu, depth=0):
        """Opens the menu with `open_menu()` (the menu's node, or None), reads it, and presses each item."""
        menu = self.opened(path, open_menu)
        if menu is None:
            return
        items = self.describe(menu, path)
        print("%4.0f s  %s: %d items" % (time.monotonic() - self.started, " › ".join(path), len(items)), flush=True)
        self.close_menus()
        for item in items:
            if not item["enabled"] or item["name"].startswith(HELD_BACK):
                if item["enabled"]:
                    self.unreached.append("%s › %s (held back: the captions step transcribes)" % (
                        " › ".join(path), item["name"]))
                continue
            if item["submenu"]:
                if depth < 3:
                    self.crawl(path + [item["name"]], lambda name=item["name"]: self.open_submenu(
                        open_menu, path, name), depth + 1)
                continue
            for answer in ("confirm", "cancel"):
                if not self.press_item(path, open_menu, item["name"], answer):
                    break
        # An item may enable another (a screenshot taken enables its editing): those are pressed too.
        disabled = [item["name"] for item in items if not item["enabled"]]
        if disabled and depth == 0:
            menu = self.opened(path, open_menu)
            now = self.describe(menu, path) if menu is not None else []
            self.close_menus()
            for item in now:
                if item["enabled"] and item["name"] in disabled and not item["submenu"] and \
                        not item["name"].startswith(HELD_BACK):
                    for answer in ("confirm", "cancel"):
                        if not self.press_item(path, open_menu, item["name"], answer):
                            break

    def opened(self, path, open_menu):
        for attempt in range(2):
            self.restart_if_ended("reaching " + " › ".join(path))
            self.close_menus()
            try:
                menu = open_menu()
            except Exception as error:
                menu = None
                last = str(error)
            else:
                last = "no menu showed"
            if menu is not None:
                return menu
            if not self.alive():
                self.note_exit("opening " + " › ".join(path))
                self.launch()
        self.unreached.append("%s (%s)" % (" › ".join(path), last))
        return None

    def open_submenu(self, open_menu, path, name):
        menu = open_menu()
        if menu is None:
            return None
        item = child_named(menu, name)
        if item is None:
            return None
        do_action(item)
        return d.wait_for_quietly(lambda: showing_child_menu(item, self.Atspi), 3)

    def press_item(self, path, open_menu, name, answer):
        """Presses the item; True when it opened a window that was answered (so the other answer is worth a try)."""
        label = " › ".join(path + [name])
        menu = self.opened(path, open_menu)
        if menu is None:
            return False
        item = child_named(menu, name)
        if item is None:
            self.unreached.append(label + " (gone when the menu opened again)")
            self.close_menus()
            return False
        before = [title_of(node) for node in self.windows()]
        # An item that opens a modal dialog answers once the dialog closed: the crawl does not wait for that.
        self.Atspi.set_timeout(800, 10000)
        do_action(item)
        self.Atspi.set_timeout(3000, 10000)
        self.pressed.append(label + ("" if answer == "confirm" else " (cancelled)"))
        seen = self.settle(before, answer)
        self.end_take(label, before)
        if os.environ.get("VORLEN_CRAWL_VERBOSE"):
            print("%4.0f s    pressed %s%s" % (time.monotonic() - self.started, label,
                                             " (answered: %s)" % self.answered[-1] if seen else ""), flush=True)
        self.close_menus()
        if self.restart_if_ended(label):
            return False
        if name in UNDONE_BY:
            self.undo_press(path, open_menu, name)
        return seen

    def undo_press(self, path, open_menu, name):
        """Presses the item the press turned `name` into (Exit Full Screen), as a person who looked goes back."""
        back = UNDONE_BY[name]
        for _ in range(3):
            menu = self.opened(path, open_menu)
            item = child_named(menu, back) if menu is not None else None
            if item is not None:
                do_action(item)
                self.pressed.append(" › ".join(path + [back]))
                if os.environ.get("VORLEN_CRAWL_VERBOSE"):
                    print("%4.0f s    pressed %s" % (time.monotonic() - self.started, self.pressed[-1]), flush=True)
                self.close_menus()
                return
            self.close_menus()
            self.pump(0.5)
        self.faults.append("%s: the menu names no %s after the press" % (" › ".join(path + [name]), back))

    def taking(self):
        return any(self.window(name) is not None for name in TAKE_WINDOWS)

    def end_take(self, label, before):
        """A take that a press started (a display picked) is paused and stopped from the tray's menu, which reads
        differently while one runs; where the menu cannot open (a picker holds the pointer), from the pill, and a
        start that waits is cancelled. The saved take's windows are then closed."""
        if not self.alive() or not self.taking():
            return
        self.takes.append(label)
        # Read as it opens for each press: before the pause, and paused, when its pause row says Resume.
        for name, read_as in (("Pause Recording", "tray during a take"),
                              ("Stop Recording", "tray during a paused take")):
            menu = None
            for _ in range(2):
                self.close_menus()
                menu = self.tray_menu()
                if menu is not None:
                    break
            if menu is None:
                self.faults.append("the tray's menu did not open during the take %s (%s); the take is stopped "
                                   "from its pill" % (label, self.tray_trouble))
                break
            if read_as not in self.read:
                self.describe(menu, [read_as])
            if name == "Stop Recording" and child_named(menu, "Resume Recording") is None:
                self.faults.append("%s names no Resume Recording while the take %s is paused" % (read_as, label))
            item = child_named(menu, name)
            if item is None:
                self.faults.append("%s has no %s while the take %s runs" % (read_as, name, label))
                self.close_menus()
                break
            do_action(item)
            self.pressed.append("%s › %s" % (read_as, name))
            self.close_menus()
            if name == "Pause Recording" and d.wait_for_quietly(
                    lambda: self.control("Recording controls", "Resume"), 10) is None:
                self.faults.append("the tray's Pause Recording did not pause the take %s" % label)
        if d.wait_for_quietly(lambda: not self.taking(), 10) is None:
            for window, button in (("Recording controls", "Stop Recording"), ("Recording start", "Cancel")):
                node = self.control(window, button)
                if node is not None:
                    do_action(node)
                    self.pressed.append("%s › %s" % (window, button))
        if d.wait_for_quietly(lambda: not self.taking(), 120) is None:
            self.faults.append("the take %s started did not stop" % label)
            return
        self.settle(before, "cancel")

    def menu_after(self, press, timeout=1.5):
        """The pop-up menu that shows after `press()`: the application tells a child added."""
        before = {id_of(node) for node in self.menus()}
        self.pump()
        self.events.clear()
        press()
        deadline = time.monotonic() + timeout
        while True:
            self.pump(0.05)
            if "object:children-changed:add" in self.events or time.monotonic() >= deadline:
                menu = next((node for node in self.menus() if id_of(node) not in before), None)
                if menu is not None or time.monotonic() >= deadline:
                    return menu
                self.events.clear()

    # --- the ways to a menu ----------------------------------------------------------------------------------------

    def control(self, window_name, name, roles=("push button",)):
        """The shown control; found again only when the one found before went (a walk of the editor takes seconds)."""
        key = (window_name, name, roles)
        known = self.nodes.get(key)
        if known is not None and role(known) in roles and d.name_of(known) == name and d.showing(known, self.Atspi):
            return known
        frame = self.window(window_name)
        if frame is None:
            return None
        found = d.find(frame, lambda node: role(node) in roles and d.name_of(node) == name and
                       d.showing(node, self.Atspi))
        self.nodes[key] = found
        return found

    def menu_bar(self, window_name):
        frame = self.window(window_name)
        if frame is None:
            return None
        bar = next((child for child in children_of(frame) if role(child) == "menu bar"), None)
        return bar if bar is not None else d.find(frame, lambda node: role(node) == "menu bar")

    def button_menu(self, window_name, name, prepare=None):
        def open_menu():
            if prepare is not None:
                prepare()
            button = self.control(window_name, name, ("push button", "toggle button", "combo box"))
            if button is None:
                return None
            if "ShowMenu" in action_names(button):
                return self.menu_after(lambda: do_action(button, "ShowMenu"))
            return self.menu_after(lambda: do_action(button))
        return open_menu

    def right_click_menu(self, window_name, find_target, prepare=None):
        def open_menu():
            if prepare is not None:
                prepare()
            frame = self.window(window_name)
            if frame is None:
                return None
            target = find_target(frame)
            if target is None:
                return None
            self.focus(frame, window_name)
            box = target.get_extents(self.Atspi.CoordType.SCREEN)
            return self.menu_after(lambda: self.xdotool("mousemove", str(box.x + box.width // 2),
                                                        str(box.y + box.height // 2), "click", "3"))
        return open_menu

    def bar_menus(self, window_name, prepare=None, only=None):
        """The menus of the window's menu bar (those titled in `only`, when given), each opened from its title as a
        person does; a title of `only` that the bar lacks is listed as not reached."""
        if prepare is not None:
            prepare()
        bar = self.menu_bar(window_name)
        if bar is None:
            self.faults.append(window_name + " has no menu bar")
            return
        titles = [d.name_of(bar.get_child_at_index(index)) for index in range(bar.get_child_count())]
        if only is not None:
            self.unreached += ["%s › %s (not in the menu bar)" % (window_name, title) for title in only
                               if title not in titles]
            titles = [title for title in titles if title in only]
        for title in titles:
            def open_menu(title=title):
                if prepare is not None:
                    prepare()
                bar = self.menu_bar(window_name)
                item = child_named(bar, title) if bar is not None else None
                if item is None:
                    return None
                self.focus(self.window(window_name), window_name)
                do_action(item, "ShowMenu")
                return d.wait_for_quietly(lambda: showing_child_menu(item, self.Atspi), 4)
            self.crawl([window_name, title], open_menu)

    def tray_menu(self):
        """The tray icon's menu, opened with a right-click on the icon in the tray host. None when it did not open,
        with the reason in `tray_trouble`: a window over the icon takes the click as it would take a person's."""
        icon = d.wait_for_quietly(self.tray_icon, 20)
        if icon is None:
            self.tray_trouble = "the tray host holds no icon of the program"
            return None
        self.xdotool("mousemove", "--window", icon, "5", "5")
        under = self.xdotool("getmouselocation", "--shell")
        under = next((line.split("=")[1] for line in under.splitlines() if line.startswith("WINDOW=")), "")
        if under and under != icon and under not in self.ancestors(icon):
            self.tray_trouble = "a window covers the tray icon: %s" % self.named(under)
            return None
        menu = self.menu_after(lambda: self.xdotool("click", "3"), timeout=4)
        self.tray_trouble = None if menu is not None else "no menu showed after a right-click on the icon"
        return menu

    def tray_icon(self):
        """The program's window that the tray host embedded: one with a window of the host among its ancestors."""
        hosts = set(self.xdotool("search", "--class", "trayer").split())
        for window in self.xdotool("search", "--pid", str(self.program.pid)).split():
            if hosts & set(self.ancestors(window)):
                return window
        return None

    def ancestors(self, window, levels=6):
        """The window's parents up to a child of the root window, nearest first (decimal ids, as xdotool's)."""
        found = []
        for _ in range(levels):
            tree = subprocess.run(["xwininfo", "-children", "-id", window], env=self.session.env,
                                  capture_output=True, text=True, timeout=10).stdout
            parent = next((line.split()[3] for line in tree.splitlines()
                           if line.strip().startswith("Parent window") and "root window" not in line), None)
            if parent is None:
                break
            window = str(int(parent, 16))
            found.append(window)
        return found

    def named(self, window):
        """A top-level window told by the names of the windows in it (a window manager's frame has none)."""
        tree = subprocess.run(["xwininfo", "-tree", "-id", window], env=self.session.env, capture_output=True,
                              text=True, timeout=10).stdout
        names = [line.split('"')[1] for line in tree.splitlines() if line.count('"') >= 2 and line.split('"')[1]]
        return "%s (%s)" % (window, ", ".join(dict.fromkeys(names)) or "no name")

    def ensure_window(self, name, open_window):
        def prepare():
            if self.window(name) is None:
                self.close_menus()
                # A minimized window (Window › Minimize) comes back as a click on its taskbar entry brings it.
                for window in self.xdotool("search", "--name", "^%s( \u2014 .*)?$" % escape(name)).split():
                    self.xdotool("windowactivate", window)
                if d.wait_for_quietly(lambda: self.window(name), 3) is None:
                    open_window()
                    d.wait_for_quietly(lambda: self.window(name), 20)
        return prepare

    def open_from_tray(self, item_name):
        def go():
            menu = self.tray_menu()
            item = child_named(menu, item_name) if menu is not None else None
            if item is not None:
                do_action(item)
            self.pump(0.5)
            self.close_menus()
        return go

    def open_demo(self):
        # An item may have moved the project to the Trash or deleted it: the crawl goes on with a fresh copy.
        if not os.path.exists(self.demo):
            shutil.copytree(self.sample, self.demo)
        # The launch that hands the bundle over is a process of the session too: its crash fails the crawl. Made
        # while the program quits (an item ended it), it waits for that one to end and is the program itself then.
        self.launches += 1
        log = open(os.path.join(self.session.work, "vorlen-%d.log" % self.launches), "w")
        handing = self.session.start([self.vorlen, self.demo], stdout=log, stderr=log)

        def settled():
            if handing.poll() is not None:
                return "ended"
            if not self.alive() and d.application(self.Atspi, handing.pid) is not None:
                return "running"
            return None
        outcome = d.wait_for_quietly(settled, 120)
        if outcome == "running":
            self.note_exit("quitting, as a launch came")
            self.program = handing
            self.app = d.application(self.Atspi, handing.pid)
            try:
                self.app.set_cache_mask(self.Atspi.Cache.NONE)
            except Exception:
                pass
            return
        if outcome is None or handing.returncode != 0:
            self.faults.append("the launch that opens %s ended with status %s" % (self.demo, handing.poll()))

    def buttons_with_menus(self, window_name, prepare, scope=None, label=None, roles=("push button", "combo box")):
        """Presses each showing button of the window (or of `scope(frame)`) that is not left alone; each whose press
        shows a pop-up menu is crawled as a menu. Others' windows are answered with Escape."""
        prepare()
        frame = self.window(window_name)
        if frame is None:
            self.unreached.append("the buttons of " + window_name + " (the window did not show)")
            return
        root = scope(frame) if scope is not None else frame
        if root is None:
            return
        # A press may show more buttons (a panel opened): the window is read again until none are new.
        for _ in range(3):
            if not self.probe_buttons(window_name, prepare, root, label, roles):
                return
            prepare()
            root = self.window(window_name)
            if root is None:
                return

    def probe_buttons(self, window_name, prepare, root, label, roles):
        """Presses the buttons under `root` not pressed before; false when there were none."""
        names = []
        for node in d.walk(root):
            if role(node) in roles and d.showing(node, self.Atspi):
                name = d.name_of(node)
                # The export sheet and the inspector's tabs are opened where their menus are crawled.
                if name and name not in names and not any(name.startswith(word) for word in BUTTON_AVOID) and \
                        name != "Export" and name not in INSPECTOR_TABS and (window_name, name) not in self.probed:
                    names.append(name)
        for name in names:
            key = "%s › %s" % (label or window_name, name)
            # A button that shows beside every tab or pane is pressed once.
            if (window_name, name) in self.probed:
                continue
            self.probed.add((window_name, name))
            prepare()
            before = [title_of(node) for node in self.windows()]
            button = self.control(window_name, name, ("push button", "combo box"))
            if button is None:
                continue
            # The press answers once its slot ran, after the menu's showing was told on the same connection.
            menu = self.menu_after(lambda: do_action(button, "ShowMenu" if "ShowMenu" in action_names(button)
                                                     else None), timeout=0.4)
            if menu is not None:
                self.close_menus()
                self.crawl([label or window_name, name], self.button_menu(window_name, name, prepare))
            else:
                self.settle(before, "cancel")
            self.restart_if_ended("pressing " + key)
        return bool(names)

    # --- the whole crawl -------------------------------------------------------------------------------------------

    def run(self, part):
        # Named as the project is, so a rename that keeps the name it offers keeps the bundle.
        self.demo = os.path.join(self.session.env["VORLEN_PROJECTS_FOLDER"], os.path.basename(self.sample))
        self.launch()
        if part in ("shell", "all"):
            self.shell()
        title = os.path.basename(self.demo)
        if part in EDITOR_BAR_PARTS or part == "all":
            editor = self.ensure_window(title, self.open_demo)
            editor()
            self.bar_menus(title, editor, EDITOR_BAR_PARTS.get(part))
        if part in ("editor", "all"):
            self.editor(title)
        if part in ("settings", "all"):
            self.settings()
            self.account()

    def shell(self):
        self.crawl(["tray"], self.tray_menu)
        self.screenshot_editor()
        toolbar = self.ensure_window("Recording toolbar", self.open_from_tray("New Recording…"))
        for name in TOOLBAR_MENUS:
            self.crawl(["Recording toolbar", name], self.button_menu("Recording toolbar", name, toolbar))
        library = self.ensure_window("Library", self.open_from_tray("Library"))
        library()
        self.bar_menus("Library", library)
        self.crawl(["Library", "Sort"], self.button_menu("Library", "Sort", library))
        self.crawl(["Library", "right-click on a card"], self.right_click_menu(
            "Library", lambda frame: first_item(frame, "Projects", self.Atspi), library))
        # Qt's own menu of a text field.
        self.crawl(["Library", "right-click on Search"], self.right_click_menu(
            "Library", lambda frame: d.find(frame, lambda node: role(node) == "text" and d.name_of(node) == "Search"),
            library))

    def screenshot_editor(self):
        """The editor of the screenshot the tray's Take Screenshot took: its menu bar and its buttons' menus."""
        before = [title_of(node) for node in self.windows()]
        self.open_from_tray("Edit Last Screenshot")()
        new = d.wait_for_quietly(lambda: [node for node in self.windows() if title_of(node) not in before], 10)
        if not new:
            self.unreached.append("the screenshot editor (Edit Last Screenshot opened no window)")
            return
        name = title_of(new[0])
        prepare = self.ensure_window(name, self.open_from_tray("Edit Last Screenshot"))
        if self.menu_bar(name) is not None:
            self.bar_menus(name, prepare)
        self.buttons_with_menus(name, prepare, label="the screenshot editor " + name)
        frame = self.window(name)
        if frame is not None:
            self.focus(frame, name)
            self.key("alt+F4")

    def editor(self, title):
        editor = self.ensure_window(title, self.open_demo)
        editor()
        if self.window(title) is None:
            self.unreached.append("the editor (%s did not open)" % title)
            return
        self.lane_menus(title, editor)
        self.buttons_with_menus(title, editor, label=title + " (top bar, assets, preview, timeline)")
        for tab in INSPECTOR_TABS:
            def on_tab(tab=tab):
                editor()
                button = self.control(title, tab)
                if button is not None:
                    do_action(button)
                    self.pump(0.3)
            if tab == "Captions" and self.transcribe(title, on_tab):
                self.probed.add((title, "AI"))
                self.crawl([title, "Captions tab", "AI"], self.button_menu(title, "AI", on_tab))
            self.buttons_with_menus(title, on_tab, label="%s › %s tab" % (title, tab))
        self.share(title, editor)

    def lane_menus(self, title, editor):
        """The right-click menus of the timeline's items, before the other menus remove them: a clip, the demo's
        marker and mistake flag on the ruler, its music. What they removed is put back for the crawl after."""
        editor()
        # The lanes shown as a person shows them, from the top bar's Timelines menu.
        open_lanes = self.button_menu(title, "Timelines", editor)
        for lane in ("Audio", "Markers"):
            menu = self.opened([title, "Timelines"], open_lanes)
            item = child_named(menu, lane) if menu is not None else None
            if item is not None and not item.get_state_set().contains(self.Atspi.StateType.CHECKED):
                do_action(item)
            self.close_menus()
        frame = self.window(title)
        # The clip's last: deleting the demo's only clip leaves nothing under the music.
        for lane in ("Audio lane", "Time ruler", "Record lane"):
            names = shown_items(frame, lane, self.Atspi) if frame is not None else []
            if not names:
                self.unreached.append("%s › right-click on the %s (the lane shows no item)" % (title, lane))
            elif lane == "Time ruler":
                for name in names:
                    self.crawl([title, "right-click on %s in the %s" % (name, lane)], self.right_click_menu(
                        title, lambda frame, name=name: item_in(frame, "Time ruler", name, self.Atspi), editor))
            else:
                # A clip split or deleted leaves another first: the lane's first item each time.
                self.crawl([title, "right-click on the %s's first item" % lane], self.right_click_menu(
                    title, lambda frame, lane=lane: first_item(frame, lane, self.Atspi), editor))
        # Through the open window, as an agent's call goes.
        if self.alive():
            prepare_timeline(self.vorlen, self.session.env, self.demo)

    def transcribe(self, title, on_tab):
        """The captions' menus (export, AI) show once there are captions: the demo's narration is transcribed."""
        on_tab()
        # The editor may be transcribing already, with the AI menu's button off until it is done.
        button = self.control(title, "Transcribe")
        if button is not None:
            do_action(button)

        def ready():
            ai = self.control(title, "AI")
            return ai is not None and ai.get_state_set().contains(self.Atspi.StateType.ENABLED)
        if d.wait_for_quietly(ready, 180) is None:
            self.unreached.append("the Captions tab's AI menu (the transcription did not finish)")
            return False
        return True

    def share(self, title, editor):
        """The export sheet's Share menu, on its done page once the demo is exported to a file."""
        editor()
        button = self.control(title, "Export")
        if button is None:
            self.unreached.append("the export sheet's Share menu (no Export button)")
            return
        do_action(button)

        def start():
            button = d.wait_for_quietly(lambda: self.control("Export", "Export to file"), 20)
            if button is None:
                return False
            before = len(self.windows())
            do_action(button)
            # The file dialog offers a name in the projects folder: Return takes it.
            if d.wait_for_quietly(lambda: len(self.windows()) > before, 20):
                self.key("Return")
            return True
        if not start():
            self.unreached.append("the export sheet's Share menu (the sheet did not open)")
            return
        # The first run is cancelled as it runs, as a person who changed their mind does; the sheet's form is back.
        running = d.wait_for_quietly(lambda: self.control("Export", "Cancel export") or
                                     self.control("Export", "Share\u2026"), 120)
        if running is not None and d.name_of(running) == "Cancel export":
            do_action(running)
            self.pressed.append("Export › Cancel export")
            if not start():
                self.faults.append("the export sheet's form did not come back once its export was cancelled")
                return
        else:
            self.unreached.append("Export › Cancel export (the export ended before it could be cancelled)")
        if d.wait_for_quietly(lambda: self.control("Export", "Share\u2026"), 300) is None:
            self.unreached.append("the export sheet's Share menu (the export did not finish)")
            return
        self.crawl(["Export", "Share…"], self.button_menu("Export", "Share\u2026"))

    def settings(self, only=None):
        def open_settings():
            menu = self.tray_menu()
            item = next((child for child in children_of(menu) if d.name_of(child).startswith("Settings")), None) \
                if menu is not None else None
            if item is not None:
                do_action(item)
            self.pump(0.5)
            self.close_menus()
        settings = self.ensure_window("Settings", open_settings)
        settings()
        frame = self.window("Settings")
        if frame is None:
            self.unreached.append("the settings window (did not open)")
            return
        panes = [d.name_of(node) for node in d.walk(frame) if role(node) in ("push button", "list item", "page tab")
                 and d.name_of(node) in ("General", "Appearance", "Keyboard", "Recording", "Screenshots", "Editor",
                                         "Playback", "Audio", "Captions", "Export", "Custom Storage", "Account")]
        for pane in dict.fromkeys(panes):
            if only is not None and pane not in only:
                continue
            def on_pane(pane=pane):
                settings()
                node = d.find(self.window("Settings") or frame, lambda n: d.name_of(n) == pane and role(n) in (
                    "push button", "list item", "page tab") and d.showing(n, self.Atspi))
                if node is not None:
                    do_action(node)
                    self.pump(0.3)
            # The panes' menus are their pickers; their buttons record shortcuts, clear fields, sign in and out.
            self.buttons_with_menus("Settings", on_pane, label="Settings › %s pane" % pane, roles=("combo box",))
            self.value_menu(pane, on_pane)

    def value_menu(self, pane, on_pane):
        """The Copy menu of the pane's first value row (a version, a folder), where the pane has one."""
        on_pane()
        frame = self.window("Settings")
        value = value_text(frame, self.Atspi) if frame is not None else None
        if value is None:
            return
        self.crawl(["Settings › %s pane" % pane, "right-click on the value %r" % d.name_of(value)],
                   self.right_click_menu("Settings", lambda frame: value_text(frame, self.Atspi), on_pane))

    def account(self):
        """The sign-in window's menus, then, signed in at a backend of the crawl's own, the Account pane's: the
        session is kept in the session's keyring."""
        server = AccountServer(self.session.work)
        try:
            self.session.env.update({"VORLEN_SUPABASE_URL": server.base, "VORLEN_SUPABASE_KEY": "test-publishable-key",
                                     "SSL_CERT_FILE": server.certificate})
            # Started again with the backend named: the launch waits at the sign-in window.
            self.end_program("the settings' crawl")
            self.launch()
            title = "Sign in to Vorlen"
            if self.window(title) is None:
                self.unreached.append("the sign-in window (the launch showed %s)" % [
                    d.name_of(node) for node in self.windows()])
                return
            # Its bar's edit items work on the address field: an address typed, selected and copied before each
            # opening gives each of them something to do.
            def addressed():
                if self.type_address(title):
                    self.key("ctrl+a")
                    self.key("ctrl+c")
            self.bar_menus(title, addressed)
            # Its address field's text menu, read with an address typed.
            self.type_address(title)
            self.crawl([title, "right-click on Email address"], self.right_click_menu(
                title, lambda frame: address_field(frame), self.ensure_window(title, lambda: None)))
            if not self.sign_in(server, title):
                return
            self.settings(("Account",))
        finally:
            server.stop()

    def sign_in(self, server, title):
        """An e-mail address sent, then the link of the mail handed over by a second launch, as the desktop does."""
        if not self.type_address(title):
            self.unreached.append("the Account pane (the sign-in window has no e-mail field)")
            return False
        self.key("Return")
        if d.wait_for_quietly(lambda: server.count("POST /auth/v1/otp"), 30) is None:
            self.unreached.append("the Account pane (the sign-in window sent no code)")
            return False
        handed = subprocess.run([self.vorlen, "vorlen://auth/callback?code=crawl-code"], env=self.session.env,
                                capture_output=True, text=True, timeout=120)
        if handed.returncode != 0:
            self.faults.append("the launch that hands the sign-in link over ended with status %s: %s" % (
                handed.returncode, handed.stderr))
            return False
        if d.wait_for_quietly(lambda: server.count("POST /auth/v1/token") and self.window(title) is None, 60) is None:
            self.unreached.append("the Account pane (the sign-in did not finish: %s)" % server.paths())
            return False
        return True

    def type_address(self, title):
        """The address typed in place of what the field held; false without the field."""
        frame = self.window(title)
        field = address_field(frame) if frame is not None else None
        if field is None:
            return False
        self.focus(frame, title)
        box = field.get_extents(self.Atspi.CoordType.SCREEN)
        self.xdotool("mousemove", str(box.x + box.width // 2), str(box.y + box.height // 2), "click", "1")
        self.key("ctrl+a")
        self.xdotool("type", "--delay", "30", "ada@example.org")
        return True

    def end_program(self, what):
        if not self.alive():
            return
        self.program.send_signal(signal.SIGTERM)
        try:
            self.program.wait(120)
        except subprocess.TimeoutExpired:
            self.faults.append("the program did not end on a signal after %s" % what)
            self.program.kill()
            self.program.wait()
        self.note_exit("a signal after " + what)

    def report(self):
        items = sum(len(items) for items in self.read.values())
        lines = ["menus read: %d, items read: %d, presses: %d, launches: %d" % (len(self.read), items,
                                                                             len(self.pressed), self.launches)]
        for path, entries in self.read.items():
            lines.append("  %s: %s" % (path, ", ".join(entry["name"] + ("" if entry["enabled"] else " (disabled)")
                                                      for entry in entries)))
        lines.append("not reached:")
        lines += ["  " + entry for entry in self.unreached] or ["  nothing"]
        lines.append("takes started and stopped: %s" % (", ".join(self.takes) or "none"))
        lines.append("exits: %s" % self.exits)
        return "\n".join(lines)


def title_of(window):
    """A window's name without what follows its title ("Demo.vorlen — Edited")."""
    return d.name_of(window).split(" \u2014 ")[0]


def escape(text):
    return "".join("\\" + char if char in "\\.^$*+?()[]{}|" else char for char in text)


def role(node):
    try:
        return node.get_role_name()
    except Exception:
        return ""


def id_of(node):
    try:
        return node.get_path() if hasattr(node, "get_path") else (node.get_name(), node.get_index_in_parent())
    except Exception:
        return None


def action_names(node):
    try:
        action = node.get_action_iface()
        return [action.get_action_name(index) for index in range(action.get_n_actions())] if action else []
    except Exception:
        return []


def do_action(node, name=None):
    """Presses through the tree; a press that opened a modal dialog is answered only once the dialog closes, so a
    missing reply is no failure: the crawl answers the dialog."""
    try:
        action = node.get_action_iface()
        names = [action.get_action_name(index) for index in range(action.get_n_actions())]
        action.do_action(names.index(name) if name in names else 0)
    except Exception as error:
        if "Did not receive a reply" not in str(error) and "Timeout" not in str(error):
            print("press failed: %s" % error, file=sys.stderr)


def children_of(node):
    found = []
    try:
        for index in range(node.get_child_count()):
            child = node.get_child_at_index(index)
            if child is not None:
                found.append(child)
    except Exception:
        pass
    return found


def child_named(node, name):
    for child in children_of(node):
        if d.name_of(child).split("\t")[0] == name:
            return child
    return None


def showing_child_menu(item, Atspi):
    for child in children_of(item):
        if role(child) in MENU_ROLES and d.showing(child, Atspi):
            return child
    return None


def wait_for_quietly(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = condition()
        except Exception:
            value = None
        if value:
            return value
        time.sleep(0.1)
    return None


def shown_items(frame, name, Atspi):
    """The names of the shown items of the list named `name` in the window."""
    holder = d.find(frame, lambda node: d.name_of(node) == name and d.showing(node, Atspi))
    names = []
    for child in children_of(holder) if holder is not None else []:
        try:
            box = child.get_extents(Atspi.CoordType.SCREEN)
        except Exception:
            continue
        if d.showing(child, Atspi) and box.width > 0 and box.height > 0 and d.name_of(child) not in names:
            names.append(d.name_of(child))
    return names


def item_in(frame, name, item, Atspi):
    holder = d.find(frame, lambda node: d.name_of(node) == name and d.showing(node, Atspi))
    return child_named(holder, item) if holder is not None else None


def address_field(frame):
    return d.find(frame, lambda node: role(node) == "text" and d.name_of(node) == "Email address")


def value_text(frame, Atspi):
    """The first shown value of a settings row: a text that takes focus to be copied, unlike the row's title."""
    return d.find(frame, lambda node: role(node) == "label" and d.name_of(node) and d.showing(node, Atspi) and
                  node.get_state_set().contains(Atspi.StateType.FOCUSABLE))


def first_item(frame, name, Atspi):
    """The first shown item of the list named `name` in the window: a card, a clip, a marker."""
    holder = d.find(frame, lambda node: d.name_of(node) == name and d.showing(node, Atspi))
    for child in children_of(holder) if holder is not None else []:
        try:
            box = child.get_extents(Atspi.CoordType.SCREEN)
        except Exception:
            continue
        if d.showing(child, Atspi) and box.width > 0 and box.height > 0:
            return child
    return None


d.wait_for_quietly = wait_for_quietly


class AccountServer:
    """The account backend on loopback over HTTPS: codes are sent, any sign-in link or code gives a session, the
    data calls answer empty; every request is kept."""

    def __init__(self, work):
        self.requests = []
        self.certificate = os.path.join(work, "account-certificate.pem")
        key = os.path.join(work, "account-key.pem")
        requests = self.requests
        session = {"access_token": "crawl-token", "refresh_token": "crawl-refresh", "expires_in": 3600,
                   "token_type": "bearer",
                   "user": {"id": "u-1", "email": "ada@example.org", "user_metadata": {"full_name": "Ada Lovelace"},
                            "app_metadata": {"provider": "email"}}}

        class Handler(http.server.BaseHTTPRequestHandler):
            def answer(self):
                path = self.path.split("?")[0]
                length = int(self.headers.get("Content-Length") or 0)
                if length:
                    self.rfile.read(length)
                requests.append("%s %s" % (self.command, path))
                if path == "/auth/v1/settings":
                    status, body = 200, {"external": {"google": True, "github": True, "apple": True, "email": True}}
                elif path in ("/auth/v1/token", "/auth/v1/verify"):
                    status, body = 200, session
                elif path == "/auth/v1/user":
                    status, body = 200, session["user"]
                elif path in ("/auth/v1/otp", "/auth/v1/logout") or path.startswith("/rest/v1/rpc/"):
                    status, body = 200, {}
                elif path.startswith("/rest/v1/"):
                    status, body = (200, []) if self.command == "GET" else (201, None)
                else:
                    status, body = 404, {}
                data = b"" if body is None else json.dumps(body).encode()
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            do_GET = do_POST = do_PATCH = do_DELETE = answer

            def log_message(self, *arguments):
                pass

        self.server = d.https_server(Handler, key, self.certificate)
        self.base = "https://127.0.0.1:%d" % self.server.server_address[1]

    def count(self, request):
        return self.requests.count(request)

    def paths(self):
        return ", ".join(dict.fromkeys(self.requests)) or "no request"

    def stop(self):
        self.server.shutdown()


def stand_ins(work, env):
    """xdg-open and the browser answer without starting anything: the file manager and web pages stay shut."""
    folder = os.path.join(work, "bin")
    os.makedirs(folder, exist_ok=True)
    for name in ("xdg-open", "gio", "x-www-browser", "sensible-browser", "firefox", "chromium", "nautilus"):
        path = os.path.join(folder, name)
        with open(path, "w", encoding="utf-8") as file:
            file.write("#!/bin/sh\necho \"$0 $*\" >> %s\nexit 0\n" % os.path.join(work, "opened.log"))
        os.chmod(path, 0o755)
    env["PATH"] = folder + os.pathsep + env.get("PATH", "")
    env["BROWSER"] = os.path.join(folder, "x-www-browser")


def agent(vorlen, env, tool, arguments):
    done = subprocess.run([vorlen, "agent", tool, json.dumps(arguments)], env=env, capture_output=True, text=True,
                          timeout=600)
    if done.returncode != 0:
        d.fail("vorlen agent %s failed: %s%s" % (tool, done.stdout, done.stderr))


def prepare_timeline(vorlen, env, bundle):
    for tool, arguments in (("add_marker", {"time": 1, "note": "Intro"}),
                            ("add_marker", {"time": 3, "duration": 1.5, "tag": "Mistake", "color": "#E5484D"}),
                            ("add_music", {"genre": "lofi"})):
        agent(vorlen, env, tool, dict(arguments, project=bundle))


def prepare_demo(vorlen, env, bundle, work):
    """The demo with what the timeline's other menus need (a marker, a mistake flag, music), and a screenshot of an
    earlier run, which the screenshot editor opens."""
    prepare_timeline(vorlen, env, bundle)
    shot = os.path.join(work, "last screenshot.png")
    agent(vorlen, env, "render_frame", {"project": bundle, "time": 2, "width": 1280, "path": shot})
    folder = os.path.join(env["XDG_CONFIG_HOME"], "vorlen")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "preferences.json"), "w", encoding="utf-8") as file:
        json.dump({"screenshots.lastPath": shot}, file)


def main():
    if len(sys.argv) not in (3, 4) or (len(sys.argv) == 4 and sys.argv[3] not in PARTS):
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    part = sys.argv[3] if len(sys.argv) == 4 else "all"
    # Where a crawl that hangs stands: `kill -USR1` prints its stack.
    faulthandler.register(signal.SIGUSR1)
    d.prepare(work, ("Xvfb", "dbus-daemon", "xdotool", "openbox", "trayer", "openssl", "gnome-keyring-daemon"))
    session = d.Session(work)
    started = time.monotonic()
    stand_ins(work, session.env)
    # The library lists the default projects folder; the agents' folder is the same one.
    session.env["VORLEN_PROJECTS_FOLDER"] = os.path.join(session.env["HOME"], "VorlenProjects")
    failed = []
    try:
        session.start_display(*d.SCREEN_SIZE)
        session.start(["openbox"], stderr=subprocess.DEVNULL)
        sample = os.path.join(work, "sample")
        made = subprocess.run([vorlen, "make-sample", sample], env=session.env, capture_output=True, text=True,
                              timeout=600)
        bundles = glob.glob(os.path.join(sample, "*.vorlen"))
        if made.returncode != 0 or not bundles:
            d.fail("make-sample failed: " + made.stdout + made.stderr)
        prepare_demo(vorlen, session.env, bundles[0], work)
        os.makedirs(session.env["VORLEN_PROJECTS_FOLDER"], exist_ok=True)
        shutil.copytree(bundles[0], os.path.join(session.env["VORLEN_PROJECTS_FOLDER"], os.path.basename(bundles[0])))
        Atspi = session.start_accessibility()
        Atspi.set_timeout(3000, 10000)
        # The session's keyring, unlocked as a desktop's login unlocks it (else keeping a secret, the account's
        # session, waits on the keyring's prompt for a new password). It ends with the session's bus.
        unlocked = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="vorlen",
                                  env=session.env, capture_output=True, text=True, timeout=60)
        if unlocked.returncode != 0:
            d.fail("gnome-keyring-daemon did not start: " + unlocked.stderr)
        session.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"],
                      stderr=subprocess.DEVNULL)
        d.wait_for("the tray host", lambda: subprocess.run(["xdotool", "search", "--class", "trayer"],
                                                           env=session.env, capture_output=True).returncode == 0)
        reader_stats = os.path.join(work, "reader.json")
        reader = session.start(["/usr/bin/python3", os.path.join(SOURCE, "scripts", "a11y_reader.py"), reader_stats],
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "reader.log"), "w"))
        crawl = Crawl(session, Atspi, vorlen)
        crawl.sample = bundles[0]
        try:
            crawl.run(part)
        finally:
            print(crawl.report())
            print("took %.0f s" % (time.monotonic() - started))
            if reader.poll() is not None:
                failed.append("the screen reader stopped (status %s), see reader.log" % reader.returncode)
            try:
                with open(reader_stats, encoding="utf-8") as file:
                    stats = json.load(file)
                print("screen reader: %d events, %d questions, %d unanswered" % (
                    stats["events"], stats["questions"], stats["errors"]))
            except (OSError, ValueError, KeyError):
                failed.append("the screen reader recorded nothing")
            if crawl.alive():
                crawl.program.send_signal(signal.SIGTERM)
                try:
                    status = crawl.program.wait(60)
                except subprocess.TimeoutExpired:
                    status = None
                if status != 0:
                    failed.append("the program ended with status %s on a signal at the end" % status)
            failed += crawl.faults
            if not crawl.read:
                failed.append("no menu was read")
    finally:
        session.stop()
    if failed:
        d.fail("\n  ".join(failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
