#!/usr/bin/python3
"""Drives the real program's sign-in window the way a person does, through the accessibility tree and the keyboard.

On a private X server with a window manager and a private accessibility bus, `vorlen` starts with an account
backend configured that nothing answers: the launch waits at the sign-in window. The script reads the controls'
accessible names, types an address and presses "Continue with email", reads the sentence the window shows, hands a
sign-in link to the running program as the desktop does (a second `vorlen <link>`), reads the window's answer, and
closes the window, which ends the program. Started again, the program is ended by a signal while its sign-in window
shows. The screen is saved at each step under <work folder>/shots.

Usage: drive_signin.py <vorlen> <work folder>. Exit status 77 when a tool it needs is missing.
"""

import os
import signal
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Editor", "Window"))
import drive_editor as d  # noqa: E402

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

    # Closing the window before signing in ends the program.
    d.focus_window(session, Atspi, frame, "Sign in to Vorlen")
    d.key(session, "alt+F4")
    status = d.wait_exit(program, "after its sign-in window closed")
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
        drive(session, Atspi, vorlen)
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
