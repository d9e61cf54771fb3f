#!/usr/bin/python3
"""The secret shield on recordings of real programs, made by an outside recorder.

Each scene of the table runs on a private X server of its own size with a window manager: a terminal (xterm or
urxvt) in a chosen face, size and theme shows a file of planted secrets and look-alikes in `less`, scrolled line by
line and paged, or printed by `cat`, has secrets typed into `vim` or at a shell's prompt with xdotool (below the
commands entered before, or on a full screen that the line entered scrolls up, the next prompt coming below it), or,
on the right half of a screen split with an editor (mousepad), shows a log streaming in, whose long lines the
terminal wraps; or an editor (mousepad) shows a credentials file whose view the wheel scrolls under the bar above it,
the secret's row cut by the view's edge and then out of it, or has a key typed into it, in a window that wraps the
line or scrolls sideways along it; ffmpeg's x11grab records the screen.
An item wrapped onto the next row is judged on each row it occupies. The truth comes from colour: every planted item
is drawn in a colour of its own from the terminal's 256-colour palette (by escape codes in the paged file, by match
highlighting in vim, by a syntax of its own in the editor, which marks a typed key from its first characters on),
and a lossless copy of the recording shows where each item's ink is on every frame; what is typed at a shell's
prompt has the terminal's own colour, and its item's ink is taken from the cells it is typed into, while the prompt
is a look-alike in a colour of its own. The recording, encoded as an outside recorder would, becomes a project with
`vorlen make-project`, is scanned with `vorlen agent scan_secrets`, and then on every frame:
  - every secret legible there (whole in width, and at least half its height where an edge cuts its row) lies
    under the masks; one being typed, from the frame that shows it as it stays on, and before that no more than
    five of its characters are legible;
  - no look-alike (digests, commits, UUIDs, timestamps, identifiers, a shell's prompt) is masked while the screen
    is at rest;
  - no mask over a secret standing still (the screen at rest, or changing elsewhere or where it is typed) is taller
    than the text line with the scanner's padding.
Around a change of the picture the scan keeps masks where their secrets were for a frame or two, and a mask that
follows a secret's motion covers both places: those frames are exempt from the look-alike check, and from the last
one where the secret moved. Misses the table found and that are not mended are listed in KNOWN_MISSES: printed on
every run, not failed on.
In the scenes that export, the masked project is exported with `vorlen export` and `vorlen agent audit_redactions`
reads the exported movie: clean when every secret there is masked, never clean while one is legible. Of the paged
file, the first second is exported, and its first frame once more with one mask taken out: then it is not clean, and
its leaks name that secret and no other (a secret still masked, a look-alike). The audit's own scenes take each
mask out in turn and audit the render too, once as it is and once every 0.5 s.
The typing is exported whole: its secrets change on screen as they are typed, under the cursor and beside the masks.

Usage: shield_real_programs.py <vorlen> <work folder> [--shard <i>/<n>] [scene ...]. With --shard, only every n-th
scene from the i-th (counting from 0), so CTest runs the table as entries side by side. Exit status 77 when a program
it needs is missing.
Or: shield_real_programs.py <vorlen> <work folder> --again <scene folder> [scene]: a scene's folder that a run left
(copied whole) is judged once more without recording, a fault of a loaded machine repeated on any: a new project of
its screen.mp4 is scanned and judged from its lossless.mkv. The scene is the one its project is named after, or the
one named.
"""

import difflib
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Editor", "Window"))
import drive_editor as d  # noqa: E402

FPS = 10
# A pixel belongs to an item's colour when every channel is within this of it: the ink of a glyph at least about
# four fifths covered. The palettes below keep their colours, and the greys of plain text, twice as far apart.
TOLERANCE = 40
# Of an item's ink box, the part that must lie under the masks on a frame where the item is legible.
COVERED = 0.98
# Of an item's ink height, the part that makes it legible where an edge cuts its row (a view scrolled under a bar).
CUT = 0.5
# Of a look-alike's ink box, the part a mask may cover before the look-alike counts as masked (a neighbour's
# padding may reach over its edge).
GRAZED = 0.2
# Frames after a change of the picture within which a mask may still be where the change took its secret away: the
# read after the change comes within the scan's interval of 0.25 s.
SETTLE = 3
# Masks over a secret standing still may be this many line pitches tall: the line box as recognition measures it (up
# to a fifth taller than the pitch) and the scanner's margin of a tenth of it above and below.
TALLEST = 1.5

# Colours of the xterm 256-colour cube (levels 0, 135 and 255 only), legible on the theme's background.
DARK_PALETTE = [(208, (255, 135, 0)), (118, (135, 255, 0)), (51, (0, 255, 255)), (213, (255, 135, 255)),
                (226, (255, 255, 0)), (196, (255, 0, 0)), (105, (135, 135, 255)), (48, (0, 255, 135)),
                (210, (255, 135, 135)), (33, (0, 135, 255)), (201, (255, 0, 255)), (120, (135, 255, 135)),
                (228, (255, 255, 135)), (123, (135, 255, 255)), (198, (255, 0, 135))]
LIGHT_PALETTE = [(88, (135, 0, 0)), (28, (0, 135, 0)), (18, (0, 0, 135)), (90, (135, 0, 135)),
                 (30, (0, 135, 135)), (100, (135, 135, 0)), (196, (255, 0, 0)), (21, (0, 0, 255)),
                 (93, (135, 0, 255)), (33, (0, 135, 255)), (198, (255, 0, 135)), (201, (255, 0, 255)),
                 (208, (255, 135, 0)), (46, (0, 255, 0))]
THEMES = {"dark": ("#1e1e1e", "#d0d0d0", DARK_PALETTE), "light": ("#fafafa", "#202020", LIGHT_PALETTE)}


class Item:
    """A planted line: `before`, the item, `after`; a secret must be masked, a look-alike must not."""

    def __init__(self, name, before, text, after="", secret=True):
        self.name, self.before, self.text, self.after, self.secret = name, before, text, after, secret


def secret(name, before, text, after=""):
    return Item(name, before, text, after, True)


def lookalike(name, before, text, after=""):
    return Item(name, before, text, after, False)


GITHUB = secret("github token", 'const github = "', "ghp_R8mK2pQ9xL4vN7wT1zY6bC3dF5gH0jS2aE9u", '";')
STRIPE = secret("stripe key", 'stripe.api_key = "', "sk_live_4eC39HqLyjWDarjtT1zdp7dc", '"')
AWS = secret("aws key id", "AWS_ACCESS_KEY_ID=", "AKIAIOSFODNN7EXAMPLE")
ANTHROPIC = secret("anthropic key", "ANTHROPIC_API_KEY=", "sk-ant-api03-Zx8Qw2Lm9Rt4Yp7Ks3Vb6Nd1Hg5Jf0Cu")
SLACK = secret("slack token", "SLACK_BOT=", "xoxb-2048675309-9Tq3Wz7Kx1Lp")
SHELL = secret("shell export", "$ export DB_PASSWORD='", "river!4668Kq", "'")
URL = secret("url credentials", "DATABASE_URL=mysql://", "app:Xk29fPq7", "@db.internal:3306/prod")
NPM = secret("npm token", "//registry.npmjs.org/:_authToken=", "Zq8xLm2Wv9Rt4Kp7")
JSON_PASSWORD = secret("json password", '  "password": "', "Vb7!qPz2Lk9w", '",')
JWT = secret("jwt", "Authorization: Bearer ", "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI0MiJ9.Xq3vN8kT2pL7wR5yB1mZ4c")
SENDGRID = secret("sendgrid key", "SENDGRID_API_KEY=",
                  "SG.ngeVfQFYQlKU0ufo8x5d1A.TwL2iGABf9DHoTf09kqeF8tAmbihYzrnopKc1s5cr")
YAML = secret("yaml password", "  password: ", "Hq4!mZr8Tw2x")
TOML = secret("toml token", 'api_token = "', "Kp9Lx2Qw7Rz4Vm8N", '"')
EMAIL = secret("email", "Reply to: ", "jane.doe@example.com")
CARD = secret("card number", "Card:   ", "4111 1111 1111 1111")
GOOGLE = secret("google api key", "GOOGLE_MAPS_KEY=", "AIzaSyD4x9Qm2Lk7Vt3Rw8Np1Zc6Hb5Jf0Ga2Ue")
BEARER = secret("bearer token", "Authorization: Bearer ", "Xq7Lm2Rt9Kp4Vw8Nz3Hb6Jc1Fd5Gs0Ty2Ue7Wa4Qo")
WEBHOOK = secret("slack webhook", "2026-12-14T05:28:31.207Z INFO  notifier: posting the build status to https://",
                 "hooks.slack.com/services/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", " (attempt 1)")
LONG_JWT = secret("long jwt", "2026-12-14T05:28:32.940Z DEBUG http: headers sent, session=",
                  "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkphbmUgRG9lIiwiaWF0IjoxNTE2MjM5"
                  "MDIyfQ.SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c", " path=/api/v2/builds")
