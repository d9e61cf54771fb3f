#!/usr/bin/python3
"""A screen reader's questions on every event: listens for all object, window and focus events on the accessibility
bus and asks each event's source its name, role, description, states, parent, index in its parent, children's names,
extents, attributes, relations, actions, text and value; on a focus or a window's activation it reads the whole
window. The client cache is off, so every question reaches the program. Counts go to <stats file> as JSON every
second. Used by a11y_monkey.py.

Usage: a11y_reader.py <stats file>. Needs DISPLAY and DBUS_SESSION_BUS_ADDRESS of the session to read.
"""

import json
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

counts = {"events": 0, "questions": 0, "errors": 0, "by_kind": {}}
stats_path = sys.argv[1]


def ask(what):
    counts["questions"] += 1
    try:
        return what()
    except Exception:
        counts["errors"] += 1
        return None


def uncached(node):
    ask(lambda: node.clear_cache())
    app = ask(lambda: node.get_application())
    if app is not None:
        ask(lambda: app.set_cache_mask(Atspi.Cache.NONE))


def on_event(event):
    counts["events"] += 1
    kind = event.type.split(":")[0] + ":" + (event.type.split(":")[1] if ":" in event.type else "")
    counts["by_kind"][kind] = counts["by_kind"].get(kind, 0) + 1
    source = event.source
    if source is None:
        return
    uncached(source)
    ask(source.get_name)
    ask(source.get_role_name)
    ask(source.get_description)
    states = ask(source.get_state_set)
    if states is not None:
        ask(states.get_states)
    parent = ask(source.get_parent)
    if parent is not None:
        ask(parent.get_name)
        ask(parent.get_role_name)
    ask(source.get_index_in_parent)
    count = ask(source.get_child_count) or 0
    for index in range(min(count, 200)):
        child = ask(lambda: source.get_child_at_index(index))
        if child is not None:
            ask(child.get_name)
            ask(child.get_role_name)
    ask(lambda: source.get_extents(Atspi.CoordType.SCREEN))
    ask(source.get_attributes)
    relations = ask(source.get_relation_set) or []
    for relation in relations:
        for index in range(ask(relation.get_n_targets) or 0):
            target = ask(lambda: relation.get_target(index))
            if target is not None:
                ask(target.get_name)
    action = ask(lambda: source.get_action_iface())
    if action is not None:
        for index in range(min(ask(action.get_n_actions) or 0, 10)):
            ask(lambda: action.get_action_name(index))
    text = ask(lambda: source.get_text_iface())
    if text is not None:
        ask(lambda: text.get_text(0, -1))
    value = ask(lambda: source.get_value_iface())
    if value is not None:
        ask(value.get_current_value)
    # A focus or a window event is where a screen reader reads the whole window out.
    if event.type.startswith("focus:") or event.type.startswith("window:activate"):
        window = source
        for _ in range(40):
            up = ask(window.get_parent)
            if up is None or ask(up.get_role) == Atspi.Role.APPLICATION:
                break
            window = up
        walk(window, 0)


def walk(node, depth):
    if depth > 12:
        return
    ask(node.get_name)
    ask(node.get_role_name)
    count = ask(node.get_child_count) or 0
    for index in range(min(count, 100)):
        child = ask(lambda: node.get_child_at_index(index))
        if child is not None:
            walk(child, depth + 1)


def write_stats():
    counts["time"] = time.time()
    with open(stats_path + ".tmp", "w", encoding="utf-8") as file:
        json.dump(counts, file)
    os.replace(stats_path + ".tmp", stats_path)
    return True


Atspi.set_timeout(5000, 15000)
listener = Atspi.EventListener.new(on_event)
for kind in ("object:", "window:", "focus:"):
    listener.register(kind)
Atspi.get_desktop(0).set_cache_mask(Atspi.Cache.NONE)
GLib.timeout_add_seconds(1, write_stats)
Atspi.event_main()
