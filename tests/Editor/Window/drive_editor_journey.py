#!/usr/bin/python3
"""The whole editor journey of a person, on the demo project, at two window sizes.

On a private X server of 1920 x 1080 with a window manager and a private accessibility bus: makes the demo project
with `vorlen make-sample` and opens it. The window is first made as large as the screen, then as small as it goes
(its minimum size), and at each size, with clicks, keys, drags and the accessibility tree:
- the timeline: the Audio and Overlays lanes switched on from the Timelines menu, the record lane's sub-lanes opened,
  every lane scrolled into view and used (a scrub on the ruler, a caption deleted, a split clip deleted, a zoom
  moved, a camera scene added, a sound added from the empty audio lane and moved, a picture deleted, a key label
  followed), each edit checked in project.json and undone;
- the assets: a picture imported through the file dialog (the panel's Import button, or the transport's Add menu
  when the window is too narrow for the panel) and a built-in lower third added;
- the command palette: a command found by typing and run with Return, Escape and a click outside closing it;
- every inspector tab, each showing a control of its own;
- the export sheet: an MP4 and a GIF of the In/Out range written through the file dialog and probed, and an export
  of the whole timeline cancelled midway, which must leave no file behind;
- once: every pane of the settings window (Ctrl+,), picked from its sidebar.
Screens are saved at each step under <work folder>/shots for looking at.

Usage: drive_editor_journey.py <vorlen> <work folder>. Exit status 77 when a tool it needs is missing.
"""

import json
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_editor as d  # noqa: E402
from drive_editor import fail, find, name_of, showing, wait_for  # noqa: E402

# The lanes from top to bottom, by their accessible names, with the record lane's sub-lanes open and the Audio and
# Overlays lanes switched on. The demo has no secret-shield masks, so it has no Shield lane.
LANES = ("Time ruler", "Caption lane", "Record lane", "Mic track", "System track", "Camera track", "Zoom lane",
         "Camera lane", "Audio lane", "Overlay lane", "Keys lane")
# Each inspector tab and a control only its page has.
INSPECTOR_TABS = (("Background", "Gradient"), ("Screen", "Radius"), ("Cursor", "Show Cursor"),
                  ("Zoom", "Add zoom at playhead"), ("Camera", "Show Camera"), ("Captions", "Re-transcribe"),
                  ("Audio", "Audio tabs"), ("Keystrokes", "Show Keyboard Shortcuts"), ("Markers", "B-Roll"),
                  ("Secret Shield", "Detectors"))
# Each listed pane of the settings window and a control only its page has.
SETTINGS_PANES = (("General", "Launch at Login"), ("Appearance", "Show filmstrips on video clips"),
                  ("Keyboard", "Editor Shortcuts"), ("Recording", "Capture Frame Rate"),
                  ("Screenshots", "Include mouse cursor"), ("Editor", "New recordings start with"),
                  ("Playback", "Generated music"), ("Audio", "Engine details"), ("Captions", "Transcription"),
                  ("Export", "Encoder"), ("Custom Storage", "Provider"), ("Account", None))
MINIMUM_SIZE = (1100, 700)