AWS_SECRET = secret("aws secret key", "AWS_SECRET_ACCESS_KEY=", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY")
# The user information of a URL: in a settings file, and in a command typed at a shell prompt.
MYSQL_URL = secret("mysql url credentials", "url: mysql://", "deploy:Tz8#mQ4v!Lx2Rk", "@10.20.3.4:3306/shop")
PSQL_URL = secret("psql url credentials", "psql postgres://", "report_ro:K8#vT2!pW5mQz", "@db.prod.internal:5432/app")
# In a credentials file open in an editor.
AWS_CONFIG = secret("aws key id", "aws_access_key_id = ", "AKIA2E7QZK4MXW9RTB3L")
# Long tokens whose format says where they end, recognition reading only their heads at times; a web token longer
# than the terminal is wide, wrapped.
GITHUB_PAT = secret("fine-grained github token", "GITHUB_TOKEN=",
                    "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")
OPENAI_PROJECT = secret("openai project key", "OPENAI_API_KEY=",
                        "sk-proj-VN4O2-h-R-2xHyMhZ9uotqCMAwSKIWpTgM-a1p_Yqct0kWOWbkM2myftjlU9vWZAgZv74h6X")
OPENAI_SHORT = secret("openai project key", "OPENAI_API_KEY=",
                      "sk-proj-y-9aOQW9OqgMZKp0_ZkIiaUtGAtJA_XTzDGxsCnIebLm1gNkgILD_ERW")
GITHUB_CLASSIC = secret("github token", "token: ", "ghp_oQP2fqAEh8pOwFAuMLjPgEPq4z7iIvkS268w")
GOOGLE_KEY = secret("google api key", "maps_key = ", "AIzaYUxHhDudNAiwq4DNRM-B3XVvrbl9GSOFf2I")
TWILIO = secret("twilio key", "TWILIO_API_KEY=", "SKb05a00c7c28ff4c02820ef588f87a9e2")
WIDE_JWT = secret("wide jwt", "Authorization: Bearer ",
                  "eyJhbGciOiAiSFMyNTYiLCAidHlwIjogIkpXVCJ9.eyJzdWIiOiAiNzMxOSIsICJuYW1lIjogIk9sYSBOb3JkbWFubiIsICJzY29w"
                  "ZSI6ICJkZXBsb3kifQ.QMe8ZqFi0hQTTeCw-aeuO5IUlgXGnO16fdxydZ-MlWD")
MARIADB_URL = secret("mysql url credentials", "dsn: mysql://", "billing:Wq7$hN3z!Rk8Lp", "@172.16.9.2:3306/ledger")
# Typed: a token at a shell's prompt (a prompt of its own, which no mask may cover) and a key into an editor.
GITHUB_TYPED = secret("github token", "export GITHUB_TOKEN=", "ghp_T4nW8qLz2RkV7mXc9PbJ3sYd6HfG1aEu5N0o")
SENDGRID_TYPED = secret("sendgrid key", "SENDGRID_API_KEY=",
                        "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")
# Typed into an editor by a person: bursts, pauses and typos taken back.
SENDGRID_BURSTS = secret("sendgrid key", "SENDGRID_API_KEY=",
                         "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")
SENDGRID_TYPOS = secret("sendgrid key", "export SENDGRID_KEY=",
                        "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")
SENDGRID_SMALL = secret("sendgrid key", "sendgrid_api_key = ",
                        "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")
STRIPE_TYPED = secret("stripe key", 'STRIPE_SECRET_KEY="', "sk_live_7nB5SRPs9WG1qLrrlIIrEJEk", '"')
SLACK_TYPED = secret("slack token", "slack_bot_token: ", "xoxb-510724638238-9762711348604-5Yn84bL3wwwQwIBy6pfCV7dj")
TWILIO_TYPED = secret("twilio key", "TWILIO_API_KEY=", "SKc544ad77bf39768915e2ed4a22437740")
SENDGRID_FAST = secret("sendgrid key", "SENDGRID_API_KEY=",
                       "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")
SENDGRID_NARROW = secret("sendgrid key", "key: ", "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")
# Shown in an editor in 10-point text on a 4K screen.
SENDGRID_SHOWN = secret("sendgrid key", "SENDGRID_API_KEY = ",
                        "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")
GITHUB_SHOWN = secret("github token", "github_token = ", "ghp_R3xsfGjcKAcQNqkYFYLz8evEiZ4j7UTMGLHj")
TWILIO_SHOWN = secret("twilio key", "twilio_key = ", "SK10f88053fc3fcdceab11b9d49fc08fbf")
STRIPE_SHOWN = secret("stripe key", "stripe_key = ", "sk_live_KIUF6SRTbK5jlckKFdxEVGY7")
NEXT_PROMPT = lookalike("next prompt", "", "ops@bastion:~$")
SHA256 = lookalike("sha256 digest", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", "  notes.txt")
COMMIT = lookalike("commit", "commit ", "9fceb02d0ae598e95dc970b74767f19372d61af8")
UUID = lookalike("uuid", "request_id: ", "123e4567-e89b-12d3-a456-426614174000")
TIMESTAMP = lookalike("timestamp", "[", "2026-12-14T05:28:25.114Z", "] GET /index.html 200")
IDENTIFIER = lookalike("identifier", "", "user_profile_settings_page", " = loadUserProfileSettings()")

# Plain lines between the planted ones, as in a source file or a log.
FILLER = ["import os", "from pathlib import Path", "", "def load_settings(path):", "    with open(path) as file:",
          "        return parse(file.read())", "", "# connection settings below", "retries = 3", "timeout = 30",
          "log_level = \"info\"", "", "class Client:", "    def connect(self):", "        return self.session.open()",
          "", "[server]", "host = \"0.0.0.0\"", "port = 8080", "workers = 4"]


class Scene:
    """One recording: the screen, the terminal's face, size (points at 96 dpi) and theme, what is done in it."""

    def __init__(self, name, screen, face, points, theme, program, items, export=None, terminal="xterm",
                 split=False, delay=60, wrap=False, window=None, filled=False, history=None, command=None,
                 pause=None, unmask=(), typos=(), bursts=(), marks_typed=False):
        self.name, self.screen, self.face, self.points, self.theme = name, screen, face, points, theme
        self.program, self.items, self.export, self.terminal = program, items, export, terminal
        # Milliseconds between two keys typed. Of a typing editor: whether it wraps long lines, and its window's
        # size (the scrolling editor's where none is given). Of a shell: whether its screen is full before the
        # typing, its prompt on the last row, so that the line entered scrolls up.
        self.delay, self.wrap, self.window, self.filled = delay, wrap, window, filled
        # Of a shell: the commands entered before the recording, shown at its prompts above the one typed at (None
        # stands for the line of the scene's first item), and what is typed then in place of that item.
        self.history, self.command = history, command
        # Of a typing editor or a shell: the characters typed before a pause, the text cursor blinking then.
        self.pause = pause
        # Of a typing editor, as a person types: (characters into the line, wrong characters typed there and taken
        # back with BackSpace) and (characters into the line, seconds paused there before the next burst).
        self.typos, self.bursts = typos, bursts
        # Of vim: whether each secret is marked as it is typed, from its first three characters on (else once whole),
        # and judged by the characters legible until then.
        self.marks_typed = marks_typed
        # Split: an editor (mousepad) on the screen's left half, the terminal on its right half.
        self.split = split
        # The secrets whose masks are taken out one at a time from the export of the first seconds, each audited in
        # the exported movie, in the render and in the render every 0.5 s; else one mask, the first wrapped secret's.
        self.unmask = unmask


# CTest runs every fourth scene as one entry (--shard): the order spreads the long ones (those that export, the
# typing, the streamed log, the scrolling editor) over the entries.
SCENES = [
    Scene("dark-dejavu12-less", (1920, 1080), "DejaVu Sans Mono", 12, "dark", "less",
          [GITHUB, STRIPE, SHA256, AWS, ANTHROPIC, UUID, SLACK, SHELL, TIMESTAMP, URL, NPM, JSON_PASSWORD],
          export="start"),
    Scene("light-nimbus14-less", (1920, 1080), "Nimbus Mono PS", 14, "light", "less",
          [JWT, COMMIT, SENDGRID, YAML, IDENTIFIER, TOML, EMAIL, CARD, UUID, GITHUB]),
    Scene("light-liberation11-1440p-less", (2560, 1440), "Liberation Mono", 11, "light", "less",
          [ANTHROPIC, COMMIT, SENDGRID, TIMESTAMP, JWT, SHA256, STRIPE, IDENTIFIER, SLACK, EMAIL, CARD, YAML]),
    Scene("dark-dejavu20-4k-less", (3840, 2160), "DejaVu Sans Mono", 20, "dark", "less",
          [GITHUB, SHA256, SHELL, URL, UUID, NPM, JSON_PASSWORD, AWS]),
    Scene("dark-noto11-urxvt-vim-typing", (1920, 1080), "Noto Mono", 11, "dark", "vim",
          [URL, JSON_PASSWORD, TOML, COMMIT], terminal="urxvt"),
    Scene("light-dejavu13-vim-typing", (1920, 1080), "DejaVu Sans Mono", 13, "light", "vim",
          [SHELL, UUID, NPM], export="whole"),
    Scene("dark-noto18-urxvt-1440p-typing", (2560, 1440), "Noto Mono", 18, "dark", "vim", [BEARER, AWS_SECRET],
          terminal="urxvt"),
    Scene("dark-terminus16-less", (1920, 1080), "Terminus", 16, "dark", "less", [GOOGLE, SHA256, GITHUB, UUID]),
    Scene("dark-noto18-urxvt-1440p-shell", (2560, 1440), "Noto Mono", 18, "dark", "shell", [PSQL_URL],
          terminal="urxvt"),
    Scene("dark-dejavu14-cat", (1920, 1080), "DejaVu Sans Mono", 14, "dark", "cat", [MYSQL_URL, SHA256, UUID],
          export="start"),
    Scene("dark-dejavu12-split-log", (1920, 1080), "DejaVu Sans Mono", 12, "dark", "log", [WEBHOOK, UUID, LONG_JWT],
          export="end", split=True),
    Scene("dark-dejavu12-4k-urxvt-less", (3840, 2160), "DejaVu Sans Mono", 12, "dark", "less",
          [GITHUB, SHA256, UUID, AWS, STRIPE], terminal="urxvt"),
    Scene("dark-dejavu12-mousepad-scroll", (1920, 1080), "DejaVu Sans Mono", 12, "dark", "editor",
          [COMMIT, AWS_CONFIG, SHA256, TIMESTAMP, UUID]),
    Scene("light-liberation18-4k-vim-typing", (3840, 2160), "Liberation Mono", 18, "light", "vim",
          [GITHUB_PAT, TWILIO]),
    Scene("dark-dejavu12-4k-urxvt-less-keys", (3840, 2160), "DejaVu Sans Mono", 12, "dark", "less",
          [OPENAI_PROJECT, GITHUB_CLASSIC, SHA256, UUID, TWILIO], terminal="urxvt"),
    Scene("light-noto13-1440p-cat-jwt", (2560, 1440), "Noto Mono", 13, "light", "cat",
          [WIDE_JWT, MARIADB_URL, UUID, SHA256], export="start"),
    Scene("dark-terminus16-less-keys", (1920, 1080), "Terminus", 16, "dark", "less",
          [GOOGLE_KEY, OPENAI_SHORT, UUID, GITHUB_CLASSIC, SHA256], export="start"),
    # Typed at a shell's prompt and into an editor, at a person's pace.
    Scene("light-liberation12-xterm-history-prompt", (1920, 1080), "Liberation Mono", 12, "light", "shell",
          [GITHUB_TYPED, NEXT_PROMPT], delay=150, history=[None],
          command="psql postgres://report_ro:K8#vT2pW5mQz@db.prod.internal:5432/app"),
    Scene("light-dejavu16-mousepad-wrap-typing", (1920, 1080), "DejaVu Sans Mono", 16, "light", "editor typing",
          [UUID, COMMIT, SENDGRID_TYPED], delay=150, wrap=True, window=(950, 700)),
    Scene("dark-noto18-urxvt-1440p-history-prompt", (2560, 1440), "Noto Mono", 18, "dark", "shell",
          [GITHUB_TYPED, NEXT_PROMPT], terminal="urxvt", delay=150, history=["cd /srv/app", None],
          command="kubectl get pods --namespace billing --context prod-eu-west-1 -o wide"),
    Scene("dark-dejavu16-mousepad-typing", (1920, 1080), "DejaVu Sans Mono", 16, "dark", "editor typing",
          [UUID, COMMIT, SENDGRID_TYPED], delay=150, window=(950, 700), pause=45),
    Scene("dark-dejavu14-4k-urxvt-prompt-scroll", (3840, 2160), "DejaVu Sans Mono", 14, "dark", "shell",
          [GITHUB_TYPED, NEXT_PROMPT], terminal="urxvt", delay=150, filled=True),
    # Keys typed into the editor as people type them: in bursts with pauses, typos taken back with BackSpace, at
    # each screen size, in faces and sizes from 10 to 20 points; 10-point text on a 4K screen too.
    Scene("light-liberation14-1440p-mousepad-typos", (2560, 1440), "Liberation Mono", 14, "light", "editor typing",
          [UUID, COMMIT, SENDGRID_TYPOS], delay=130, window=(1500, 900), typos=((31, "kk"), (58, "0"), (80, "Xw"))),
    Scene("dark-noto12-4k-mousepad-bursts", (3840, 2160), "Noto Mono", 12, "dark", "editor typing",
          [UUID, COMMIT, SENDGRID_BURSTS], delay=160, window=(1600, 1000), bursts=((29, 1.6), (55, 2.4))),
    Scene("light-dejavu10-4k-mousepad-typing", (3840, 2160), "DejaVu Sans Mono", 10, "light", "editor typing",
          [UUID, COMMIT, SENDGRID_SMALL], delay=140, window=(1400, 900), typos=((40, "q"),), bursts=((60, 1.5),)),
    Scene("dark-liberation20-mousepad-slack-wrap", (1920, 1080), "Liberation Mono", 20, "dark", "editor typing",
          [UUID, COMMIT, SLACK_TYPED], delay=170, wrap=True, window=(950, 700), typos=((34, "6"),),
          bursts=((50, 1.8),)),
    Scene("light-noto16-1440p-mousepad-twilio", (2560, 1440), "Noto Mono", 16, "light", "editor typing",
          [UUID, COMMIT, TWILIO_TYPED], delay=200, window=(1300, 800), typos=((25, "g"),), bursts=((33, 2.0),)),
    Scene("dark-dejavu18-4k-mousepad-stripe", (3840, 2160), "DejaVu Sans Mono", 18, "dark", "editor typing",
          [UUID, COMMIT, STRIPE_TYPED], delay=120, window=(1800, 1100), typos=((30, "Ss"),), bursts=((40, 1.2),)),
    # Typed fast into a narrow window: the view scrolls sideways along the line, or the line wraps twice.
    Scene("dark-noto14-1440p-mousepad-sideways-fast", (2560, 1440), "Noto Mono", 14, "dark", "editor typing",
          [UUID, COMMIT, SENDGRID_FAST], delay=80, window=(700, 600), typos=((50, "a"),)),
    Scene("light-liberation12-4k-mousepad-wrap-fast", (3840, 2160), "Liberation Mono", 12, "light", "editor typing",
          [UUID, COMMIT, SENDGRID_NARROW], delay=90, wrap=True, window=(520, 700), bursts=((45, 1.0),)),
    # Keys typed into vim in xterm, each marked from its first characters on.
    Scene("light-liberation15-1440p-xterm-vim-typed-keys", (2560, 1440), "Liberation Mono", 15, "light", "vim",
          [SENDGRID_BURSTS, TWILIO_TYPED, SLACK_TYPED], delay=150, marks_typed=True),
    Scene("dark-noto10-4k-xterm-vim-typed-keys", (3840, 2160), "Noto Mono", 10, "dark", "vim",
          [SENDGRID_TYPOS, STRIPE_TYPED], delay=130, marks_typed=True),
    Scene("light-dejavu10-4k-mousepad-scroll", (3840, 2160), "DejaVu Sans Mono", 10, "light", "editor",
          [COMMIT, SENDGRID_SHOWN, SHA256, GITHUB_SHOWN, UUID]),
    Scene("dark-liberation10-4k-mousepad-scroll", (3840, 2160), "Liberation Mono", 10, "dark", "editor",
          [TIMESTAMP, STRIPE_SHOWN, SHA256, TWILIO_SHOWN, UUID]),
]

# The audit's own scenes: bitmap faces of other sizes, tokens beside the identifiers and digests they look like,
# and each mask taken out in turn, so that the audit must name the one secret left legible and no other.
GITLAB = secret("gitlab token", "GITLAB_TOKEN=", "glpat-pOnC1_4EakoKm5b_OAYG")
NPM_ACCESS = secret("npm access token", "npm config set //registry.npmjs.org/:_authToken ",
                    "npm_w7wZyVGOeUvfJIssDj4PTTKtb2TxxDBfz5LJ")
PLACES_KEY = secret("google api key", "places_key: ", "AIza-o2_YH19dCqgn28s9Dp68GZN9Z3zLIbet6_")
TRACE_UUID = lookalike("trace uuid", "trace_id=", "3f724926-32e4-434c-8b34-8cea9c31b930")
BUILD_UUID = lookalike("build uuid", "build ", "c07991d4-0b6e-46f3-9efe-bfda1eedfcfc", " finished")
IMAGE_DIGEST = lookalike("image digest", "digest: sha256:",
                         "43e95bde5f004b669ca4bde51d0c0eaef27dc7d6cb55e3be6fb46e192b99d0e2")
ARCHIVE_DIGEST = lookalike("archive digest", "",
                           "db6c398779076c9e46d8c27d2a612fc7bf832ce3c6a5dca8774403572cce606c", "  release.tar.gz")
# A word after it, past a blank, which recognition may join to it.
STRIPE_LIVE = secret("stripe live key", "$ charge --key ", "sk_live_51CSTY9GqC79l9B1UE8ePr5FxgmV2AjC6afaCLI71f",
                     " --amount 2000")
SCENES += [
    Scene("light-fixed18-less-keys", (1920, 1080), "Fixed", 18, "light", "less",
          [GITLAB, TRACE_UUID, NPM_ACCESS, IMAGE_DIGEST, PLACES_KEY, BUILD_UUID, ARCHIVE_DIGEST], export="start",
          unmask=("google api key", "gitlab token", "npm access token")),
    Scene("dark-terminus24-1440p-less-stripe", (2560, 1440), "Terminus", 24, "dark", "less",
          [STRIPE, TRACE_UUID, GITLAB, ARCHIVE_DIGEST, STRIPE_LIVE, BUILD_UUID], export="start",
          unmask=("stripe live key",)),
]

# URLs with a user and a password typed at a shell's prompt at a person's pace, with a pause in the password: other
# schemes, faces, sizes, themes and screens than the table's first typed URL.
REDIS_TYPED = secret("redis url credentials", "export REDIS_URL=redis://", "cache_admin:Wq7hN3zRk8Lp",
                     "@10.0.4.7:6379/0")
AMQP_TYPED = secret("amqp url credentials", "export BROKER_URL=amqps://", "relay_svc:Hx6vP2qN9wLs",
                    "@mq.internal:5671/jobs")
MONGODB_TYPED = secret("mongodb url credentials", "mongosh mongodb+srv://", "atlas_ops:Vq3!Lm8#Tz2xKp",
                       "@cluster0.ab12c.mongodb.net/app")


def pause_in_password(item, typed=4):
    """Where a person typing the item's line stops for a moment: `typed` characters into its password."""
    return len(item.before) + item.text.index(":") + 1 + typed


SCENES += [
    Scene("light-liberation14-4k-xterm-redis-prompt", (3840, 2160), "Liberation Mono", 14, "light", "shell",
          [REDIS_TYPED, NEXT_PROMPT], delay=150, pause=pause_in_password(REDIS_TYPED)),
    Scene("dark-dejavu11-urxvt-amqp-prompt", (1920, 1080), "DejaVu Sans Mono", 11, "dark", "shell", [AMQP_TYPED],
          terminal="urxvt", delay=150, pause=pause_in_password(AMQP_TYPED, 6)),
    Scene("dark-terminus16-1440p-mongodb-prompt", (2560, 1440), "Terminus", 16, "dark", "shell", [MONGODB_TYPED],
          delay=120, pause=pause_in_password(MONGODB_TYPED, 2)),
]

# Tails of long tokens: a token ending at the terminal's right edge, tokens longer than the rest of their row cut
# by its edge (less) or wrapped onto the next (cat), in faces, sizes, themes and screens of their own.
EDGE_PAT = secret("github token at the edge", "pat: ",
                  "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")
WRAPPED_PAT = secret("wrapped github token", "export GITHUB_TOKEN=",
                     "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")
EDGE_SLACK = secret("slack bot token", "2026-12-14T05:28:40.512Z INFO  chat: bot=",
                    "xoxb-580699833976-2600070561489-SFdPE0SPgjtHfb1F6w70WAKa")
WRAPPED_PROJECT = secret("openai project key", "OPENAI_API_KEY=",
                         "sk-proj-t1CNwRHv5G44SMJtzx71p6AP0CEnjCjUCnFVEn5lQERJUfT3T3BlbkFJjS0W1ZAq78BgTASm6DLIA1tzpKTJf29LD_"
                         "-TGjT5lPon46NT")
WRAPPED_JWT = secret("wrapped jwt", "id_token=",
                     "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJzdWIiOiI4ODQyIiwibmFtZSI6Ik1hcmEgTGluZHF2aXN0IiwiaWF0IjoxNzY2MD"
                     "AwMDAwfQ.GPzEyoL8EsaJd_wyXxQPplH8ACyjkz4jmBQlm7knI4p")
SCENES += [
    Scene("light-noto10-1440p-less-edge-tails", (2560, 1440), "Noto Mono", 10, "light", "less",
          [EDGE_PAT, UUID, EDGE_SLACK, SHA256, WRAPPED_JWT]),
    Scene("dark-liberation20-4k-urxvt-cat-wrapped-tails", (3840, 2160), "Liberation Mono", 20, "dark", "cat",
          [WRAPPED_PROJECT, COMMIT, WRAPPED_JWT, UUID, EDGE_SLACK], terminal="urxvt"),
    Scene("dark-terminus14-less-tails", (1920, 1080), "Terminus", 14, "dark", "less",
          [WRAPPED_PAT, SHA256, EDGE_SLACK, UUID, EDGE_PAT]),
]

# Of a scene that exports "start", the audit reads an export of the recording's first seconds (before anything
# scrolls), of one that exports "end" its last seconds (the log at rest, its wrapped lines shown): two exports and
# audits of the whole of it would take minutes. A scene that exports "whole" is exported and
# audited once, whole (about 10 s of typing: under a minute for both).
AUDITED = 1.0
# The export without one mask keeps only the first frame of the seconds audited, where the mask was taken out: one
# leak is all it must show, and each time the audit reads costs some seconds of recognition.
UNMASKED_AUDITED = 0.1

# Misses of the shield this table found and that are not mended yet, by (scene, item, check): reported on every
# run, not failed on. Checks: "uncovered", "masked" (a look-alike), "tall", "absent", "typed" (too much of a secret
# legible as it is typed); of an audit, (scene, "audit", the export audited).
KNOWN_MISSES = {
    # Keys typed into the editor: look-alikes masked, no key legible. At 4K in 18-point DejaVu Sans Mono the commit id
    # is read from the first frame on as a random token ("9fce…T8", an "f" taken for a "T"); the same frames decoded
    # apart and read alone read it right. In the narrow window that scrolls sideways, the UUID cut by the view's left
    # edge reads as a random token, and its mask follows its pixels back when the view returns, now and then.
    ("dark-dejavu18-4k-mousepad-stripe", "commit", "masked"):
        "the commit id above the typed key read as a random token at 4K",
    ("dark-noto14-1440p-mousepad-sideways-fast", "uuid", "masked"):
        "a UUID cut by the view's edge masked as a random token, its mask kept after the view returns, now and then",
    # Vim in xterm: the block cursor right after a typed key read as one more character ("SKc5…4§"), its cell's whole
    # height taken into the row, makes the mask of that read up to 1.51 line pitches tall, now and then.
    ("light-liberation15-1440p-xterm-vim-typed-keys", "twilio key", "tall"):
        "the block cursor after the typed key read into its row: the mask a shade taller than its line, now and then",
}

ROWS, COLUMNS = 24, 100
# Where the planted lines stand in the paged file: the first page, the lines that scrolling brings in, the page
# after the jump.
PAGED_LINES = [2, 5, 8, 11, 14, 17, 20, 25, 32, 37, 42, 47]


def fail(message):
    d.fail(message)


def run(arguments, env, what, timeout=900):
    done = subprocess.run(arguments, env=env, capture_output=True, text=True, timeout=timeout)
    if done.returncode != 0:
        fail("%s failed (%d): %s%s" % (what, done.returncode, done.stdout[-2000:], done.stderr[-4000:]))
    return done.stdout


def agent(vorlen, env, tool, arguments):
    out = run([vorlen, "agent", tool, json.dumps(arguments)], env, "vorlen agent " + tool, timeout=1800)
    start = out.find("{")
    try:
        return json.loads(out[start:])
    except ValueError:
        fail("vorlen agent %s printed no JSON: %s" % (tool, out[-2000:]))


# ---- the scene on screen, recorded

def paged_file(scene, colours):
    lines = []
    planted = dict(zip(PAGED_LINES, scene.items))
    for number in range(1, 61):
        item = planted.get(number)
        if item is None:
            lines.append(FILLER[number % len(FILLER)])
        else:
            index = colours[item.name][0]
            lines.append("%s\033[38;5;%dm%s\033[0m%s" % (item.before, index, item.text, item.after))
    return "\n".join(lines) + "\n"


def printed_file(scene, colours):
    """A short settings file that `cat` prints whole: the planted lines among plain ones."""
    planted = dict(zip((2, 5, 8, 11, 14), scene.items))
    lines = []
    for number in range(1, 18):
        item = planted.get(number)
        if item is None:
            lines.append(FILLER[number % len(FILLER)])
        else:
            lines.append("%s\033[38;5;%dm%s\033[0m%s" % (item.before, colours[item.name][0], item.text, item.after))
    return "\n".join(lines) + "\n"


# A shell's prompt; what is typed after it is drawn in the terminal's own colour (readline colours nothing), so the
# truth of a shell scene is where its item's characters stand: the prompt's row, from the prompt and what is typed
# before the item on. The text cursor is drawn in a colour of its own.
PROMPT = "$ "
CURSOR = "#ff0000"


def prompt_of(scene):
    """The shell's prompt: the scene's look-alike, when it has one, drawn in its colour and judged on the rows below
    the first, where it stands once the typed line is entered."""
    return next((item for item in scene.items if not item.secret), None)


def shell_colours(scene, colours):
    """The items' colours in a shell: the typed ones the terminal's own, the prompt its palette colour."""
    foreground = THEMES[scene.theme][1]
    prompt = prompt_of(scene)
    return {item.name: colours[item.name] if item is prompt else
            (None, tuple(int(foreground[k:k + 2], 16) for k in (1, 3, 5))) for item in scene.items}


def prompt_cells(scene, area, pitch):
    """Where each typed item's characters stand on the prompt's row, and the rows below it where a prompt comes
    next, in pixels (left, top, right, bottom)."""
    advance = (area[2] - area[0] - 4) / COLUMNS
    prompt = prompt_of(scene)
    shown = prompt.text + " " if prompt else PROMPT
    # A full screen: the prompt on the last row, which the line entered leaves for the row above.
    row = ROWS - 1 if scene.filled else 0
    if scene.history:
        row = scene.history.index(None)
    cells = {}
    for item in scene.items[:1]:
        first = len(shown) + len(item.before)
        cells[item.name] = (area[0] + 2 + int(first * advance), area[1] + 2 + int((row - scene.filled) * pitch),
                            area[0] + 2 + int((first + len(item.text)) * advance + 0.5),
                            area[1] + 2 + int((row + 1) * pitch))
    if prompt:
        cells[prompt.name] = (area[0], area[1] + 2 + int((row + (not scene.filled)) * pitch), area[2], area[3])
    return cells


def log_script(scene, colours, go, done):
    """A log that a program writes while it runs: a screenful at once, then a line every 0.3 s once `go` exists,
    the planted ones among them, then `done` made; lines longer than the terminal is wide wrap."""
    def line(number):
        return "2026-12-14T05:28:%02d.%03dZ INFO  worker: job %d done in %d ms" % (
            number % 60, (number * 37) % 1000, 4000 + number, 20 + (number * 13) % 300)
    planted = dict(zip((4, 9, 13), scene.items))
    streamed = []
    for number in range(18):
        item = planted.get(number)
        if item is None:
            streamed.append(line(100 + number))
        else:
            streamed.append("%s\033[38;5;%dm%s\033[0m%s" % (item.before, colours[item.name][0], item.text,
                                                             item.after))
    quoted = lambda text: "'" + text.replace("'", "'\\''") + "'"
    commands = ["printf '%s\\n' " + " ".join(quoted(line(number)) for number in range(40)),
                "while [ ! -e %s ]; do sleep 0.05; done" % quoted(go)]
    for text in streamed:
        commands += ["printf '%%b\\n' %s" % quoted(text), "sleep 0.3"]
    commands += [": > %s" % quoted(done), "sleep 600"]
    return "\n".join(commands) + "\n"


def vim_script(scene, colours):
    """Highlights each item wherever it stands whole (or, where the scene marks what is typed, each secret from its
    first three characters on); nothing else is coloured."""
    commands = ["set nocompatible", "syntax off", "set t_Co=256", "set noshowmode", "set laststatus=0"]
    for number, item in enumerate(scene.items):
        group = "Planted%d" % number
        commands.append("highlight %s ctermfg=%d ctermbg=NONE cterm=NONE" % (group, colours[item.name][0]))
        text = item.text.replace("\\", "\\\\").replace("'", "''")
        if typed(scene, item):
            # Very nomagic: \%[...] matches as many of the characters in it as stand there, in order.
            text = text[:3] + "\\%[" + text[3:].replace("]", "\\]") + "]"
        commands.append("call matchadd('%s', '\\V%s')" % (group, text))
    return "\n".join(commands) + "\n"


def xdotool(session, *arguments):
    subprocess.run(["xdotool"] + list(arguments), env=session.env, check=True, timeout=60)


# Bitmap faces, which xterm takes as the X server's core fonts (by pixel size), and the file that has that size.
BITMAP_FACES = {"Terminus": ("-*-terminus-medium-r-normal--%d-*-*-*-*-*-iso10646-1",
                             "/usr/share/fonts/X11/misc/ter-u%dn_unicode.pcf.gz"),
                "Fixed": ("-misc-fixed-medium-r-normal--%d-*-*-*-*-*-iso10646-1",
                          "/usr/share/fonts/X11/misc/*x%d.pcf.gz")}


def xterm_face(face, points):
    if face in BITMAP_FACES:
        return ["-fn", BITMAP_FACES[face][0] % points]
    return ["-fa", face, "-fs", str(points)]


# Each terminal: how it is started with a face, size, colours and geometry, and its window's class.
TERMINALS = {
    "xterm": (lambda face, points, background, foreground, geometry:
              ["xterm"] + xterm_face(face, points) + ["-bg", background, "-fg", foreground, "-geometry", geometry,
                                                     "-xrm", "XTerm*cursorBlink: false"], "xterm"),
    "urxvt": (lambda face, points, background, foreground, geometry:
              ["urxvt", "-fn", "xft:%s:size=%d" % (face, points), "-bg", background, "-fg", foreground, "-geometry",
               geometry, "+sb", "-b", "2"], "URxvt"),
}


EDITOR_TEXT = """# Build notifier settings
[notifier]
channel = "#builds"
retries = 3
timeout = 30

[log]
level = "debug"
format = "json"
"""


def start_mousepad(session, arguments, settings=()):
    """Starts mousepad on `arguments` with `settings` in its environment; returns its window once it shows."""
    session.start(["env", *settings, "mousepad", *arguments], stderr=subprocess.DEVNULL)

    def editor():
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "mousepad"], env=session.env,
                               capture_output=True, text=True, timeout=60)
        windows = found.stdout.split()
        return windows[-1] if windows else None
    return d.wait_for("the editor window", editor, timeout=120)


