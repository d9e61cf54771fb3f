#!/usr/bin/python3
"""Export and share a link, as a person does, to an S3 server on loopback, with the sheet read all along.

The storage is the S3 server of tests/s3 with the key pair it knows, named in the preferences; its secret is kept by
a keyring (gnome-keyring-daemon) on the session's bus, as on a desktop. File > Share > "Export and Share Link..."
opens the export sheet on the upload; "Export & upload" exports and uploads while the session's tree walker reads
the sheet; the sheet's title says the link was copied and the link serves the exported file.

The journey (drive_editor_journey.py) shares a link this way in its window. Run alone, this script opens the demo
project and shares it [runs] times in the same session (default 1), for trying the upload under a reader again and
again.

Usage: drive_share_link.py <vorlen> <work folder> [runs]. Exit status 77 when a tool it needs is missing.
"""

import json
import os
import subprocess
import sys
import urllib.request

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import drive_editor as d  # noqa: E402
from drive_editor import fail, find, name_of, showing, wait_for  # noqa: E402

S3_SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "s3", "serve.cjs")
KEY_PAIR = "S3RVER"
DONE_TITLE = "Uploaded \u2014 link copied"


def storage_missing():
    """Why the storage cannot be provided here, or None."""
    if not os.path.isdir(os.path.join(os.path.dirname(S3_SERVER), "node_modules", "@20minutes", "s3rver")):
        return "the S3 server of tests/s3 is not installed (scripts/setup installs it)"
    for tool in ("node", "gnome-keyring-daemon"):
        if d.shutil.which(tool) is None:
            return tool + " is not installed (scripts/setup installs it)"
    return None


def provide_storage(session):
    """The S3 server, the keyring holding its secret and the preferences naming it; before the program starts."""
    folder = os.path.join(session.work, "s3")
    os.makedirs(folder, exist_ok=True)
    server = session.start(["node", S3_SERVER, folder, "clips"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                           text=True)
    port = server.stdout.readline().strip()
    if not port.isdigit():
        fail("the S3 server did not start")
    endpoint = "http://127.0.0.1:" + port
    unlocked = subprocess.run(["gnome-keyring-daemon", "--unlock", "--components=secrets"], input="vorlen",
                              env=session.env, capture_output=True, text=True, timeout=60)
    if unlocked.returncode != 0:
        fail("gnome-keyring-daemon did not start: " + unlocked.stderr)
    # The keyring daemon forks away from the session; it ends with the session's bus.
    import gi
    gi.require_version("Secret", "1")
    from gi.repository import Secret
    schema = Secret.Schema.new("app.vorlen.Password", Secret.SchemaFlags.NONE,
                               {"service": Secret.SchemaAttributeType.STRING,
                                "account": Secret.SchemaAttributeType.STRING})
    if not Secret.password_store_sync(schema, {"service": "Vorlen.S3", "account": "secretAccessKey"},
                                      Secret.COLLECTION_DEFAULT, "Vorlen.S3 (secretAccessKey)", KEY_PAIR, None):
        fail("the keyring did not keep the storage's secret")
    preferences = os.path.join(session.env["XDG_CONFIG_HOME"], "vorlen", "preferences.json")
    os.makedirs(os.path.dirname(preferences), exist_ok=True)
    entries = {}
    if os.path.exists(preferences):
        with open(preferences, encoding="utf-8") as file:
            entries = json.load(file)
    entries.update({"settings.s3.provider": "minio", "settings.s3.endpoint": endpoint,
                    "settings.s3.bucket": "clips", "settings.s3.accessKeyID": KEY_PAIR,
                    "settings.s3.pathStyle": True})
    with open(preferences + ".tmp", "w", encoding="utf-8") as file:
        json.dump(entries, file)
    os.replace(preferences + ".tmp", preferences)
    return endpoint


def share_link(session, Atspi, app, program, endpoint, prepare_sheet=None):
    """File > Share > Export and Share Link..., the upload, and the link fetched; the sheet is left open on its
    result. `prepare_sheet(sheet)` may change the export before it starts. Returns the sheet."""
    def finished():
        if program.poll() is not None:
            fail("the program ended with status %d during the upload" % program.returncode)
        return find(sheet, lambda node: name_of(node) == DONE_TITLE and showing(node, Atspi))

    d.press(wait_for("the Export and Share Link\u2026 menu item",
                     lambda: d.menu_item(app, Atspi, "Export and Share Link\u2026")), "Export and Share Link")
    sheet = wait_for("the export sheet", lambda: find(app, lambda node: node.get_role() == Atspi.Role.DIALOG and
                                                      name_of(node) == "Export" and showing(node, Atspi)))
    upload = wait_for("the sheet's Export & upload button", lambda: find(
        sheet, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and name_of(node) == "Export & upload" and
        showing(node, Atspi)))
    if prepare_sheet is not None:
        prepare_sheet(sheet)
    d.press(upload, "Export & upload")
    wait_for("the upload to finish", finished, timeout=900)
    field = wait_for("the share link", lambda: find(sheet, lambda node: name_of(node) == "Share link" and
                                                     node.get_role() == Atspi.Role.TEXT))
    text = field.get_text_iface()
    link = text.get_text(0, -1) if text is not None else ""
    if not link.startswith(endpoint + "/"):
        fail("the share link %r is not on the storage at %s" % (link, endpoint))
    with urllib.request.urlopen(link, timeout=60) as answer:
        body = answer.read()
    if len(body) < 1000 or body[4:8] != b"ftyp":
        fail("the share link does not serve the exported movie (%d bytes)" % len(body))
    return sheet


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    runs = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    d.prepare(work, ("Xvfb", "dbus-daemon", "xdotool", "openbox"))
    missing = storage_missing()
    if missing:
        d.skip(missing)
    session = d.Session(work)
    try:
        session.start_display(*d.SCREEN_SIZE)
        session.start(["openbox"], stderr=subprocess.DEVNULL)
        Atspi = session.start_accessibility()
        endpoint = provide_storage(session)
        made = subprocess.run([vorlen, "make-sample", os.path.join(work, "projects")], env=session.env,
                              capture_output=True, text=True, timeout=300)
        if made.returncode != 0:
            fail("make-sample failed: " + made.stdout + made.stderr)
        bundle = made.stdout.strip().splitlines()[-1]
        editor = session.start([vorlen, bundle], stdout=subprocess.DEVNULL)
        app = wait_for("the editor on the accessibility bus", lambda: d.application(Atspi, editor.pid), timeout=120)
        wait_for("the preview to be built", lambda: d.transport(app, Atspi), timeout=120)
        for run in range(runs):
            sheet = share_link(session, Atspi, app, editor, endpoint)
            d.press(wait_for("the sheet's Done button", lambda: find(
                sheet, lambda node: node.get_role() == Atspi.Role.PUSH_BUTTON and name_of(node) == "Done" and
                showing(node, Atspi))), "Done")
            wait_for("the export sheet to close", lambda: not showing(sheet, Atspi))
            print("share link %d of %d: uploaded and fetched" % (run + 1, runs), flush=True)
        d.press(wait_for("the Close Window menu item", lambda: d.menu_item(app, Atspi, "Close Window")),
                "Close Window")
        status = d.quit_from_toolbar(session, Atspi, app, editor, "after its window closed")
        if status != 0:
            fail("the editor exited with %d" % status)
    finally:
        session.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
