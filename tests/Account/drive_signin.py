#!/usr/bin/python3
"""Drives the real program's sign-in window the way a person does, through the accessibility tree and the keyboard.

On a private X server with a window manager and a private accessibility bus, `vorlen` starts with an account
backend configured that nothing answers: the launch waits at the sign-in window. The script reads the controls'
accessible names, types an address and presses "Continue with email", reads the sentence the window shows, hands a
sign-in link to the running program as the desktop does (a second `vorlen <link>`), reads the window's answer, and
closes the window with one Alt+F4, which ends the program. Started again, the program is ended by a signal while its
sign-in window shows. A screen reader (scripts/a11y_reader.py) asks about every event's source beside it all along.
The screen is saved at each step under <work folder>/shots. tests/Account/signin_runs.sh runs it many times over.

Usage: drive_signin.py <vorlen> <work folder>. Exit status 77 when a tool it needs is missing.
"""

import json
import os
import re
import signal
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Editor", "Window"))
import drive_editor as d  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

OFFLINE = "Vorlen can't reach its server. Check your connection and try again."
OLD_LINK = "That link belongs to an older email. Send a new one."


def shoot(session, name):
    folder = os.path.join(session.work, "shots")
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % d.SCREEN_SIZE, "-i",
                    session.display, "-frames:v", "1", "-y", os.path.join(folder, name + ".png")], env=session.env,
                   check=True, timeout=60)


def description_of(node):
    try:
        return node.get_description() or ""
    except Exception:
        return ""


def focus_report(session, Atspi, frame):
    """Where the keyboard was when a key to the sign-in window did nothing: the X server's focus, the window
    manager's active window and the window's own state, for the failure's message."""
    def run(*arguments):
        done = subprocess.run(list(arguments), env=session.env, capture_output=True, text=True, timeout=60)
        return " ".join(done.stdout.split()) or done.stderr.strip()
    states = []
    for window in run("xdotool", "search", "--name", "^Sign in to Vorlen$").split():
        mapped = re.search(r"Map State: (\w+)", run("xwininfo", "-id", window))
        states.append("%s %s" % (window, mapped.group(1) if mapped else "?"))
    try:
        active = frame.get_state_set().contains(Atspi.StateType.ACTIVE)
    except Exception as error:
        active = "unknown (%s)" % error
    return "X focus on %s, the window manager's active window %s, the sign-in window %s, active in its tree: %s" % (
        run("xdotool", "getwindowfocus", "-f"), run("xprop", "-root", "_NET_ACTIVE_WINDOW"),
        ", ".join(states) or "not found", active)


def drive(session, Atspi, vorlen):
    d.park_pointer(session)
    program = session.start([vorlen], stdout=subprocess.DEVNULL)
    app = d.wait_for("the program on the accessibility bus", lambda: d.application(Atspi, program.pid), timeout=120)
    frame = d.wait_for("the sign-in window", lambda: d.find(app, lambda node: d.name_of(node) == "Sign in to Vorlen"),
                       timeout=120)

    def control(name, role):
        return d.wait_for("the control " + name, lambda: d.find(
            frame, lambda node: d.name_of(node) == name and node.get_role() == role and d.showing(node, Atspi)))

    def error_reads(sentence):
        def reads():
            # A label's name is its text; the description says what it is.
            node = d.find(frame, lambda n: description_of(n) == "Sign-in error" and d.showing(n, Atspi))
            return node is not None and d.name_of(node) == sentence
        d.wait_for("the sign-in error " + repr(sentence), reads)

    for name in ("Continue with Apple", "Continue with Google", "Continue with GitHub", "Continue with email"):
        control(name, Atspi.Role.PUSH_BUTTON)
    # Nothing answers at the backend: the provider list cannot be had.
    error_reads(OFFLINE)
    shoot(session, "1-offline")

    d.focus_window(session, Atspi, frame, "Sign in to Vorlen")
    d.click(session, Atspi, control("Email address", Atspi.Role.TEXT))
    subprocess.run(["xdotool", "type", "--delay", "30", "Someone@Example.org"], env=session.env, check=True,
                   timeout=60)
    d.key(session, "Return")
    d.wait_for("the send to end", lambda: d.find(frame, lambda n: d.name_of(n) == "Continue with email" and
                                                 n.get_role() == Atspi.Role.PUSH_BUTTON) is not None)
    error_reads(OFFLINE)
    shoot(session, "2-typed")

    # The desktop opens a sign-in link with a second launch, which hands it to this one.
    handed = subprocess.run([vorlen, "vorlen://auth/callback?code=from-mail"], env=session.env, capture_output=True,
                            text=True, timeout=120)
    if handed.returncode != 0:
        d.fail("the second launch failed: " + handed.stdout + handed.stderr)
    error_reads(OLD_LINK)
    shoot(session, "3-link")

    # Closing the window before signing in ends the program: one Alt+F4, as a person presses it once.
    d.focus_window(session, Atspi, frame, "Sign in to Vorlen")
    d.key(session, "alt+F4")
    try:
        status = program.wait(60)
    except subprocess.TimeoutExpired:
        report = focus_report(session, Atspi, frame)
        d.key(session, "alt+F4")
        try:
            program.wait(60)
            second = "a second one ended the program"
        except subprocess.TimeoutExpired:
            second = "a second one did not either"
        d.fail("the first Alt+F4 was ignored (%s): %s" % (second, report))
    if status != 0:
        d.fail("the program ended with status %d" % status)

    # A signal ends the program as Quit does, its sign-in window open and read.
    program = session.start([vorlen], stdout=subprocess.DEVNULL)
    app = d.wait_for("the program on the accessibility bus", lambda: d.application(Atspi, program.pid), timeout=120)
    d.wait_for("the sign-in window", lambda: d.find(app, lambda node: d.name_of(node) == "Sign in to Vorlen"),
               timeout=120)
    program.send_signal(signal.SIGTERM)
    status = d.wait_exit(program, "after a signal")
    if status != 0:
        d.fail("the program ended with status %d after a signal" % status)


def reader_summary(stats):
    try:
        with open(stats, encoding="utf-8") as file:
            counts = json.load(file)
        return "%d events, %d questions, %d unanswered" % (counts["events"], counts["questions"], counts["errors"])
    except (OSError, ValueError, KeyError):
        return "nothing recorded yet"


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    d.prepare(work, ("Xvfb", "dbus-daemon", "xdotool", "ffmpeg", "openbox"))
    session = d.Session(work)
    try:
        session.start_display(*d.SCREEN_SIZE)
        session.start(["openbox"], stderr=subprocess.DEVNULL)
        # A backend on this machine's discard port: configured, never answering.
        session.env["VORLEN_SUPABASE_URL"] = "https://127.0.0.1:9"
        session.env["VORLEN_SUPABASE_KEY"] = "test-publishable-key"
        Atspi = session.start_accessibility()
        # A screen reader beside the driver asks about every event's source and reads the window on each focus.
        stats = os.path.join(work, "reader.json")
        reader = session.start(["/usr/bin/python3", os.path.join(SOURCE, "scripts", "a11y_reader.py"), stats],
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "reader.log"), "w"))
        drive(session, Atspi, vorlen)
        if reader.poll() is not None:
            d.fail("the screen reader stopped (status %s), see reader.log" % reader.returncode)
        print("screen reader: %s" % reader_summary(stats), file=sys.stderr)
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