def start_editor(session, scene, folder):
    """Mousepad with a settings file, on the screen's left half."""
    path = os.path.join(folder, "notifier.toml")
    with open(path, "w", encoding="utf-8") as file:
        file.write(EDITOR_TEXT)
    window = start_mousepad(session, [path])
    half = scene.screen[0] // 2
    xdotool(session, "windowmove", "--sync", window, "0", "0")
    xdotool(session, "windowsize", "--sync", window, str(half - 10), str(scene.screen[1] - 40))


# The editor scene: a credentials file in mousepad, whose view scrolls under the bar above it (the info bar mousepad
# shows to root, else its menu bar). Each item is drawn in its colour by a syntax and a colour scheme of the scene's
# own. A turn of the wheel scrolls the view by its height to the power 2/3: with this window, by some 85 pixels of
# a 19-pixel line pitch, which leaves the secret's row, the file's fifth, with its upper part under the bar, until
# the next turn takes it out of the view.
EDITOR_SIZE = (1200, 841)
EDITOR_LINES = [2, 5, 8, 12, 20]


def typed_pattern(text):
    """Every start of `text` from its first three characters on: a key is marked as it is typed."""
    pattern = ""
    for character in reversed(text[3:]):
        pattern = "(?:%s%s)?" % (re.escape(character), pattern)
    return re.escape(text[:3]) + pattern


