#!/usr/bin/python3
"""Opens the Enterprise settings of the real program through the link an administrator hands out, and connects.

On a private X server with a window manager and a private accessibility bus, `vorlen` starts; a second launch hands
it vorlen://settings/enterprise, as the desktop does when a person opens the link. The settings window must show
the Enterprise pane, which its sidebar does not list. The person types the address of the organisation's server
(an HTTPS server of this script's own on loopback, its certificate trusted through SSL_CERT_FILE) and presses
Return; the pane must fetch the discovery document, say it connected and show the server's storage policy, and the
preferences must hold the address and the policy. The screen is saved at each step under <work folder>/shots.

Usage: drive_enterprise_link.py <vorlen> <work folder>. Exit status 77 when a tool it needs is missing.
"""

import http.server
import json
import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "Editor", "Window"))
import drive_editor as d  # noqa: E402

DOCUMENT = {"name": "Acme Studio", "storagePolicy": "managed-only", "other": [1, 2]}


def shoot(session, name):
    folder = os.path.join(session.work, "shots")
    os.makedirs(folder, exist_ok=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-video_size", "%dx%d" % d.SCREEN_SIZE, "-i",
                    session.display, "-frames:v", "1", "-y", os.path.join(folder, name + ".png")], env=session.env,
                   check=True, timeout=60)


class DiscoveryServer:
    """An organisation's server on loopback over HTTPS: its discovery document under /acme, 404 elsewhere."""

    def __init__(self, work):
        self.requests = []
        self.certificate = os.path.join(work, "certificate.pem")
        key = os.path.join(work, "key.pem")
        requests = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append((self.path, self.headers.get("Accept")))
                if self.path == "/acme/.well-known/vorlen.json":
                    body, status = json.dumps(DOCUMENT).encode(), 200
                else:
                    body, status = b"{}", 404
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        self.server = d.https_server(Handler, key, self.certificate)
        self.base = "https://127.0.0.1:%d/acme" % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()


def preferences(session):
    path = os.path.join(session.env["XDG_CONFIG_HOME"], "vorlen", "preferences.json")
    try:
        with open(path, encoding="utf-8") as file:
            return json.load(file)
    except (OSError, ValueError):
        return {}


def top_level(app, Atspi, name):
    """The program's shown window of that name (its toolbar has a Settings button too)."""
    for index in range(app.get_child_count()):
        window = app.get_child_at_index(index)
        if window is not None and d.name_of(window) == name and d.showing(window, Atspi):
            return window
    return None


def drive(session, Atspi, vorlen, server):
    d.park_pointer(session)
    program = session.start([vorlen], stdout=subprocess.DEVNULL)
    app = d.wait_for("the program on the accessibility bus", lambda: d.application(Atspi, program.pid), timeout=120)
    # Started: its recording toolbar is up, so a later launch reaches it.
    d.wait_for("the program's first window", lambda: app.get_child_count() > 0, timeout=120)
    shoot(session, "1-started")

    handed = subprocess.run([vorlen, "vorlen://settings/enterprise"], env=session.env, capture_output=True, text=True,
                            timeout=120)
    if handed.returncode != 0:
        d.fail("the second launch failed: " + handed.stdout + handed.stderr)
    frame = d.wait_for("the settings window", lambda: top_level(app, Atspi, "Settings"), timeout=120)

    def shown(name, role=None):
        return d.find(frame, lambda node: d.name_of(node) == name and (role is None or node.get_role() == role) and
                      d.showing(node, Atspi))

    field = d.wait_for("the server address field", lambda: shown("Server address", Atspi.Role.TEXT))
    d.wait_for("the pane's hint", lambda: shown("Enter the URL supplied by your administrator."))
    d.wait_for("the policy line of a pane never connected", lambda: shown("Storage policy: any"))
    shoot(session, "2-pane")

    d.focus_window(session, Atspi, frame, "Settings")
    d.click(session, Atspi, field)
    subprocess.run(["xdotool", "type", "--delay", "20", "  " + server.base + "//"], env=session.env, check=True,
                   timeout=120)
    d.key(session, "Return")
    d.wait_for("the connected sentence", lambda: shown("Connected to Acme Studio."), timeout=60)
    d.wait_for("the server's policy", lambda: shown("Storage policy: managed-only"))
    d.wait_for("the Disconnect button", lambda: shown("Disconnect", Atspi.Role.PUSH_BUTTON))
    shoot(session, "3-connected")

    if server.requests != [("/acme/.well-known/vorlen.json", "application/json")]:
        d.fail("the server was asked %r" % (server.requests,))
    stored = d.wait_for("the preferences to hold the server", lambda: (lambda prefs: prefs if prefs.get(
        "enterprise.server") else None)(preferences(session)))
    if stored.get("enterprise.server") != server.base:
        d.fail("stored server %r, expected %r" % (stored.get("enterprise.server"), server.base))
    if stored.get("settings.enterprise.storagePolicy") != "managed-only":
        d.fail("stored policy %r" % (stored.get("settings.enterprise.storagePolicy"),))

    # The person moves to another pane; the same link brings the Enterprise pane back, connected as stored.
    d.click(session, Atspi, d.wait_for("the sidebar's General", lambda: shown("General")))
    d.wait_for("the Enterprise pane to go", lambda: shown("Server address", Atspi.Role.TEXT) is None)
    handed = subprocess.run([vorlen, "vorlen://settings/enterprise/"], env=session.env, capture_output=True,
                            text=True, timeout=120)
    if handed.returncode != 0:
        d.fail("the third launch failed: " + handed.stdout + handed.stderr)
    d.wait_for("the stored connection", lambda: shown("Connected to " + server.base))
    shoot(session, "4-again")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    d.prepare(work, ("Xvfb", "dbus-daemon", "xdotool", "ffmpeg", "openbox", "openssl"))
    session = d.Session(work)
    server = DiscoveryServer(work)
    try:
        session.start_display(*d.SCREEN_SIZE)
        session.start(["openbox"], stderr=subprocess.DEVNULL)
        session.env["SSL_CERT_FILE"] = server.certificate
        Atspi = session.start_accessibility()
        drive(session, Atspi, vorlen, server)
    finally:
        session.stop()
        server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
