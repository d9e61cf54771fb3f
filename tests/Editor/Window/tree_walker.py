#!/usr/bin/python3
"""An accessibility client that reads the whole tree of every application on the bus, over and over: each node's
name, role, description, states, children and text, with the client cache off, so every question reaches the
program while it changes. After a walk the walker rests VORLEN_TREE_WALK_REST times as long as the walk took (3
unless set: the program keeps about three quarters of its time for the test; with a rest as long as the walk the
editor's journey took a sixth more CPU; 0 walks again at once), and a walk starts no sooner than <interval>
milliseconds after the previous one started. Counts go to <stats file> as JSON after every walk and when a signal
ends the walker: walks, nodes read, the most nodes one walk read, questions that failed, the longest walk, the
process ids of the applications read and the names of their windows read.

The person tests run it beside themselves (drive_editor.Session); it is also useful on its own against a running
program: DISPLAY and DBUS_SESSION_BUS_ADDRESS name the session to read.

Usage: tree_walker.py <stats file> [interval in ms, default 50]
"""

import json
import os
import signal
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

# The interface getters are deprecated but answer on every version of the bindings.
warnings.simplefilter("ignore", DeprecationWarning)

# A list larger than this is read in part: a runaway model must not stop the walk from coming back to the rest.
MAX_CHILDREN = 2000
MAX_DEPTH = 60


class Walker:
    def __init__(self, stats_path):
        self.stats_path = stats_path
        self.stats = {"walks": 0, "nodes": 0, "errors": 0, "largest_walk": 0, "longest_walk_ms": 0,
                      "pids": [], "windows": [], "time": 0}
        self.pids = set()
        self.windows = set()

    def ask(self, what):
        try:
            return what()
        except Exception:
            self.stats["errors"] += 1
            return None

    def read(self, node, depth):
        self.stats["nodes"] += 1
        name = self.ask(node.get_name)
        if depth == 1 and name:
            self.windows.add(name)
        self.ask(node.get_role_name)
        self.ask(node.get_description)
        states = self.ask(node.get_state_set)
        if states is not None:
            self.ask(states.get_states)
        text = self.ask(node.get_text_iface)
        if text is not None:
            self.ask(lambda: text.get_text(0, -1))
        count = self.ask(node.get_child_count) or 0
        if depth >= MAX_DEPTH:
            return
        for index in range(min(count, MAX_CHILDREN)):
            child = self.ask(lambda: node.get_child_at_index(index))
            if child is not None:
                self.read(child, depth + 1)

    def walk(self):
        desktop = Atspi.get_desktop(0)
        for index in range(self.ask(desktop.get_child_count) or 0):
            app = self.ask(lambda: desktop.get_child_at_index(index))
            if app is None:
                continue
            # Every question goes to the program, none is answered from what an earlier one brought.
            self.ask(app.clear_cache)
            self.ask(lambda: app.set_cache_mask(Atspi.Cache.NONE))
            pid = self.ask(app.get_process_id)
            if pid:
                self.pids.add(pid)
            self.read(app, 0)

    def write(self):
        self.stats["time"] = time.time()
        self.stats["pids"] = sorted(self.pids)
        self.stats["windows"] = sorted(self.windows)
        with open(self.stats_path + ".tmp", "w", encoding="utf-8") as file:
            json.dump(self.stats, file)
        os.replace(self.stats_path + ".tmp", self.stats_path)


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    interval = (float(sys.argv[2]) if len(sys.argv) == 3 else 50.0) / 1000.0
    rest = float(os.environ.get("VORLEN_TREE_WALK_REST", "3"))
    walker = Walker(sys.argv[1])
    # Short waits: a program that stopped answering is read again on the next walk.
    Atspi.set_timeout(2000, 10000)
    walker.write()
    # The test that started the walker reads the counts once it ended it.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(0))
    try:
        while True:
            started = time.monotonic()
            before = walker.stats["nodes"]
            walker.walk()
            took = time.monotonic() - started
            walker.stats["walks"] += 1
            walker.stats["largest_walk"] = max(walker.stats["largest_walk"], walker.stats["nodes"] - before)
            walker.stats["longest_walk_ms"] = max(walker.stats["longest_walk_ms"], int(took * 1000))
            walker.write()
            time.sleep(max(interval - took, rest * took, 0.0))
    finally:
        walker.write()


if __name__ == "__main__":
    sys.exit(main())