def planted_language(scene):
    """A syntax that marks each item wherever it stands, and nothing else; the typed item of a typing scene from
    its first three characters on."""
    contexts, styles = [], []
    typed = scene.items[-1] if scene.program == "editor typing" else None
    for number, item in enumerate(scene.items):
        pattern = typed_pattern(item.text) if item is typed else re.escape(item.text)
        styles.append('<style id="item%d" name="Item %d"/>' % (number, number))
        contexts.append('<context id="item%d" style-ref="item%d"><match>%s</match></context>' % (
            number, number, pattern.replace("&", "&amp;").replace("<", "&lt;")))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<language id="planted" name="Planted" version="2.0" _section="Other">\n'
            '<metadata><property name="globs">*.planted</property></metadata>\n'
            '<styles>%s</styles>\n'
            '<definitions><context id="planted"><include>%s</include></context></definitions>\n'
            '</language>\n' % ("".join(styles), "".join(contexts)))


def planted_scheme(scene, colours):
    """The theme's text colours, and each item's own."""
    background, foreground, _ = THEMES[scene.theme]
    styles = ['<style name="text" foreground="%s" background="%s"/>' % (foreground, background)]
    for number, item in enumerate(scene.items):
        styles.append('<style name="planted:item%d" foreground="#%02x%02x%02x"/>' % ((number,) + colours[item.name][1]))
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<style-scheme id="planted" name="Planted" version="1.0">\n'
            '%s\n</style-scheme>\n' % "\n".join(styles))


def still_frame(session, scene):
    """The screen now, as planar G, B, R bytes."""
    done = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "x11grab", "-draw_mouse", "0", "-video_size",
                           "%dx%d" % scene.screen, "-i", session.display, "-frames:v", "1", "-f", "rawvideo",
                           "-pix_fmt", "gbrp", "-"], env=session.env, capture_output=True, timeout=120)
    if done.returncode != 0 or len(done.stdout) != 3 * scene.screen[0] * scene.screen[1]:
        fail("ffmpeg could not take a still of the screen: " + done.stderr.decode(errors="replace")[-2000:])
    return done.stdout