class Journey:
    """One editor window of the demo and what a person does in it."""

    def __init__(self, session, Atspi, vorlen, bundle):
        self.session = session
        self.Atspi = Atspi
        self.vorlen = vorlen
        self.bundle = bundle
        self.title = os.path.basename(bundle.rstrip("/"))
        self.shots = os.path.join(session.work, "shots")
        os.makedirs(self.shots, exist_ok=True)
        self.shown = d.Shown(Atspi)
        d.park_pointer(session)
        self.editor = session.start([vorlen, bundle], stdout=subprocess.DEVNULL)
        self.app = wait_for("the editor on the accessibility bus", lambda: d.application(Atspi, self.editor.pid),
                            timeout=120)
        self.frame = wait_for("the editor window", lambda: find(self.app, lambda node: node.get_role() ==
                                                                Atspi.Role.FRAME and name_of(node) == self.title),
                              timeout=120)
        wait_for("the preview to be built", lambda: d.transport(self.app, Atspi), timeout=120)
        self.timeline = self.named(self.frame, "Timeline")
        self.lanes_area = self.named(self.timeline, "Lanes")
        self.size = None

    # ---- finding and using controls

    def named(self, root, name, role=None, what=None, timeout=60.0):
        """The first showing node under `root` of that name (and role); a button's name may end in its shortcut."""
        def matches(node):
            found = name_of(node)
            return (found == name or found.startswith(name + " (") and found.endswith(")")) and (
                role is None or node.get_role() == role) and showing(node, self.Atspi)
        return wait_for(what or "the control " + name, lambda: find(root, matches), timeout=timeout,
                        seen=lambda: names_under(root, self.Atspi))

    def button(self, name, root=None):
        return self.named(root or self.frame, name, self.Atspi.Role.PUSH_BUTTON)

    def box(self, node):
        return node.get_extents(self.Atspi.CoordType.SCREEN)

    def inside_window(self, node):
        """Wholly inside the editor window, with some size."""
        box, window = self.box(node), self.box(self.frame)
        return (box.width > 0 and box.height > 0 and box.x >= window.x and box.y >= window.y and
                box.x + box.width <= window.x + window.width and box.y + box.height <= window.y + window.height)

    def click(self, node):
        if not self.inside_window(node):
            fail("%s is outside the window at %dx%d (%r)" % (name_of(node), self.size[0], self.size[1],
                                                            self.box(node)))
        d.click(self.session, self.Atspi, node)

    def click_at(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=self.session.env, check=True,
                       timeout=60)
        d.park_pointer(self.session)

    def focus(self, title=None):
        """Gives the editor window (or the window titled `title`) the keyboard. Whether it has it is asked of the X
        server: once a file dialog over it has closed, the window's accessible state may go on saying it is
        inactive while it takes the keys."""
        def focused():
            found = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=self.session.env,
                                   capture_output=True, text=True, timeout=60).stdout.strip()
            if found.startswith(title or self.title):
                return True
            subprocess.run(["xdotool", "search", "--limit", "1", "--name", "^" + (title or self.title), "windowfocus",
                            "--sync"], env=self.session.env, capture_output=True, timeout=60)
            return False
        wait_for("the window %s to take the keyboard" % (title or self.title), focused)

    def keys(self, *names):
        self.focus()
        d.key(self.session, *names)

    def undo(self, what, condition):
        d.keys_until(what, condition, lambda: self.keys("ctrl+z"))

    def shoot(self, name):
        d.shoot(self.session, os.path.join(self.shots, "%dx%d-%s.png" % (self.size + (name,))))

    def member(self, *keys):
        return d.project_path(self.bundle, *keys)

    def count(self, *keys):
        return len(self.member(*keys) or [])

    def saved(self):
        wait_for("the title to show no unsaved changes", lambda: name_of(self.frame) == self.title)

    def popup_item(self, opener, item):
        """Opens a menu from its button with a click and picks an item of it."""
        self.shown.forget()
        self.click(opener)
        menu = wait_for("the menu of " + name_of(opener), lambda: self.shown.find(
            lambda node: node.get_role() == self.Atspi.Role.POPUP_MENU))
        # A click, not the item's action: the action leaves the menu open.
        d.click(self.session, self.Atspi, wait_for("the menu item " + item, lambda: d.menu_item(
            menu, self.Atspi, item)))
        wait_for("the menu to close", lambda: not showing(menu, self.Atspi))

    def choose_file(self, title, path, opener, again=True):
        """`opener()` opens the file dialog titled `title`, where `path` is named and confirmed; the dialog must
        close. A click that reaches a busy window while its controls still move is lost to it: with `again`, one
        that opened no dialog within 20 seconds is made again."""
        def shown():
            return find(self.app, lambda node: node.get_role() in (
                self.Atspi.Role.DIALOG, self.Atspi.Role.FILE_CHOOSER) and name_of(node) == title and
                showing(node, self.Atspi) and find(node, lambda inner: name_of(inner) == "Look in:") is not None)

        def opened():
            opener()
            deadline = time.monotonic() + (20 if again else 120)
            while time.monotonic() < deadline:
                dialog = shown()
                if dialog:
                    return dialog
                time.sleep(0.2)
            return None
        dialog = wait_for("the file dialog " + title, opened, timeout=120)
        d.type_path(self.session, self.Atspi, self.app, title, path, dialog)
        wait_for("the file dialog to close", lambda: not showing(dialog, self.Atspi))

    # ---- the window's size

    def double_click_title(self, done):
        """Double clicks on the window's title bar until `done()`; a stopped machine may part the two clicks."""
        def clicked():
            self.focus()
            window = self.box(self.frame)
            subprocess.run(["xdotool", "mousemove", str(window.x + window.width // 2), str(max(0, window.y - 8)),
                            "click", "--repeat", "2", "--delay", "80", "1"], env=self.session.env, check=True,
                           timeout=60)
            d.park_pointer(self.session)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                if done():
                    return True
                time.sleep(0.2)
            return False
        wait_for("the window manager to take the double click", clicked, timeout=120)

    def maximize(self):
        """Fills the screen, the title bar's height left out."""
        self.double_click_title(lambda: self.box(self.frame).width == d.SCREEN_SIZE[0])
        self.wait_size(d.SCREEN_SIZE, 60)

    def resize(self, size, asked):
        """Asks for the size `asked`; the window must take `size`."""
        if self.box(self.frame).width == d.SCREEN_SIZE[0]:
            self.double_click_title(lambda: self.box(self.frame).width < d.SCREEN_SIZE[0])
        self.size = size
        self.focus()
        subprocess.run(["xdotool", "search", "--name", "^" + self.title + "$", "windowmove", "0", "0", "windowsize",
                        str(asked[0]), str(asked[1])], env=self.session.env, check=True, timeout=60)
        self.wait_size(size, 0)
        wait_for("the whole timeline inside the window", lambda: self.inside_window(self.timeline), timeout=30,
                 seen=lambda: "timeline %s, window %s" % tuple("%d,%d %dx%d" % (b.x, b.y, b.width, b.height) for b in (
                     self.box(self.timeline), self.box(self.frame))))

    def wait_size(self, size, tolerance):
        def sized():
            box = self.box(self.frame)
            return box if box.width == size[0] and size[1] - tolerance <= box.height <= size[1] else None
        window = wait_for("the window at %dx%d" % size, sized, seen=lambda: repr(self.box(self.frame)))
        self.size = (window.width, window.height)
        d.park_pointer(self.session)
        print("window: %dx%d at %d,%d" % (window.width, window.height, window.x, window.y))

    # ---- the timeline

    def lane(self, name):
        return self.named(self.timeline, name, what="the " + name)

    def in_view(self, node):
        """The node's top and bottom lie within the lanes' scrolling area."""
        box, area = self.box(node), self.box(self.lanes_area)
        return box.height > 0 and box.y >= area.y and box.y + box.height <= area.y + area.height

    def reach(self, lane):
        """Scrolls the lanes with the wheel, as a person would, until the lane is wholly in view."""
        for _ in range(40):
            if self.in_view(lane):
                return
            box, area = self.box(lane), self.box(self.lanes_area)
            wheel = "5" if box.y + box.height > area.y + area.height else "4"
            subprocess.run(["xdotool", "mousemove", str(area.x + area.width // 2), str(area.y + area.height // 2),
                            "click", wheel], env=self.session.env, check=True, timeout=60)
            time.sleep(0.1)
        d.park_pointer(self.session)
        wait_for("the %s in view of the timeline (%r, area %r)" % (
            name_of(lane), self.box(lane), self.box(self.lanes_area)), lambda: self.in_view(lane), timeout=10)

    def item(self, lane, name=None, index=0):
        """An item the lane draws, by name or position."""
        def found():
            items = [lane.get_child_at_index(i) for i in range(lane.get_child_count())]
            items = [item for item in items if item is not None and (name is None or name_of(item) == name)]
            return items[index] if len(items) > index else None
        return wait_for("an item %s of the %s" % (name or index, name_of(lane)), found)

    def drag_between(self, start, end):
        d.band(self.session, start[0], start[1], end[0], end[1])

    def lanes_switched_on(self):
        """The Audio and Overlays lanes from the transport's Timelines menu; the record lane's tracks opened."""
        for lane in ("Audio", "Overlays"):
            self.popup_item(self.named(self.frame, "Timelines"), lane)
        self.lane("Audio lane")
        self.click(self.named(self.named(self.timeline, "Lane headers"), "Record"))
        for name in ("Mic track", "System track", "Camera track"):
            self.lane(name)

    def drive_lanes(self):
        """Every lane scrolled into view and used; each edit is checked in project.json and undone."""
        self.keys("Escape")
        self.keys("Home")
        # The whole timeline in view, whatever the window's width.
        self.click(self.named(self.timeline, "Fit timeline"))
        for name in LANES:
            lane = self.lane(name)
            self.reach(lane)
            if name == "Time ruler":
                box = self.box(lane)
                self.click_at(box.x + box.width // 4, box.y + box.height // 2)
                wait_for("the ruler to move the playhead", lambda: (d.transport(self.app, self.Atspi) or (
                    True, 0))[1] > 0.5)
                self.keys("Home")
            elif name == "Caption lane":
                captions = self.count("captions", "segments")
                self.click(self.item(lane))
                self.keys("Delete")
                wait_for("a caption deleted in project.json", lambda: self.count("captions", "segments") ==
                         captions - 1)
                self.undo("the caption back", lambda: self.count("captions", "segments") == captions)
            elif name == "Record lane":
                # Split a second in; the second clip clicked on the lane and deleted with its key.
                clips = self.count("clips")
                self.keys("Home")
                subprocess.run(["xdotool", "key", "--repeat", "30", "--delay", "10", "Right"], env=self.session.env,
                               check=True, timeout=60)
                self.keys("ctrl+b")
                wait_for("the split clip in project.json", lambda: self.count("clips") == clips + 1)
                self.click(self.item(lane, index=clips))
                self.keys("Delete")
                wait_for("the clip deleted from project.json", lambda: self.count("clips") == clips)
                self.undo("the clip back", lambda: self.count("clips") == clips + 1)
                self.undo("the split undone", lambda: self.count("clips") == clips)
            elif name == "Zoom lane":
                start = self.member("zooms", 0, "start")
                box = self.box(self.item(lane))
                y = box.y + box.height // 2
                self.drag_between((box.x + box.width // 2, y), (box.x + box.width // 2 + 60, y))
                wait_for("the zoom moved in project.json", lambda: self.member("zooms", 0, "start") > start,
                         seen=lambda: repr(self.member("zooms", 0, "start")))
                self.undo("the zoom back", lambda: self.member("zooms", 0, "start") == start)
            elif name == "Camera lane":
                scenes = self.count("scenes")
                box, area = self.box(lane), self.box(self.lanes_area)
                self.click_at(area.x + area.width * 3 // 4, box.y + box.height // 2)
                wait_for("a camera scene in project.json", lambda: self.count("scenes") == scenes + 1)
                self.undo("the scene gone", lambda: self.count("scenes") == scenes)
            elif name == "Audio lane":
                self.drive_audio_lane(lane)
            elif name == "Overlay lane":
                self.drive_overlay_lane(lane)
            elif name == "Keys lane":
                key_label = self.item(lane)
                self.click(key_label)
                wait_for("the key label to move the playhead", lambda: (d.transport(self.app, self.Atspi) or (
                    True, 0))[1] > 0.5)
                self.button("Keystrokes")
            self.shoot("lane-" + name.replace(" ", "-").lower())
        self.saved()
        print("%dx%d: every lane reached and used" % self.size)

    def drive_audio_lane(self, lane):
        """A sound from the empty lane's own button, moved along the lane, then undone."""
        sound = os.path.join(self.session.work, "media", "chime.wav")
        tracks = lambda: self.member("audio", "extraTracks") or []  # noqa: E731
        self.choose_file("Insert Media", sound, lambda: self.click(self.item(lane, "Add music or sound")))
        wait_for("the sound in project.json", lambda: len(tracks()) == 1)
        start = tracks()[0].get("start", 0)
        block = self.item(lane, "chime")
        self.reach(lane)
        box = self.box(block)
        y = box.y + box.height // 2
        self.drag_between((box.x + 10, y), (box.x + 90, y))
        wait_for("the sound moved in project.json", lambda: tracks() and tracks()[0].get("start", 0) > start,
                 seen=lambda: repr(tracks()))
        self.undo("the sound back", lambda: tracks() and tracks()[0].get("start", 0) == start)
        self.undo("the sound gone", lambda: tracks() == [])

    def drive_overlay_lane(self, lane):
        """The picture imported earlier is selected on the lane and deleted with its key, then undone."""
        overlays = self.count("overlays")
        self.click(self.item(lane, "Image"))
        self.keys("Delete")
        wait_for("the picture deleted from project.json", lambda: self.count("overlays") == overlays - 1)
        self.undo("the picture back", lambda: self.count("overlays") == overlays)

    # ---- assets, palette, inspectors

    def drive_assets(self):
        """A picture through the file dialog, from the assets panel when it shows, else from the Add menu."""
        picture = os.path.join(self.session.work, "media", "picture.png")
        overlays = self.count("overlays")
        self.keys("Escape")
        importer = find(self.frame, lambda node: name_of(node) == "Import media" and showing(node, self.Atspi))
        if importer is not None:
            self.choose_file("Insert Media", picture, lambda: self.click(importer))
        else:
            self.choose_file("Insert Media", picture,
                             lambda: self.popup_item(self.named(self.frame, "Add"), "Media\u2026"))
        wait_for("the picture as an overlay in project.json", lambda: self.count("overlays") == overlays + 1 and
                 self.member("overlays", overlays, "kind") == "image")
        self.shoot("picture-added")
        if importer is not None:
            self.click(self.button("Built-in"))
            self.click(self.button("Lower third"))
            wait_for("the lower third in project.json", lambda: self.count("overlays") == overlays + 2)
            self.undo("the lower third gone", lambda: self.count("overlays") == overlays + 1)
            self.click(self.button("Built-in"))
        print("%dx%d: a picture imported%s" % (self.size + (
            " and a lower third added from the assets panel" if importer else " from the Add menu",)))

    def open_palette(self):
        # A closed palette's node may stay in the tree saying it shows: the new palette is the one more node.
        def nodes(name):
            return [node for node in d.walk(self.frame) if name_of(node) == name and showing(node, self.Atspi)]
        before = len(nodes("Command Palette"))
        self.keys("ctrl+shift+p")
        palette = wait_for("the command palette", lambda: (lambda found: found[-1] if len(found) > before else None)(
            nodes("Command Palette")))
        field = wait_for("the palette's search field", lambda: nodes("Search commands")[-1:] or None)[0]
        if not self.inside_window(palette):
            fail("the command palette is outside the window at %dx%d" % self.size)
        return palette, field

    def drive_palette(self):
        """Typed to a command and run with Return; Escape and a click outside close it and run nothing."""
        zooms = self.count("zooms")
        self.keys("Home")
        palette, field = self.open_palette()
        subprocess.run(["xdotool", "type", "--delay", "40", "add zoom at"], env=self.session.env, check=True,
                       timeout=60)
        wait_for("the typed query", lambda: field.get_text_iface().get_text(0, -1) == "add zoom at",
                 seen=lambda: field.get_text_iface().get_text(0, -1))
        self.shoot("palette")
        d.key(self.session, "Return")
        wait_for("the command run, after the palette closed", lambda: self.count("zooms") == zooms + 1)
        self.undo("the zoom gone", lambda: self.count("zooms") == zooms)

        # Once the palette has gone the editor has the keys again: I sets the In point.
        def editor_has_keys():
            self.keys("i")
            wait_for("the In point in project.json", lambda: self.member("inPoint") is not None)
            self.undo("the In point gone", lambda: self.member("inPoint") is None)

        self.open_palette()
        d.key(self.session, "Escape")
        editor_has_keys()

        self.open_palette()
        box, window = self.box(self.lanes_area), self.box(self.frame)
        self.click_at(box.x + box.width // 2, min(box.y + box.height, window.y + window.height) - 10)
        editor_has_keys()
        if self.count("zooms") != zooms:
            fail("closing the palette changed the zooms")
        print("%dx%d: command palette run, closed by Escape and by a click outside" % self.size)

    def drive_inspectors(self):
        """Each tab of the rail shows its own page."""
        rail = self.named(self.frame, "Inspector tabs", what="the inspector's tabs")
        for tab, control in INSPECTOR_TABS:
            self.click(self.named(rail, tab, self.Atspi.Role.PUSH_BUTTON))
            self.named(self.named(self.frame, "Inspector"), control, what="the %s tab's %s" % (tab, control))
            self.shoot("inspector-" + tab.replace(" ", "-").lower())
        print("%dx%d: every inspector tab" % self.size)

    # ---- the export sheet

    def open_sheet(self):
        self.keys("ctrl+e")
        sheet = wait_for("the export sheet", lambda: find(self.app, lambda node: node.get_role() ==
                                                          self.Atspi.Role.DIALOG and name_of(node) == "Export" and
                                                          showing(node, self.Atspi)))
        self.named(sheet, "Export to file", self.Atspi.Role.PUSH_BUTTON)
        return sheet

    def close_sheet(self, sheet):
        """Escape in the sheet puts it away."""
        self.focus("Export")
        d.key(self.session, "Escape")
        wait_for("the export sheet to close", lambda: not showing(sheet, self.Atspi))

    def sheet_click(self, sheet, name, role=None):
        """Scrolls the sheet's form with the wheel until the control is in view between the kind chips and the
        footer, then clicks it."""
        node = self.named(sheet, name, role)
        footer = self.box(self.named(sheet, "Export to file", self.Atspi.Role.PUSH_BUTTON))
        kinds = self.box(self.named(sheet, "Kind"))
        for _ in range(40):
            box = self.box(node)
            if box.y >= kinds.y + kinds.height and box.y + box.height <= footer.y - 10:
                break
            area = self.box(sheet)
            subprocess.run(["xdotool", "mousemove", str(area.x + area.width // 2), str(area.y + area.height // 2),
                            "click", "5" if box.y + box.height > footer.y - 10 else "4"], env=self.session.env,
                           check=True, timeout=60)
            time.sleep(0.1)
        else:
            fail("the sheet's %s cannot be scrolled into view at %dx%d" % (name, self.size[0], self.size[1]))
        d.click(self.session, self.Atspi, node)

    def export(self, sheet, path):
        """Export to file, named in the file dialog; returns once the run has started."""
        self.choose_file("Export", path, lambda: d.press(
            self.named(sheet, "Export to file", self.Atspi.Role.PUSH_BUTTON), "Export to file"), again=False)

    def done(self, sheet, path):
        wait_for("the export of " + os.path.basename(path) + " to finish", lambda: find(
            sheet, lambda node: name_of(node) == "Export to file" and showing(node, self.Atspi)) is None and find(
            sheet, lambda node: name_of(node) == "Export progress" and showing(node, self.Atspi)) is None,
            timeout=600)
        if not os.path.exists(path):
            fail("the sheet finished but %s is not there" % path)

    def drive_export(self, movie, gif, cancelled):
        """An MP4 and a GIF of one second through the file dialog, and an export cancelled midway."""
        # One second between In and Out, so the exports are short.
        self.keys("Escape")
        self.keys("Home")
        self.keys("i")
        subprocess.run(["xdotool", "key", "--repeat", "30", "--delay", "10", "Right"], env=self.session.env,
                       check=True, timeout=60)
        self.keys("o")
        wait_for("the In and Out points in project.json", lambda: self.member("inPoint") is not None and
                 self.member("outPoint") is not None)

        sheet = self.open_sheet()
        if not self.inside_window(self.named(sheet, "Export to file", self.Atspi.Role.PUSH_BUTTON)):
            fail("the sheet's Export to file button is outside the window at %dx%d" % self.size)
        self.sheet_click(sheet, "Draft")
        self.sheet_click(sheet, "In/Out")
        self.shoot("export-sheet")
        self.export(sheet, movie)
        self.done(sheet, movie)
        self.shoot("export-done")
        probe(movie, "mov,mp4,m4a,3gp,3g2,mj2", 1.0)
        self.close_sheet(sheet)

        sheet = self.open_sheet()
        d.click(self.session, self.Atspi, self.named(sheet, "GIF", self.Atspi.Role.RADIO_BUTTON))
        self.sheet_click(sheet, "In/Out")
        self.shoot("export-gif")
        self.export(sheet, gif)
        self.done(sheet, gif)
        probe(gif, "gif", 1.0)
        self.close_sheet(sheet)

        # The whole timeline in 4K at 60 frames a second takes long enough to be cancelled midway, even where a
        # loaded machine is slow to find the Cancel button.
        folder = os.path.dirname(cancelled)
        before = set(os.listdir(folder))
        sheet = self.open_sheet()
        d.click(self.session, self.Atspi, self.named(sheet, "Video", self.Atspi.Role.RADIO_BUTTON))
        self.sheet_click(sheet, "YouTube")
        self.sheet_click(sheet, "Full timeline")
        self.export(sheet, cancelled)
        progress = self.named(sheet, "Export progress", what="the export's progress")
        wait_for("the export under way", lambda: progress.get_current_value() > 0, timeout=300)
        self.shoot("export-progress")
        d.press(self.named(sheet, "Cancel export", self.Atspi.Role.PUSH_BUTTON), "Cancel export")
        wait_for("the sheet to stop the export", lambda: not showing(progress, self.Atspi), timeout=120)
        self.shoot("export-cancelled")
        left = set(os.listdir(folder)) - before
        if left:
            fail("a cancelled export left %s in %s" % (sorted(left), folder))
        self.close_sheet(sheet)
        print("%dx%d: exported %s and %s, cancelled one midway with nothing left" % (
            self.size + (os.path.basename(movie), os.path.basename(gif))))
        self.undo("the Out point gone", lambda: self.member("outPoint") is None)
        self.undo("the In point gone", lambda: self.member("inPoint") is None)

    # ---- the settings window

    def drive_settings(self):
        """Ctrl+, opens the settings window; each sidebar row shows its pane."""
        self.keys("ctrl+comma")
        window = wait_for("the settings window", lambda: find(self.app, lambda node: name_of(node) == "Settings" and
                                                              showing(node, self.Atspi)))
        for pane, control in SETTINGS_PANES:
            row = self.named(window, pane, self.Atspi.Role.PUSH_BUTTON, what="the sidebar's " + pane)
            d.click(self.session, self.Atspi, row)
            if control is not None:
                self.named(window, control, what="the %s pane's %s" % (pane, control))
            d.shoot(self.session, os.path.join(self.shots, "settings-%s.png" % pane.replace(" ", "-").lower()))
        # The window manager's Alt+F4 closes it.
        self.focus("Settings")
        d.key(self.session, "alt+F4")
        wait_for("the settings window to close", lambda: subprocess.run(
            ["xdotool", "search", "--onlyvisible", "--name", "^Settings$"], env=self.session.env,
            capture_output=True, text=True, timeout=60).stdout.strip() == "")
        print("settings: every pane shown from its sidebar row")

    def close(self):
        d.press(wait_for("the Close Window menu item", lambda: d.menu_item(self.app, self.Atspi, "Close Window")),
                "Close Window")
        status = d.quit_from_toolbar(self.session, self.Atspi, self.app, self.editor, "after its window closed")
        if status != 0:
            fail("the editor exited with %d" % status)


def names_under(root, Atspi):
    """What shows under `root`, for a failure's message."""
    names = []
    for node in d.walk(root):
        name = name_of(node)
        if name and showing(node, Atspi) and name not in names:
            names.append(name)
    return ", ".join(names[:200])


def probe(path, formats, seconds):
    probed = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format=format_name,duration", "-of", "json",
                             path], capture_output=True, text=True, timeout=60)
    if probed.returncode != 0:
        fail("ffprobe cannot read %s: %s" % (path, probed.stderr))
    found = json.loads(probed.stdout).get("format", {})
    duration = float(found.get("duration", 0))
    if found.get("format_name") != formats or abs(duration - seconds) > 0.2:
        fail("%s is not %s of %.1f s: %s" % (path, formats, seconds, probed.stdout))


def make_media(work):
    folder = os.path.join(work, "media")
    os.makedirs(folder)
    for arguments in (["-f", "lavfi", "-i", "testsrc2=size=640x360:duration=1", "-frames:v", "1",
                       os.path.join(folder, "picture.png")],
                      ["-f", "lavfi", "-i", "sine=frequency=660:duration=2", os.path.join(folder, "chime.wav")]):
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y"] + arguments, check=True, timeout=120)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    d.prepare(work, ("Xvfb", "dbus-daemon", "xdotool", "openbox", "ffmpeg", "ffprobe"))
    session = d.Session(work)
    failed_shot = None
    try:
        session.start_display(*d.SCREEN_SIZE)
        session.start(["openbox"], stderr=subprocess.DEVNULL)
        Atspi = session.start_accessibility()
        make_media(work)
        made = subprocess.run([vorlen, "make-sample", os.path.join(work, "projects")], env=session.env,
                              capture_output=True, text=True, timeout=300)
        if made.returncode != 0:
            fail("make-sample failed: " + made.stdout + made.stderr)
        bundle = made.stdout.strip().splitlines()[-1]
        exports = os.path.join(work, "exports")
        os.makedirs(exports)
        journey = Journey(session, Atspi, vorlen, bundle)
        failed_shot = os.path.join(journey.shots, "failed.png")
        # The screen's size, then a smaller one than the window allows, which leaves it at its minimum size.
        for index, size in enumerate((d.SCREEN_SIZE, MINIMUM_SIZE)):
            if index == 0:
                journey.maximize()
            else:
                journey.resize(size, (800, 500))
            journey.shoot("opened")
            if index == 0:
                journey.lanes_switched_on()
            journey.drive_assets()
            journey.drive_lanes()
            journey.drive_palette()
            journey.drive_inspectors()
            label = "%dx%d" % size
            journey.drive_export(os.path.join(exports, label + ".mp4"), os.path.join(exports, label + ".gif"),
                                 os.path.join(exports, label + "-cancelled.mp4"))
            if index == 0:
                journey.drive_settings()
        journey.close()
    except SystemExit as failed:
        if failed.code == 1 and failed_shot is not None:
            d.shoot(session, failed_shot)
            print("the screen at the failure: " + failed_shot, file=sys.stderr)
        raise
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
