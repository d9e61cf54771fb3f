#!/usr/bin/env python3
"""Drives the Captions tab of the real editor as a person does, through the accessibility tree and xdotool.

Usage: drive_captions.py <vorlen binary> <work folder>

On a private X server with a window manager and an accessibility bus, it makes the demo
project, gives it spoken narration (flite), opens it, clears the demo's captions and transcribes the narration
from the Captions tab, corrects a line by typing in its row, moves the captions to the top and checks that the
preview's frame changes, and undoes from the Edit menu, checking project.json after each step. Screenshots are
left in <work folder>/shots. Exit status 77 when a tool is missing.
"""

import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_editor as editor  # noqa: E402
from drive_editor import fail, find, name_of, wait_for  # noqa: E402

NARRATION = "You never write the code yourself. The agent does it for you while you watch."


def shot(session, path, box=None):
    editor.shoot(session, path)
    if box is None:
        return None
    raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", path, "-vf",
                          "crop=%d:%d:%d:%d" % (box.width, box.height, box.x, box.y), "-f", "rawvideo",
                          "-pix_fmt", "gray", "-"], capture_output=True, check=True, timeout=60).stdout
    return raw


def speak_into(bundle, work):
    wav = os.path.join(work, "narration.wav")
    subprocess.run(["flite", "-voice", "rms", "-t", NARRATION, "-o", wav], check=True, timeout=120)
    # The demo's microphone file becomes the narration, so the project's own audio is what gets transcribed.
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-ac", "1", "-ar", "48000", "-c:a", "aac",
                    os.path.join(bundle, "mic.m4a")], check=True, timeout=120)


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    for tool in ("Xvfb", "dbus-daemon", "xdotool", "ffmpeg", "flite", "openbox"):
        if shutil.which(tool) is None:
            editor.skip(tool + " is not installed")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "shots"))
    session = editor.Session(work)
    try:
        # A display number of its own, never a fixed one: beside other tests that one may be taken, and the editor
        # then opened on another test's screen (its keys typed there, its shortcuts held there).
        session.start_display(*editor.SCREEN_SIZE)
        session.start(["openbox"], stderr=subprocess.DEVNULL)
        Atspi = session.start_accessibility()
        drive(session, Atspi, vorlen, work)
    finally:
        session.stop()
    return 0