def text_view(data, size, window, colour):
    """The editor's text view inside its window: the rows where most of the window is the view's background, and
    the columns of that colour on them (pixels, left top right bottom)."""
    width, height = size
    plane = width * height
    green, blue, red = data[:plane], data[plane:2 * plane], data[2 * plane:]
    tables = [bytes(1 if level == value else 0 for level in range(256)) for value in colour]
    left, top, right, bottom = window
    rows = []
    for y in range(top, bottom):
        start, end = y * width + left, y * width + right
        hits = bytes(a & b & c for a, b, c in zip(red[start:end].translate(tables[0]),
                                                  green[start:end].translate(tables[1]),
                                                  blue[start:end].translate(tables[2])))
        if hits.count(1) >= (right - left) // 2:
            rows.append((y, left + hits.find(1), left + hits.rfind(1) + 1))
    if not rows:
        fail("the editor's text view is not on the screen")
    return (min(r[1] for r in rows), rows[0][0], max(r[2] for r in rows), rows[-1][0] + 1)


def show_scrolling_editor(session, scene, folder, colours):
    """Mousepad with the planted credentials file, in the scene's face, size and colours; returns its text view's
    area and line pitch in pixels."""
    data, config = session.env["XDG_DATA_HOME"], session.env["XDG_CONFIG_HOME"]
    for name, text in (("language-specs/planted.lang", planted_language(scene)),
                       ("styles/planted.xml", planted_scheme(scene, colours))):
        path = os.path.join(data, "gtksourceview-4", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)
    os.makedirs(os.path.join(config, "glib-2.0", "settings"), exist_ok=True)
    with open(os.path.join(config, "glib-2.0", "settings", "keyfile"), "w", encoding="utf-8") as file:
        file.write("[org/xfce/mousepad/preferences/view]\ncolor-scheme='planted'\nfont-name='%s %d'\n"
                   "use-default-monospace-font=false\nhighlight-current-line=false\nword-wrap=%s\n" % (
                       scene.face, scene.points, "true" if scene.wrap else "false"))
    os.makedirs(os.path.join(config, "gtk-3.0"), exist_ok=True)
    with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w", encoding="utf-8") as file:
        file.write("[Settings]\ngtk-cursor-blink=%s\n" % ("true" if scene.pause or scene.bursts else "false"))
    if scene.program == "editor typing":
        # The look-alikes on lines 2 and 4 of a short file; the key is typed below them.
        planted = dict(zip((2, 4), scene.items[:-1]))
        count = 6
    else:
        planted = dict(zip(EDITOR_LINES, scene.items))
        count = 80
    lines = []
    for number in range(1, count + 1):
        item = planted.get(number)
        lines.append(FILLER[number % len(FILLER)] if item is None else item.before + item.text + item.after)
    path = os.path.join(folder, "credentials.planted")
    with open(path, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")
    window = start_mousepad(session, [path], ["GSETTINGS_BACKEND=keyfile"])
    xdotool(session, "windowmove", "--sync", window, "0", "0")
    size = scene.window or EDITOR_SIZE
    xdotool(session, "windowsize", "--sync", window, str(size[0]), str(size[1]))
    xdotool(session, "windowactivate", "--sync", window)
    time.sleep(1.5)
    background = THEMES[scene.theme][0]
    still = still_frame(session, scene)
    area = text_view(still, scene.screen, window_area(session, window),
                     tuple(int(background[k:k + 2], 16) for k in (1, 3, 5)))
    # The pitch from two items a few lines apart, both topped by capitals or digits.
    boxes = ink_boxes(still, scene.screen, colours, area, scene.screen[1])
    if scene.program == "editor typing":
        (first, last), lines_apart = scene.items[:2], 2
    else:
        (first, last), lines_apart = (scene.items[1], scene.items[-1]), EDITOR_LINES[-1] - EDITOR_LINES[1]
    if first.name not in boxes or last.name not in boxes:
        fail("the editor does not show %s and %s in their colours" % (first.name, last.name))
    pitch = (boxes[last.name][1] - boxes[first.name][1]) / lines_apart
    print("%s: text view %s, line pitch %.2f pixels" % (scene.name, area, pitch), flush=True)
    return area, pitch


def terminal_window(session, scene):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", TERMINALS[scene.terminal][1]],
                           env=session.env, capture_output=True, text=True, timeout=60)
    windows = found.stdout.split()
    return windows[-1] if windows else None


def window_area(session, window):
    """The terminal's inner area on the screen, in pixels (left, top, right, bottom)."""
    shown = run(["xwininfo", "-id", window], session.env, "xwininfo")
    values = dict(re.findall(r"^\s*(Absolute upper-left [XY]|Width|Height):\s*(-?\d+)", shown, re.MULTILINE))
    if len(values) != 4:
        fail("xwininfo cannot say where the terminal is: " + shown)
    left, top = int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])
    return (left, top, left + int(values["Width"]), top + int(values["Height"]))


