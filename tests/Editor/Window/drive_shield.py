#!/usr/bin/python3
"""Drives the real editor's Secret Shield the way a person does, through the accessibility tree and the pointer.

On a private X server with a window manager and a private accessibility bus: makes the Secret Shield demo with
`vorlen make-sample --secrets`, opens it with `vorlen <bundle>.vorlen`, opens the Secret Shield tab, sets "Read
every" to one second, scans, accepts one finding and allows another, drags a mask's resize grip on the preview,
opens the export sheet and reads its notice, checking project.json after each step and undoing with Ctrl+Z. The
screen is saved at each step under <work folder>/shots for looking at.

Usage: drive_shield.py <vorlen> <work folder>. Exit status 77 when a tool it needs is missing.
"""

import os
import shutil
import subprocess
import sys

sys.dont_write_bytecode = True
import drive_editor as d  # noqa: E402


def masks(bundle):
    return [overlay for overlay in d.project_member(bundle, "overlays") or [] if overlay.get("redaction")]


def status_of(bundle, overlay_id):
    for overlay in masks(bundle):
        if overlay["id"] == overlay_id:
            return overlay["redaction"].get("status")
    return None


def first_rect(bundle, overlay_id):
    for overlay in masks(bundle):
        if overlay["id"] == overlay_id:
            return overlay["redaction"]["track"][0]["rect"]
    return None


def shoot(session, name):
    folder = os.path.join(session.work, "shots")
    os.makedirs(folder, exist_ok=True)
    d.shoot(session, os.path.join(folder, name + ".png"))