def drive(session, Atspi, vorlen, work):
    shots = os.path.join(work, "shots")
    made = subprocess.run([vorlen, "make-sample", os.path.join(work, "projects")], env=session.env,
                          capture_output=True, text=True, timeout=300)
    if made.returncode != 0:
        fail("make-sample failed: " + made.stdout + made.stderr)
    bundle = made.stdout.strip().splitlines()[-1]
    folder_name = os.path.basename(bundle.rstrip("/"))
    speak_into(bundle, work)
    segments = lambda: editor.project_member(bundle, "captions").get("segments")  # noqa: E731

    editor.park_pointer(session)
    process = session.start([vorlen, bundle], stdout=subprocess.DEVNULL)
    app = wait_for("the editor on the accessibility bus", lambda: editor.application(Atspi, process.pid), timeout=120)
    frame = wait_for("the editor window", lambda: find(app, lambda node: node.get_role() == Atspi.Role.FRAME and
                                                       name_of(node) == folder_name), timeout=120)
    wait_for("the preview to be built", lambda: editor.transport(app, Atspi), timeout=120)

    def control(role, name, timeout=60):
        return wait_for("the control " + name, lambda: find(
            frame, lambda node: node.get_role() == role and name_of(node) == name and editor.showing(node, Atspi)),
            timeout=timeout)

    def undo(what, condition):
        editor.press(wait_for("Edit > Undo", lambda: editor.menu_item(app, Atspi, "Undo")), "Undo")
        wait_for(what, condition)

    editor.click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "Captions"))
    control(Atspi.Role.PUSH_BUTTON, "Re-transcribe")
    shot(session, os.path.join(shots, "1-demo-captions.png"))

    # Clear, then transcribe the narration from the empty state.
    editor.click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "Clear"))
    wait_for("no captions in project.json", lambda: segments() == [])
    transcribe = control(Atspi.Role.PUSH_BUTTON, "Transcribe")
    editor.click(session, Atspi, transcribe)
    wait_for("the transcription to run", lambda: find(frame, lambda node: name_of(node).startswith("Transcribing")),
             timeout=30)
    shot(session, os.path.join(shots, "2-transcribing.png"))
    wait_for("transcribed lines in project.json", lambda: segments(), timeout=300)
    lines = segments()
    heard = " ".join(line["text"] for line in lines)
    print("captions: transcribed %d lines: %s" % (len(lines), heard))
    if "code" not in heard and "agent" not in heard and "watch" not in heard:
        fail("the transcript misses the narration: " + heard)
    time.sleep(1)
    shot(session, os.path.join(shots, "3-transcribed.png"))

    # Correct the first line by typing in its row. Keys that reach the row before it has the keyboard are lost on a
    # busy machine: the line is typed again until the project holds it.
    corrected = "You never write the code yourself"
    corrections = []  # the texts each try left in the project, when it changed them

    def correct():
        before = segments()[0]["text"]
        field = control(Atspi.Role.TEXT, "Caption text")
        editor.click(session, Atspi, field)
        editor.key(session, "ctrl+a")
        subprocess.run(["xdotool", "type", "--delay", "30", corrected], env=session.env, check=True, timeout=60)
        editor.key(session, "Return")
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and (segments() or [{}])[0].get("text") != corrected:
            time.sleep(0.2)
        now = (segments() or [{}])[0].get("text")
        if now != before:
            corrections.append(now)
        return now == corrected
    wait_for("the corrected line in project.json", correct, timeout=180)
    words = segments()[0]["words"]
    if [word["text"] for word in words] != corrected.split(" "):
        fail("the corrected line's words are %r" % words)
    shot(session, os.path.join(shots, "4-corrected.png"))

    # Jump to the line, then move the captions to the top: the preview's frame changes.
    time_button = wait_for("the first row's time", lambda: find(frame, lambda node: node.get_role() ==
                                                               Atspi.Role.PUSH_BUTTON and "\u2192" in name_of(node)))
    editor.click(session, Atspi, time_button)
    wait_for("the playhead at the line", lambda: (editor.transport(app, Atspi) or (True, 0))[1] > 0.1)
    # The first word starts exactly there, between two frames: a click on the ruler a second on shows the line.
    lanes = wait_for("the timeline", lambda: find(frame, lambda node: name_of(node) == "Timeline lanes"))
    ruler = lanes.get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(ruler.x + 180), str(ruler.y + 8), "click", "1"], env=session.env,
                   check=True, timeout=60)
    editor.park_pointer(session)
    wait_for("the playhead inside the line", lambda: 0.5 < (editor.transport(app, Atspi) or (True, 0))[1] < 3.5)
    preview = wait_for("the preview", lambda: find(
        frame, lambda node: name_of(node) == "Preview" and editor.showing(node, Atspi)))
    box = preview.get_extents(Atspi.CoordType.SCREEN)
    time.sleep(1.5)
    before = shot(session, os.path.join(shots, "5-bottom.png"), box)
    top = wait_for("the Top chip", lambda: find(frame, lambda node: name_of(node) == "Top" and
                                                editor.showing(node, Atspi)))
    editor.click(session, Atspi, top)
    wait_for("captions at the top in project.json",
             lambda: editor.project_member(bundle, "captions").get("position") == "Top")
    time.sleep(1.5)
    after = shot(session, os.path.join(shots, "6-top.png"), box)
    changed = sum(1 for a, b in zip(before, after) if abs(a - b) > 24)
    print("captions: %d preview pixels changed when the captions moved to the top" % changed)
    if changed < 500:
        fail("the preview did not change with the caption position (%d pixels)" % changed)

    # Undo from the Edit menu: the position, then the correction.
    undo("captions at the bottom again", lambda: editor.project_member(bundle, "captions").get("position") == "Bottom")
    # A try whose keys were lost in part left an edit of its own before the correction: each is undone.
    for earlier in reversed(corrections[:-1]):
        undo("the try %r again" % earlier, lambda: segments()[0]["text"] == earlier)
    undo("the recognised text again", lambda: segments()[0]["text"] == lines[0]["text"])
    shot(session, os.path.join(shots, "7-undone.png"))
    print("captions: cleared, transcribed, corrected, restyled and undone")

    # Export as WebVTT through the menu and the save dialog, typing where the file goes.
    vtt = os.path.join(work, "exported.vtt")
    def export_dialog():
        return find(app, lambda node: node.get_role() in (Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER,
                                                          Atspi.Role.FRAME) and name_of(node) == "Export Captions")

    dialog = None
    for attempt in range(3):
        editor.click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "Export\u2026"))
        # The menu's items are not on the accessibility bus: the keyboard picks the second, "WebVTT (.vtt)".
        time.sleep(1)
        if attempt == 0:
            shot(session, os.path.join(shots, "8-export-menu.png"))
        editor.key(session, "Down")
        editor.key(session, "Down")
        editor.key(session, "Return")
        deadline = time.monotonic() + 20
        while dialog is None and time.monotonic() < deadline:
            dialog = export_dialog()
            time.sleep(0.2)
        if dialog is not None:
            break
        # On a busy machine the menu may open only after its keys were sent: it is closed and opened again.
        print("captions: no save dialog after the export menu's keys, try %d" % (attempt + 1), flush=True)
        editor.key(session, "Escape")
    if dialog is None:
        fail("the export menu never opened the dialog Export Captions")
    editor.type_path(session, Atspi, app, "Export Captions", vtt, dialog=dialog)
    wait_for("the exported file", lambda: os.path.exists(vtt))
    with open(vtt, encoding="utf-8") as exported:
        text = exported.read()
    # Cues of at most the track's words per line, so the line's words, not its whole text, are checked.
    if not text.startswith("WEBVTT\n\n00:00:00.") or " ".join(text.split()).find(lines[0]["text"]) < 0 and \
            not all(word["text"] in text for word in lines[0]["words"]):
        fail("the exported WebVTT reads %r" % text)

    # Clear, then import a SubRip file from the empty state; undo brings the transcript back.
    srt = os.path.join(work, "imported.srt")
    with open(srt, "w", encoding="utf-8") as subtitles:
        subtitles.write("1\n00:00:01,000 --> 00:00:02,500\nImported first\n\n2\n00:00:03,000 --> 00:00:04,000\n"
                        "Imported second\n")
    editor.click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "Clear"))
    wait_for("no captions in project.json", lambda: segments() == [])
    editor.click(session, Atspi, control(Atspi.Role.PUSH_BUTTON, "Import SRT"))
    editor.type_path(session, Atspi, app, "Import Captions", srt)
    wait_for("the imported cues in project.json",
             lambda: [line["text"] for line in segments() or []] == ["Imported first", "Imported second"])
    shot(session, os.path.join(shots, "9-imported.png"))
    undo("the captions cleared again", lambda: segments() == [])
    undo("the transcript back", lambda: len(segments() or []) == len(lines))
    print("captions: exported WebVTT, imported SubRip and undone")


if __name__ == "__main__":
    sys.exit(main())