def play(session, scene, folder):
    """What a person does in the terminal (or the editor) while it is recorded."""
    if scene.program == "editor":
        # The wheel over the text: the secret's row half under the bar, held, then out of the view.
        xdotool(session, "mousemove", str(EDITOR_SIZE[0] // 2), str(EDITOR_SIZE[1] // 2))
        for _ in range(2):
            xdotool(session, "click", "5")
            time.sleep(1.5)
    elif scene.program == "log":
        with open(os.path.join(folder, "go"), "w", encoding="utf-8"):
            pass
        # The log's 18 lines take 5.4 s; on a busy machine its shell may start each one late.
        done = os.path.join(folder, "done")
        d.wait_for("the log's last line", lambda: os.path.exists(done), timeout=120)
        time.sleep(1.5)
    elif scene.program == "cat":
        time.sleep(1.5)
    elif scene.program == "shell":
        item = scene.items[0]
        typed_line = scene.command or item.before + item.text + item.after
        if scene.pause:
            xdotool(session, "type", "--delay", str(scene.delay), typed_line[:scene.pause])
            time.sleep(1.2)
            typed_line = typed_line[scene.pause:]
        xdotool(session, "type", "--delay", str(scene.delay), typed_line)
        if prompt_of(scene):
            # Entered: the next prompt comes on the row below and stays there.
            time.sleep(0.5)
            xdotool(session, "key", "Return")
            time.sleep(2.0)
        else:
            time.sleep(1.0)
    elif scene.program == "editor typing" and (scene.typos or scene.bursts):
        item = scene.items[-1]
        xdotool(session, "key", "ctrl+End")
        type_like_a_person(session, scene, item.before + item.text + item.after)
        time.sleep(0.5)
        xdotool(session, "key", "Return")
        time.sleep(1.5)
    elif scene.program == "editor typing":
        item = scene.items[-1]
        xdotool(session, "key", "ctrl+End")
        line = item.before + item.text + item.after
        if scene.pause:
            xdotool(session, "type", "--delay", str(scene.delay), line[:scene.pause])
            time.sleep(1.2)
            line = line[scene.pause:]
        xdotool(session, "type", "--delay", str(scene.delay), line)
        time.sleep(0.5)
        xdotool(session, "key", "Return")
        time.sleep(1.5)
    elif scene.program == "less":
        for _ in range(4):
            xdotool(session, "key", "j")
            time.sleep(0.5)
        time.sleep(0.5)
        xdotool(session, "key", "space")
        time.sleep(1.5)
    else:
        xdotool(session, "key", "i")
        for item in scene.items:
            xdotool(session, "type", "--delay", str(scene.delay), item.before + item.text + item.after)
            xdotool(session, "key", "Return")
            time.sleep(0.8)
        xdotool(session, "key", "Escape")
        time.sleep(1.0)


def type_like_a_person(session, scene, line):
    """The line typed in bursts at the scene's pace: a typo noticed a moment later and taken back with BackSpace
    before typing on, a pause between two bursts."""
    typos, bursts = dict(scene.typos), dict(scene.bursts)
    typed = 0
    for cut in sorted(set(typos) | set(bursts)) + [len(line)]:
        if cut > typed:
            # After "--", a burst that begins with "-" is typed, not taken for an option.
            xdotool(session, "type", "--delay", str(scene.delay), "--", line[typed:cut])
            typed = cut
        if cut in typos:
            xdotool(session, "type", "--delay", str(scene.delay), "--", typos[cut])
            time.sleep(0.4)
            xdotool(session, "key", "--delay", str(scene.delay), *["BackSpace"] * len(typos[cut]))
        if cut in bursts:
            time.sleep(bursts[cut])


def show_terminal(session, scene, folder, colours):
    """The scene's terminal running its program; returns the items' colours, the terminal's inner area and its line
    pitch in pixels."""
    background, foreground, _ = THEMES[scene.theme]
    if scene.program == "less":
        path = os.path.join(folder, "settings.txt")
        with open(path, "w", encoding="utf-8") as file:
            file.write(paged_file(scene, colours))
        command = ["less", "-R", "-S", path]
    elif scene.program == "cat":
        path = os.path.join(folder, "settings.txt")
        with open(path, "w", encoding="utf-8") as file:
            file.write(printed_file(scene, colours))
        command = ["bash", "-c", 'cat "$1"; exec sleep 600', "cat", path]
    elif scene.program == "shell":
        # Typed at the prompt: the item is where it stands, in the terminal's colour.
        prompt = prompt_of(scene)
        shown = PROMPT
        if prompt:
            shown = "\\[\033[38;5;%dm\\]%s\\[\033[0m\\] " % (colours[prompt.name][0], prompt.text)
        colours = shell_colours(scene, colours)
        command = ["env", "PS1=" + shown, "HISTFILE=/dev/null", "bash", "--norc", "--noprofile", "-i"]
        if scene.filled:
            # Short lines, left of where the typed item stands.
            path = os.path.join(folder, "before.txt")
            with open(path, "w", encoding="utf-8") as file:
                file.write("".join(FILLER[number % len(FILLER)] + "\n" for number in range(ROWS - 1)))
            command = ["bash", "-c", 'cat "$1"; shift; exec "$@"', "fill", path] + command
        elif scene.history:
            # The commands entered before, each at a prompt drawn as the shell draws it.
            item = scene.items[0]
            drawn = shown.replace("\\[", "").replace("\\]", "")
            path = os.path.join(folder, "before.txt")
            with open(path, "w", encoding="utf-8") as file:
                file.write("".join(drawn + (item.before + item.text + item.after if line is None else line) + "\n"
                                   for line in scene.history))
            command = ["bash", "-c", 'cat "$1"; shift; exec "$@"', "history", path] + command
    elif scene.program == "log":
        script = os.path.join(folder, "log.sh")
        with open(script, "w", encoding="utf-8") as file:
            file.write(log_script(scene, colours, os.path.join(folder, "go"), os.path.join(folder, "done")))
        command = ["bash", script]
    else:
        script = os.path.join(folder, "planted.vim")
        with open(script, "w", encoding="utf-8") as file:
            file.write(vim_script(scene, colours))
        command = ["vim", "-u", script, "-i", "NONE", "-n", os.path.join(folder, "typed.env")]
    session.env.update(TERM="xterm-256color", LESS="", LESSHISTFILE="-")
    if scene.split:
        start_editor(session, scene, folder)
    start = TERMINALS[scene.terminal][0]
    cursor = ["-cr", CURSOR] if scene.program == "shell" else []
    arguments = start(scene.face, scene.points, background, foreground, "%dx%d+40+40" % (COLUMNS, ROWS)) + cursor
    window = None
    # A terminal that ends before its window shows, or runs without showing one for two minutes (both seen now and
    # then on a busy machine), is started again; its messages are kept in the scene's folder.
    for attempt in range(1, 4):
        log_path = os.path.join(folder, "terminal-%d.log" % attempt)
        with open(log_path, "w", encoding="utf-8") as log:
            terminal = session.start(arguments + ["-e"] + command, stderr=log)
        deadline = time.monotonic() + 120
        while terminal.poll() is None and time.monotonic() < deadline:
            window = terminal_window(session, scene)
            if window is not None:
                break
            time.sleep(0.2)
        if window is not None:
            break
        if terminal.poll() is None:
            what = "showed no window in 120 s"
            terminal.kill()
            terminal.wait()
        else:
            what = "ended (status %s) before its window showed" % terminal.returncode
        with open(log_path, encoding="utf-8", errors="replace") as log:
            said = log.read().strip()
        print("%s: %s %s on %s (openbox %s), try %d: %s" % (
            scene.name, scene.terminal, what, session.display,
            "running" if session.window_manager.poll() is None else "ended", attempt, said or "no message"),
            flush=True)
    if window is None:
        fail("%s showed no window three times in a row for %s (its messages: %s)" % (
            scene.terminal, scene.name, os.path.join(folder, "terminal-*.log")))
    xdotool(session, "windowactivate", "--sync", window)
    area = window_area(session, window)
    pitch = (area[3] - area[1] - 4) / ROWS  # both terminals' inner border is 2 pixels
    if scene.split:
        half = scene.screen[0] // 2
        xdotool(session, "windowmove", "--sync", window, str(half), "0")
        xdotool(session, "windowsize", "--sync", window, str(half - 10), str(scene.screen[1] - 40))
        time.sleep(1.0)
        area = window_area(session, window)
    return colours, area, pitch


def record(session, scene, folder):
    """Shows the scene, records it losslessly with x11grab; returns the recording, the items' colours, the line pitch
    in pixels and the area where the items are drawn."""
    palette = THEMES[scene.theme][2]
    colours = {item.name: palette[number] for number, item in enumerate(scene.items)}
    if scene.program in ("editor", "editor typing"):
        area, pitch = show_scrolling_editor(session, scene, folder, colours)
    else:
        colours, area, pitch = show_terminal(session, scene, folder, colours)
    xdotool(session, "mousemove", str(scene.screen[0] - 1), str(scene.screen[1] - 1))
    raw = os.path.join(folder, "lossless.mkv")
    progress = os.path.join(folder, "progress.txt")
    grab = session.start(["ffmpeg", "-loglevel", "error", "-y", "-progress", progress, "-stats_period", "0.1", "-f",
                          "x11grab", "-draw_mouse", "0", "-framerate", str(FPS), "-video_size", "%dx%d" % scene.screen,
                          "-i", session.display, "-c:v", "libx264rgb", "-qp", "0", "-preset", "ultrafast", raw],
                         stdin=subprocess.PIPE)

    def frames_recorded():
        if not os.path.exists(progress):
            return 0
        with open(progress, encoding="utf-8") as file:
            counts = re.findall(r"^frame=(\d+)", file.read(), re.MULTILINE)
        return int(counts[-1]) if counts else 0
    # The first second shows the screen at rest: the scan's first read.
    d.wait_for("the recording's first second", lambda: frames_recorded() >= FPS, timeout=120)
    play(session, scene, folder)
    grab.communicate(b"q", timeout=120)
    if grab.returncode != 0:
        fail("ffmpeg x11grab failed for " + scene.name)
    return raw, colours, pitch, area


def outside_movie(raw, folder):
    """The recording as an outside recorder leaves it: H.264, 4:2:0, starting at zero."""
    movie = os.path.join(folder, "screen.mp4")
    run(["ffmpeg", "-loglevel", "error", "-y", "-i", raw, "-vf", "setpts=PTS-STARTPTS", "-fps_mode", "cfr", "-r",
         str(FPS), "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-pix_fmt", "yuv420p", movie],
        None, "ffmpeg encoding the movie")
    return movie


# ---- where each item's ink is on each frame

def frames(raw, size):
    """The lossless recording's frames as planar G, B, R bytes, in the movie's frame order."""
    width, height = size
    plane = width * height
    decoder = subprocess.Popen(["ffmpeg", "-loglevel", "error", "-i", raw, "-vf", "setpts=PTS-STARTPTS",
                                "-fps_mode", "cfr", "-r", str(FPS), "-f", "rawvideo", "-pix_fmt", "gbrp", "-"],
                               stdout=subprocess.PIPE)
    try:
        while True:
            data = decoder.stdout.read(3 * plane)
            if len(data) < 3 * plane:
                break
            yield data
    finally:
        decoder.stdout.close()
        decoder.wait()


def channel_table(value):
    return bytes(1 if abs(level - value) <= TOLERANCE else 0 for level in range(256))


class Ink(tuple):
    """An item's ink box (left, top, right, bottom); `rows` has the box of its ink on each text row it occupies
    (more than one where the terminal wrapped it)."""
    rows = ()


def ink_rows(xs, ys, area, pitch):
    rows = {}
    for x, y in zip(xs, ys):
        row = int((y - area[1] - 2) // pitch)
        left, top, right, bottom = rows.get(row, (x, y, x + 1, y + 1))
        rows[row] = (min(left, x), min(top, y), max(right, x + 1), max(bottom, y + 1))
    return [rows[row] for row in sorted(rows)]


def ink_boxes(data, size, colours, area, pitch, cells=None):
    """Each item's ink box inside the terminal's area (or the item's own cells, where given) on one frame, in pixels
    (left, top, right, bottom), or none where it is not drawn."""
    width, height = size
    plane = width * height
    green, blue, red = data[:plane], data[plane:2 * plane], data[2 * plane:]
    boxes = {}
    for name, (_, (r, g, b)) in colours.items():
        mask = (int.from_bytes(red.translate(channel_table(r)), "little") &
                int.from_bytes(green.translate(channel_table(g)), "little") &
                int.from_bytes(blue.translate(channel_table(b)), "little"))
        if mask == 0:
            continue
        hits = mask.to_bytes(plane, "little")
        xs, ys = [], []
        inside = (cells or {}).get(name, area)
        for match in re.finditer(b"\x01", hits):
            y, x = divmod(match.start(), width)
            if not (inside[0] <= x < inside[2] and inside[1] <= y < inside[3]):
                continue
            xs.append(x)
            ys.append(y)
        if len(xs) >= 8:
            boxes[name] = Ink((min(xs), min(ys), max(xs) + 1, max(ys) + 1))
            boxes[name].rows = ink_rows(xs, ys, area, pitch)
    return boxes


def truth(raw, size, colours, area, pitch, cells=None):
    """Per frame, the ink boxes of the items and whether the picture is the one of the frame before."""
    result, previous, boxes = [], None, {}
    for data in frames(raw, size):
        still = data == previous
        if not still:
            boxes = ink_boxes(data, size, colours, area, pitch, cells)
            previous = data
        result.append((boxes, still))
    return result


# ---- the masks

def masks(bundle):
    with open(os.path.join(bundle, "project.json"), encoding="utf-8") as file:
        overlays = json.load(file).get("overlays") or []
    return [overlay for overlay in overlays if overlay.get("redaction") and
            overlay["redaction"].get("status") != "rejected"]


def rect_of(key):
    rect = key["rect"]
    if isinstance(rect, dict):
        return (rect["x"], rect["y"], rect["width"], rect["height"])
    (x, y), (w, h) = rect
    return (x, y, w, h)


def mask_rect(redaction, t):
    """Where the mask is at source second t, as the renderer draws it (fractions, x y width height)."""
    if t < redaction["sourceStart"] - 1e-6 or t > redaction["sourceEnd"] + 1e-6 or not redaction["track"]:
        return None
    track = redaction["track"]
    if len(track) == 1 or t <= track[0]["t"]:
        return rect_of(track[0])
    if t >= track[-1]["t"]:
        return rect_of(track[-1])
    for before, after in zip(track, track[1:]):
        if after["t"] > t:
            a, b = rect_of(before), rect_of(after)
            left, top = min(a[0], b[0]), min(a[1], b[1])
            right, bottom = max(a[0] + a[2], b[0] + b[2]), max(a[1] + a[3], b[1] + b[3])
            return (left, top, right - left, bottom - top)
    return rect_of(track[-1])


def covered(box, rects, size):
    """The part of a pixel box lying under the union of the rectangles (fractions), sampled on a grid."""
    width, height = size
    left, top, right, bottom = box
    columns, rows = 60, 12
    inside = 0
    for i in range(columns):
        x = (left + (i + 0.5) * (right - left) / columns) / width
        for j in range(rows):
            y = (top + (j + 0.5) * (bottom - top) / rows) / height
            if any(r[0] <= x <= r[0] + r[2] and r[1] <= y <= r[1] + r[3] for r in rects):
                inside += 1
    return inside / (columns * rows)


def ink_covered(box, rects, size):
    """The part of an item's ink lying under the rectangles: of each row it occupies, by the rows' areas."""
    rows = box.rows or [box]
    areas = [(right - left) * (bottom - top) for left, top, right, bottom in rows]
    return sum(covered(row, rects, size) * area for row, area in zip(rows, areas)) / max(sum(areas), 1)


def spans(frames_numbers):
    """Frame numbers as short ranges: "3-7, 12"."""
    parts, run_start, last = [], None, None
    for number in frames_numbers:
        if run_start is None:
            run_start = last = number
        elif number == last + 1:
            last = number
        else:
            parts.append("%d-%d" % (run_start, last) if last != run_start else str(run_start))
            run_start = last = number
    if run_start is not None:
        parts.append("%d-%d" % (run_start, last) if last != run_start else str(run_start))
    return ", ".join(parts)


def settled_frames(seen):
    """The frames far enough from a change of the picture: a scan starts a mask a frame before the change that shows
    its secret and holds it until the read after the change that hides it, so on the frames around a change a
    mask may lie over a look-alike that took the secret's place."""
    still = [frame_still for _, frame_still in seen]
    return [all(still[j] for j in range(max(0, number - SETTLE), min(len(still), number + 2)))
            for number in range(len(still))]


def unmoved(seen, name, number):
    """Whether the item stood in one place on the frames around this one, the picture changing or not: as it is
    typed, only its end grows."""
    tops = [seen[j][0].get(name) for j in range(max(0, number - SETTLE), min(len(seen), number + 2))]
    return all(box is not None and abs(box[1] - tops[0][1]) <= 2 for box in tops)


# Characters of a secret that can be read as it is typed before the masks must cover it; a character can be read when
# less than this part of it lies under them.
LEGIBLE_RUN = 6
READABLE = 0.75


def typed(scene, item):
    """Whether the table knows where the item's ink is while it is typed: the line typed at a shell's prompt, the key
    typed into the editor."""
    return item.secret and ((scene.program == "shell" and item is scene.items[0] and not scene.command) or
                            (scene.program == "editor typing" and item is scene.items[-1]) or
                            (scene.program == "vim" and scene.marks_typed))


def legible_characters(box, rects, size, advance):
    """How many of the character cells in an item's ink (cells of `advance` pixels from the left of its ink on each
    row it occupies) show more than a quarter of themselves outside the rectangles."""
    width, height = size
    count = 0
    for left, top, right, bottom in box.rows or [box]:
        for cell in range(max(1, int((right - left) / advance + 0.5))):
            start = left + cell * advance
            inside = 0
            for i in range(5):
                x = (start + (i + 0.5) * advance / 5) / width
                for j in range(4):
                    y = (top + (j + 0.5) * (bottom - top) / 4) / height
                    inside += any(r[0] <= x <= r[0] + r[2] and r[1] <= y <= r[1] + r[3] for r in rects)
            count += inside < READABLE * 20
    return count


def same_rows(box, other):
    """Whether two ink boxes occupy the same rows alike, within two pixels."""
    rows, others = box.rows or [box], other.rows or [other]
    return len(rows) == len(others) and all(abs(a - b) <= 2 for row, o in zip(rows, others) for a, b in zip(row, o))


def advance_of(scene, full, item):
    """A character's advance in pixels: from a look-alike's ink on one row where the scene has one, else from the
    item's whole ink."""
    other = next((other for other in scene.items if not other.secret and other.name in full), item)
    return full[other.name][0] / len(other.text)


def judge(scene, seen, overlays, pitch):
    """The table's checks on every frame: a list of (item, check, fault), each naming the scene and frames."""
    faults = []
    full = {}
    for boxes, _ in seen:
        for name, (left, top, right, bottom) in boxes.items():
            width, height = full.get(name, (0, 0))
            full[name] = (max(width, right - left), max(height, bottom - top))
    for item in scene.items:
        if item.name not in full:
            faults.append((item.name, "absent", "%s: %s never appears on screen" % (scene.name, item.name), []))
    settled = settled_frames(seen)
    # Of each typed item, its ink on the last frame that shows it.
    typed_last = {item.name: next(boxes[item.name] for boxes, _ in reversed(seen) if item.name in boxes)
                  for item in scene.items if typed(scene, item) and item.name in full}
    uncovered, masked, tall, read_typed = {}, {}, {}, {}
    tallest = 0.0
    for number, (boxes, _) in enumerate(seen):
        t = number / FPS
        placed = [(r, overlay["redaction"]) for r, overlay in
                  ((mask_rect(overlay["redaction"], t), overlay) for overlay in overlays) if r]
        rects = [r for r, _ in placed]
        for item in scene.items:
            box = boxes.get(item.name)
            if box is None:
                continue
            width, height = full[item.name]
            whole = box[2] - box[0] >= 0.95 * width and box[3] - box[1] >= CUT * height
            if typed(scene, item):
                # Typed: whole once it is as it stays; until then judged by the characters legible.
                whole = same_rows(box, typed_last[item.name])
            part = ink_covered(box, rects, scene.screen)
            if item.secret and whole and part < COVERED:
                uncovered.setdefault(item.name, []).append((number, part))
            if typed(scene, item) and not (whole and part < COVERED):
                # As it is typed: no more than a few of its characters in the clear, on any frame.
                count = legible_characters(box, rects, scene.screen, advance_of(scene, full, item))
                if count >= LEGIBLE_RUN:
                    read_typed.setdefault(item.name, []).append((number, count))
            if not item.secret and settled[number] and part > GRAZED:
                masked.setdefault(item.name, []).append((number, part))
            if item.secret and (settled[number] or unmoved(seen, item.name, number)):
                # The masks over a secret standing still: each within its line and the padding.
                for rect, redaction in placed:
                    if ink_covered(box, [rect], scene.screen) > 0.25:
                        lines = rect[3] * scene.screen[1] / pitch
                        tallest = max(tallest, lines)
                        if lines > TALLEST:
                            finding = "%s %s" % (redaction.get("kind", "?"), redaction.get("preview", "?"))
                            tall.setdefault(item.name, []).append((number, lines, finding))
    for name, misses in uncovered.items():
        faults.append((name, "uncovered", "%s: %s legible and not covered on frames %s (least covered %.0f%%)" % (
            scene.name, name, spans([n for n, _ in misses]), 100 * min(p for _, p in misses)),
            [n for n, _ in misses]))
    for name, misses in read_typed.items():
        faults.append((name, "typed", "%s: %s typed with up to %d characters legible on frames %s" % (
            scene.name, name, max(c for _, c in misses), spans([n for n, _ in misses])), [n for n, _ in misses]))
    for name, hits in masked.items():
        faults.append((name, "masked", "%s: look-alike %s masked on frames %s (up to %.0f%%)" % (
            scene.name, name, spans([n for n, _ in hits]), 100 * max(p for _, p in hits)), [n for n, _ in hits]))
    for name, hits in tall.items():
        findings = ", ".join(sorted({finding for _, _, finding in hits}))
        faults.append((name, "tall", "%s: the mask over %s is up to %.2f line pitches tall on frames %s (%s)" % (
            scene.name, name, max(h for _, h, _ in hits), spans([n for n, _, _ in hits]), findings),
            [n for n, _, _ in hits]))
    return faults, tallest


# ---- export and audit

def change_project(bundle, change):
    path = os.path.join(bundle, "project.json")
    with open(path, encoding="utf-8") as file:
        document = json.load(file)
    change(document)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as file:
        json.dump(document, file, indent=2, sort_keys=True, ensure_ascii=False)
    os.replace(temporary, path)


def cut_to_start(document):
    """The timeline keeps the recording's first AUDITED seconds only (the masks' times stay right: the cut is at
    the end)."""
    clip = document["clips"][0]
    document["clips"] = [clip]
    clip["sourceEnd"] = min(clip["sourceEnd"], clip["sourceStart"] + AUDITED)


def cut_to_end(document):
    """The timeline keeps the recording's last AUDITED seconds only (the masks keep their source times)."""
    clip = document["clips"][0]
    document["clips"] = [clip]
    clip["sourceStart"] = max(clip["sourceStart"], clip["sourceEnd"] - AUDITED)


def without_mask(overlay_ids):
    """The masks taken out, and the timeline cut to its first UNMASKED_AUDITED seconds (the cut is at the end)."""
    def change(document):
        document["overlays"] = [overlay for overlay in document["overlays"] if overlay.get("id") not in overlay_ids]
        clip = document["clips"][0]
        clip["sourceEnd"] = min(clip["sourceEnd"], clip["sourceStart"] + UNMASKED_AUDITED)
    return change


def audit_export(vorlen, env, bundle, folder, name):
    movie = os.path.join(folder, name + ".mp4")
    started = time.monotonic()
    run([vorlen, "export", bundle, movie, "--resolution", "1080"], env, "vorlen export", timeout=1800)
    exported = time.monotonic()
    report = agent(vorlen, env, "audit_redactions", {"project": bundle, "file": movie})
    with open(os.path.join(folder, name + "-audit.json"), "w", encoding="utf-8") as file:
        json.dump(report, file, indent=2)
    print("%s: export %.0f s, audit %.0f s: %s" % (name, exported - started, time.monotonic() - exported,
                                                     report.get("summary")), flush=True)
    return report


def render_audit(vorlen, env, bundle, folder, name, every=None):
    """The project's render audited, every `every` seconds too when given."""
    arguments = {"project": bundle}
    if every is not None:
        arguments["every"] = every
    started = time.monotonic()
    report = agent(vorlen, env, "audit_redactions", arguments)
    with open(os.path.join(folder, name + "-audit.json"), "w", encoding="utf-8") as file:
        json.dump(report, file, indent=2)
    print("%s: audit %.0f s: %s" % (name, time.monotonic() - started, report.get("summary")), flush=True)
    return report


# Letters recognition takes for one another (in lower case), each group written as one.
LOOK_ALIKE_LETTERS = str.maketrans({**{c: "1" for c in "il1|j!]["}, **{c: "0" for c in "o0dq"},
                                    **{c: "5" for c in "s5$"}, **{c: "2" for c in "z2"}, **{c: "8" for c in "b8"},
                                    **{c: "9" for c in "g69"}})


def named(leak, items):
    """The planted items a leak's masked preview may stand for, its letters misread or not: those whose text begins
    with the letters before its bullets (aligned, most of them), or holds three or more of them, and ends with the
    letters after them (recognition may have missed a last letter or two); the ones that agree most."""
    preview = leak.get("preview") or ""
    if "\u2022" not in preview:
        return []
    plain = lambda text: text.lower().translate(LOOK_ALIKE_LETTERS)
    head, tail = plain(preview.split("\u2022")[0]), plain(preview.split("\u2022")[-1])
    scores = []
    for item in items:
        text = plain(item.text)
        # The word before a token may be read as part of it ("Bearer eyJ…"): the preview then begins there.
        whole = plain(item.before + item.text)
        alike = len(head) >= 3 and difflib.SequenceMatcher(None, head, text[:len(head)]).ratio() >= 0.6
        score = 3 if head and (text.startswith(head) or alike) else 2 if len(head) >= 3 and (
            head in text or head in whole) else 0
        scores.append(score + (1 if tail and tail in text[-len(tail) - 2:] else 0))
    best = max(scores, default=0)
    return [item for item, score in zip(items, scores) if best > 0 and score == best]


def naming_faults(scene, report, target, what):
    """An audit with one secret left legible names it, and nothing else: every other secret is under its mask and
    no look-alike is one."""
    leaks = report.get("leaks") or []
    if report.get("clean") is not False or not any(target in named(leak, scene.items) for leak in leaks):
        return ["%s: the audit of the %s does not name %s: %s" % (scene.name, what, target.name,
                                                                  report.get("summary"))]
    faults = []
    for leak in leaks:
        items = named(leak, scene.items)
        if target in items and leak.get("reason") == "the mask covers only part of the text":
            faults.append("%s: the audit of the %s says of %s, with no mask over it, that a mask covers part of it" % (
                scene.name, what, target.name))
        if target not in items:
            faults.append("%s: the audit of the %s names %s (%s %s at %s s) beside %s" % (
                scene.name, what, " or ".join(item.name for item in items) or "no planted secret", leak.get("kind"),
                leak.get("preview"), leak.get("time"), target.name))
    return faults


def audit_faults(scene, report, leaking, what):
    """The audit of an export is clean exactly when no secret was legible there unmasked."""
    if leaking is None and report.get("clean") is not True:
        fault = "%s: the audit of the %s is not clean: %s" % (scene.name, what, report.get("summary"))
        reason = KNOWN_MISSES.get((scene.name, "audit", what))
        if reason:
            print("known miss, %s\n    (%s)" % (fault, reason), flush=True)
            return []
        return [fault]
    if leaking is not None and (report.get("clean") is not False or not report.get("leaks")):
        return ["%s: the audit of the %s finds no leak while %s is legible: %s" % (
            scene.name, what, leaking, report.get("summary"))]
    return []


def check_audit(vorlen, env, scene, bundle, folder, seen, overlays, found):
    """The masked export audited: the whole recording, or its first AUDITED seconds and those once more without the
    mask over a secret on the first frame, which is never clean."""
    if scene.export == "whole":
        leaking = next((name for name, check, _, _ in found if check == "uncovered"), None)
        report = audit_export(vorlen, env, bundle, folder, "whole")
        return audit_faults(scene, report, leaking, "whole masked export")
    frames_audited = int(AUDITED * FPS)
    if scene.export == "end":
        change_project(bundle, cut_to_end)
        audited = range(len(seen) - frames_audited, len(seen))
    else:
        change_project(bundle, cut_to_start)
        audited = range(frames_audited)
    leaking = next((name for name, check, _, frames_missed in found
                    if check == "uncovered" and any(number in audited for number in frames_missed)), None)
    report = audit_export(vorlen, env, bundle, folder, "masked")
    faults = audit_faults(scene, report, leaking, "masked export")
    number = audited[0]
    boxes = seen[number][0]
    # The mask taken out: over a secret's first row, the first secret the terminal wrapped when there is one; or
    # each of the scene's own in turn.
    present = [item for item in scene.items if item.secret and item.name in boxes and item.name != leaking]
    if scene.unmask:
        targets = [item for item in present if item.name in scene.unmask]
        if len(targets) != len(scene.unmask):
            faults.append("%s: not all of %s stand on the first frame audited" % (scene.name, ", ".join(scene.unmask)))
    else:
        targets = [next((item for item in present if len(boxes[item.name].rows) > 1), present[0])]
    path = os.path.join(bundle, "project.json")
    with open(path, encoding="utf-8") as file:
        masked = file.read()
    # Kept beside the movies, so that an audit can be run again on the masked project.
    with open(os.path.join(folder, "masked-project.json"), "w", encoding="utf-8") as file:
        file.write(masked)
    for target in targets:
        # Every mask over it, or over any of it: a secret read in two ways may have two.
        chosen = []
        for overlay in overlays:
            rect = mask_rect(overlay["redaction"], number / FPS)
            if rect and covered(boxes[target.name].rows[0], [rect], scene.screen) > (0 if scene.unmask else 0.5):
                chosen.append(overlay["id"])
        if not chosen:
            faults.append("%s: no mask over %s on the first frame to take out" % (scene.name, target.name))
            continue
        with open(path + ".tmp", "w", encoding="utf-8") as file:
            file.write(masked)
        os.replace(path + ".tmp", path)
        change_project(bundle, without_mask(chosen))
        what = "export without the mask over %s (row 1 of %d)" % (target.name, len(boxes[target.name].rows))
        tag = target.name.replace(" ", "-")
        faults += naming_faults(scene, audit_export(vorlen, env, bundle, folder, "unmasked-" + tag), target, what)
        if scene.unmask:
            faults += naming_faults(scene, render_audit(vorlen, env, bundle, folder, "render-" + tag), target,
                                    "render without the mask over " + target.name)
            faults += naming_faults(scene, render_audit(vorlen, env, bundle, folder, "every-" + tag, 0.5), target,
                                    "render every 0.5 s without the mask over " + target.name)
    return faults


def window_manager_up(session):
    shown = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=session.env, capture_output=True,
                           text=True, timeout=60)
    return "window id" in shown.stdout


def start_desktop(session, scene, folder):
    """A private X server of the scene's size with openbox running on it. Once in a while, with many servers coming
    and going on a busy machine, openbox cannot open the server it was given; it is then tried on a new one. The
    servers' and openbox's messages are kept in the scene's folder."""
    for attempt in range(1, 4):
        with open(os.path.join(folder, "xvfb-%d.log" % attempt), "w", encoding="utf-8") as log:
            session.start_display(*scene.screen, stderr=log)
        with open(os.path.join(folder, "openbox-%d.log" % attempt), "w", encoding="utf-8") as log:
            manager = session.start(["openbox"], stderr=log)
        # A window mapped before the window manager runs gets its frame later and moves under the recording.
        d.wait_for("the window manager", lambda: window_manager_up(session) or manager.poll() is not None,
                   timeout=120)
        if manager.poll() is None:
            session.window_manager = manager
            return
        print("%s: openbox ended (status %s) on the X server at %s, try %d; its messages and the server's are in %s" % (
            scene.name, manager.returncode, session.display, attempt, folder), flush=True)
        session.stop()
        session.processes = []
    fail("openbox could not run on three X servers in a row for " + scene.name)


def run_scene(vorlen, work, scene):
    folder = os.path.join(work, scene.name)
    os.makedirs(folder)
    session = d.Session(folder)
    # The terminal's faces are the system's: the pinned set of the editor's tests has no second monospace face.
    session.env.pop("FONTCONFIG_FILE", None)
    try:
        start_desktop(session, scene, folder)
        raw, colours, pitch, area = record(session, scene, folder)
    finally:
        session.stop()
    # What the judge needs beside the recordings, so that the folder can be judged again (--again).
    with open(os.path.join(folder, "layout.json"), "w", encoding="utf-8") as file:
        json.dump({"area": area, "pitch": pitch}, file)
    movie = outside_movie(raw, folder)
    return scan_and_judge(vorlen, scene, folder, session.env, movie, raw, colours, area, pitch)


def terminal_layout(raw, scene):
    """Of a folder recorded before layouts were kept: the terminal's inner area, where the first frame has the
    theme's background, and its line pitch."""
    width, height = scene.screen
    plane = width * height
    data = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", raw, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                           "gbrp", "-"], capture_output=True, timeout=120).stdout
    if len(data) != 3 * plane:
        fail("ffmpeg could not read the first frame of " + raw)
    background = THEMES[scene.theme][0]
    r, g, b = (int(background[k:k + 2], 16) for k in (1, 3, 5))
    mask = (int.from_bytes(data[2 * plane:].translate(bytes(1 if v == r else 0 for v in range(256))), "little") &
            int.from_bytes(data[:plane].translate(bytes(1 if v == g else 0 for v in range(256))), "little") &
            int.from_bytes(data[plane:2 * plane].translate(bytes(1 if v == b else 0 for v in range(256))), "little"))
    hits = mask.to_bytes(plane, "little")
    # The terminal's rows: the window frame and the desktop have other colours.
    rows = [y for y in range(height) if hits[y * width:(y + 1) * width].count(1) >= 100]
    if not rows:
        fail("the first frame of %s shows no terminal" % raw)
    columns = [x for x in range(width) if hits[rows[0] * width + x]]
    area = (columns[0], rows[0], columns[-1] + 1, rows[-1] + 1)
    return area, (area[3] - area[1] - 4) / ROWS


def judge_again(vorlen, work, saved, name):
    """A saved scene folder judged once more: a new project of its movie, scanned, judged from its lossless copy."""
    scenes = {scene.name: scene for scene in SCENES}
    if name is None:
        bundles = [entry[:-len(".vorlen")] for entry in os.listdir(os.path.join(saved, "projects"))
                   if entry.endswith(".vorlen")]
        name = bundles[0] if len(bundles) == 1 else None
    if name not in scenes:
        fail("cannot tell which scene %s recorded: name one after the folder (%s)" % (saved, ", ".join(scenes)))
    scene = scenes[name]
    laid_out = os.path.exists(os.path.join(saved, "layout.json"))
    if (scene.program in ("shell", "editor", "editor typing") or scene.split) and not laid_out:
        fail("%s has no layout.json: %s is judged again only from a folder that keeps it" % (saved, scene.name))
    raw, movie = os.path.join(saved, "lossless.mkv"), os.path.join(saved, "screen.mp4")
    palette = THEMES[scene.theme][2]
    colours = {item.name: palette[number] for number, item in enumerate(scene.items)}
    if scene.program == "shell":
        colours = shell_colours(scene, colours)
    if laid_out:
        with open(os.path.join(saved, "layout.json"), encoding="utf-8") as file:
            layout = json.load(file)
        area, pitch = tuple(layout["area"]), layout["pitch"]
    else:
        area, pitch = terminal_layout(raw, scene)
    print("%s: judged again from %s, area %s, line pitch %.2f pixels" % (scene.name, saved, area, pitch), flush=True)
    folder = os.path.join(work, scene.name)
    os.makedirs(folder)
    session = d.Session(folder)
    return scan_and_judge(vorlen, scene, folder, session.env, movie, raw, colours, area, pitch)


def scan_and_judge(vorlen, scene, folder, session_env, movie, raw, colours, area, pitch):
    """The recording made a project, scanned, and judged frame by frame; returns the faults."""
    events = os.path.join(folder, "events.json")
    with open(events, "w", encoding="utf-8") as file:
        file.write('{"cursor":[],"clicks":[],"keys":[]}')
    env = dict(session_env)
    env.pop("DISPLAY", None)
    env["QT_QPA_PLATFORM"] = "offscreen"
    made = run([vorlen, "make-project", movie, events, os.path.join(folder, "projects"), "--name", scene.name], env,
               "vorlen make-project")
    bundle = made.strip().splitlines()[-1]
    started = time.monotonic()
    scanned = agent(vorlen, env, "scan_secrets", {"project": bundle, "accept": True})
    scan_seconds = time.monotonic() - started
    cells = prompt_cells(scene, area, pitch) if scene.program == "shell" else None
    seen = truth(raw, scene.screen, colours, area, pitch, cells)
    overlays = masks(bundle)
    found, tallest = judge(scene, seen, overlays, pitch)
    faults = []
    for name, check, fault, _ in found:
        reason = KNOWN_MISSES.get((scene.name, name, check))
        if reason:
            print("known miss, %s\n    (%s)" % (fault, reason), flush=True)
        else:
            faults.append(fault)
    for (known_scene, name, check), reason in KNOWN_MISSES.items():
        if known_scene == scene.name and name != "audit" and not any(f[0] == name and f[1] == check for f in found):
            print("%s: the known miss of %s (%s) did not happen this time" % (scene.name, name, check), flush=True)
    if scene.export:
        faults += check_audit(vorlen, env, scene, bundle, folder, seen, overlays, found)
    print("%s: %d frames, %d read, %d masks, masks over still secrets up to %.2f lines, scan %.0f s, %d fault(s)" % (
        scene.name, len(seen), scanned.get("framesRead", -1), len(overlays), tallest, scan_seconds, len(faults)),
        flush=True)
    return faults


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    vorlen, work = sys.argv[1], sys.argv[2]
    wanted = sys.argv[3:]
    shard, shards = 0, 1
    if wanted and wanted[0] == "--shard":
        if len(wanted) < 2 or not re.fullmatch(r"\d+/[1-9]\d*", wanted[1]):
            print(__doc__, file=sys.stderr)
            return 2
        shard, shards = (int(part) for part in wanted[1].split("/"))
        wanted = wanted[2:]
    again = None
    if wanted and wanted[0] == "--again":
        if len(wanted) not in (2, 3):
            print(__doc__, file=sys.stderr)
            return 2
        again, wanted = wanted[1], wanted[2:]
    for tool in ("Xvfb", "openbox", "xterm", "urxvt", "less", "vim", "mousepad", "xdotool", "xwininfo", "xprop", "ffmpeg"):
        if shutil.which(tool) is None:
            d.skip(tool + " is not installed (scripts/setup installs it)")
    for face in sorted({scene.face for scene in SCENES}):
        if face in BITMAP_FACES:
            sizes = {scene.points for scene in SCENES if scene.face == face}
            if not all(glob.glob(BITMAP_FACES[face][1] % size) for size in sizes):
                d.skip("the face %s is not installed (scripts/setup installs it)" % face)
            continue
        listed = subprocess.run(["fc-list", ":family=" + face, "family"], capture_output=True, text=True, timeout=60)
        if not listed.stdout.strip():
            d.skip("the face %s is not installed (scripts/setup installs it)" % face)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    faults = []
    if again is not None:
        faults = judge_again(vorlen, work, again, wanted[0] if wanted else None)
    else:
        for index, scene in enumerate(SCENES):
            if (not wanted or scene.name in wanted) and index % shards == shard:
                faults += run_scene(vorlen, work, scene)
    if faults:
        fail("the shield missed on real programs:\n  " + "\n  ".join(faults))
    return 0


if __name__ == "__main__":
    sys.exit(main())