def drive(session, Atspi, vorlen):
    made = subprocess.run([vorlen, "make-sample", os.path.join(session.work, "projects"), "--secrets"],
                          env=session.env, capture_output=True, text=True, timeout=600)
    if made.returncode != 0:
        d.fail("make-sample failed: " + made.stdout + made.stderr)
    bundle = made.stdout.strip().splitlines()[-1]
    folder_name = os.path.basename(bundle.rstrip("/"))

    d.park_pointer(session)
    editor = session.start([vorlen, bundle], stdout=subprocess.DEVNULL)
    app = d.wait_for("the editor on the accessibility bus", lambda: d.application(Atspi, editor.pid), timeout=120)
    frame = d.wait_for("the editor window", lambda: d.find(app, lambda node: node.get_role() == Atspi.Role.FRAME and
                                                           d.name_of(node) == folder_name), timeout=120)

    # The window fills the screen, as a person reviewing findings would have it.
    subprocess.run(["xdotool", "search", "--name", "^" + folder_name + "$", "windowmove", "0", "0", "windowsize",
                    str(d.SCREEN_SIZE[0]), str(d.SCREEN_SIZE[1])], env=session.env, timeout=60)

    def on_screen(node):
        """Shown and wholly inside the window (not scrolled out of the inspector's view)."""
        if not d.showing(node, Atspi):
            return False
        box = node.get_extents(Atspi.CoordType.SCREEN)
        window = frame.get_extents(Atspi.CoordType.SCREEN)
        inspector = d.find(frame, lambda n: d.name_of(n) == "Inspector")
        bottom = window.y + window.height
        if inspector is not None:
            area = inspector.get_extents(Atspi.CoordType.SCREEN)
            bottom = min(bottom, area.y + area.height)
        return box.width > 0 and box.y >= window.y and box.y + box.height <= bottom

    def visible_buttons(name):
        return [node for node in d.walk(frame) if d.name_of(node) == name and on_screen(node)]

    def wheel_inspector(clicks):
        inspector = d.find(frame, lambda n: d.name_of(n) == "Inspector")
        area = inspector.get_extents(Atspi.CoordType.SCREEN)
        subprocess.run(["xdotool", "mousemove", str(area.x + area.width * 2 // 3), str(area.y + area.height // 2)] +
                       ["click", "5"] * clicks, env=session.env, check=True, timeout=60)
        d.park_pointer(session)

    def control(name, role=None, timeout=60.0):
        return d.wait_for("the control " + name, lambda: d.find(
            frame, lambda node: d.name_of(node) == name and (role is None or node.get_role() == role) and
            d.showing(node, Atspi)), timeout=timeout)

    def undo(what, condition):
        def press():
            d.focus_window(session, Atspi, frame, folder_name)
            d.key(session, "ctrl+z")
        d.keys_until(what, condition, press)

    # The tab, the detectors group and "Read every" at its longest (fewer frames read on a busy machine).
    d.click(session, Atspi, control("Secret Shield", Atspi.Role.PUSH_BUTTON))
    d.click(session, Atspi, control("Detectors", Atspi.Role.PUSH_BUTTON))
    d.drag(session, Atspi, control("Read every", Atspi.Role.SLIDER), 0.5, 1.0)
    shoot(session, "1-shield-tab")
    d.click(session, Atspi, control("Detectors", Atspi.Role.PUSH_BUTTON))

    d.click(session, Atspi, control("Scan Recording", Atspi.Role.PUSH_BUTTON))
    d.wait_for("the scan's progress", lambda: d.find(frame, lambda node: d.name_of(node).startswith("Scanning")),
               timeout=30)
    shoot(session, "2-scanning")
    d.wait_for("the findings in project.json", lambda: len(masks(bundle)) >= 2 and
               d.project_member(bundle, "secretScan") is not None, timeout=900)
    control("Scan Again", Atspi.Role.PUSH_BUTTON)
    found = masks(bundle)
    if any(mask["redaction"].get("status", "pending") != "pending" for mask in found):
        d.fail("a new finding should wait for review")
    shoot(session, "3-scanned")

    # Accept the first finding, allow the second.
    # The rows are under the scan controls: the inspector is scrolled down to them.
    first, second = found[0]["id"], found[1]["id"]
    wheel_inspector(4)
    accept = d.wait_for("the first row's check button", lambda: visible_buttons("Sensitive \u2014 keep it masked"))
    d.click(session, Atspi, accept[0])
    d.wait_for("the first finding accepted in project.json", lambda: status_of(bundle, first) == "accepted")
    allow = d.wait_for("the second row's allow button", lambda: visible_buttons("Not sensitive \u2014 show it")[1:2])
    d.click(session, Atspi, allow[0])
    d.wait_for("the second finding allowed in project.json", lambda: status_of(bundle, second) == "rejected")
    shoot(session, "4-reviewed")
    undo("the second finding pending again", lambda: status_of(bundle, second) in (None, "pending"))
    if status_of(bundle, first) != "accepted":
        d.fail("undo should take back only the allow")

    # Open the first finding from its card and make its box larger on the preview.
    card = d.wait_for("the first finding's card", lambda: d.find(
        frame, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and d.name_of(node).endswith(
            found[0]["redaction"]["preview"]) and on_screen(node)))
    d.click(session, Atspi, card)
    grip = control("Resize mask", timeout=30)
    before = first_rect(bundle, first)
    box = grip.get_extents(Atspi.CoordType.SCREEN)
    x, y = box.x + box.width // 2, box.y + box.height // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], env=session.env, check=True,
                   timeout=60)
    for step in range(1, 13):
        subprocess.run(["xdotool", "mousemove", str(x + 4 * step), str(y + 3 * step)], env=session.env, check=True,
                       timeout=60)
    subprocess.run(["xdotool", "mouseup", "1"], env=session.env, check=True, timeout=60)
    d.park_pointer(session)
    d.wait_for("the larger mask in project.json", lambda: first_rect(bundle, first)["width"] > before["width"] and
               first_rect(bundle, first)["height"] > before["height"])
    shoot(session, "5-resized")
    undo("the mask's box as it was", lambda: first_rect(bundle, first) == before)

    # The export sheet says that findings wait for review before anything is exported.
    d.click(session, Atspi, control("Export", Atspi.Role.PUSH_BUTTON))
    notice = d.wait_for("the Secret Shield notice", lambda: d.find(
        app, lambda node: d.name_of(node).startswith("Secret Shield: ") and
        d.name_of(node).endswith(" not reviewed")), timeout=30)
    pending = sum(1 for mask in masks(bundle) if mask["redaction"].get("status", "pending") == "pending")
    expected = "Secret Shield: %d finding%s not reviewed" % (pending, "" if pending == 1 else "s")
    if d.name_of(notice) != expected:
        d.fail("the notice reads %r, not %r" % (d.name_of(notice), expected))
    shoot(session, "6-export-sheet")
    # A key sent while the sheet is still going away reaches nobody: the sheet is put away and the window closed
    # with their own buttons and menu item, each waited for.
    sheet = d.wait_for("the export sheet", lambda: d.find(app, lambda node: node.get_role() == Atspi.Role.DIALOG and
                                                          d.name_of(node) == "Export" and d.showing(node, Atspi)))
    d.press(d.wait_for("the sheet's Cancel button", lambda: d.find(
        sheet, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and d.name_of(node) == "Cancel")), "Cancel")
    d.wait_for("the export sheet to close", lambda: not d.showing(sheet, Atspi))
    d.press(d.wait_for("the Close Window menu item", lambda: d.menu_item(app, Atspi, "Close Window")), "Close Window")
    status = d.quit_from_toolbar(session, Atspi, app, editor, "after its window closed")
    if status != 0:
        d.fail("the editor exited with %d" % status)
    print("shield: %d findings scanned, one accepted, one allowed and undone, a mask resized and undone, the export "
          "notice read" % len(found))


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    d.prepare(work, ("Xvfb", "dbus-daemon", "xdotool", "ffmpeg"))
    session = d.Session(work)
    try:
        session.start_display(*d.SCREEN_SIZE)
        if shutil.which("openbox"):
            session.start(["openbox"], stderr=subprocess.DEVNULL)
        Atspi = session.start_accessibility()
        drive(session, Atspi, vorlen)
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
