#!/usr/bin/env python3
"""Reads a running program's accessibility tree from the AT-SPI bus, as a screen reader does.

  accessibility_probe.py tree PID            the tree of the program's windows, as JSON
  accessibility_probe.py focused PID         the focused object, as JSON (or null)
  accessibility_probe.py act PID PATH NAME   runs the action NAME of the object at PATH
                                             (child indices from the program, joined by "/")
  accessibility_probe.py text PID PATH       the text of the object at PATH, its
                                             character count, caret offset and
                                             selections, as JSON
  accessibility_probe.py place PID PATH      where the object at PATH lies on the screen
                                             (x, y, width, height), as JSON
  accessibility_probe.py focus PID PATH      gives the object at PATH the keyboard focus
  accessibility_probe.py listen PID SECONDS  the focus, selection and state events the
                                             program sends, as JSON; prints "listening"
                                             first, once it hears. Listens until its
                                             standard input ends and the program has then
                                             been quiet for a second, or for SECONDS at most

Waits up to 20 seconds for the program to appear on the bus. Exit status 2 when it does not.
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = (
    "object:state-changed:focused",
    "object:state-changed:selected",
    "object:selection-changed",
    "object:active-descendant-changed",
    "focus:",
)

STATES = {
    "focusable": Atspi.StateType.FOCUSABLE,
    "focused": Atspi.StateType.FOCUSED,
    "selected": Atspi.StateType.SELECTED,
    "selectable": Atspi.StateType.SELECTABLE,
    "checked": Atspi.StateType.CHECKED,
    "showing": Atspi.StateType.SHOWING,
    "visible": Atspi.StateType.VISIBLE,
    "enabled": Atspi.StateType.ENABLED,
}


def find_program(pid):
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            program = desktop.get_child_at_index(index)
            try:
                if program is not None and program.get_process_id() == pid and program.get_child_count() > 0:
                    return program
            except gi.repository.GLib.Error:
                pass
        time.sleep(0.25)
    return None


def actions_of(node):
    action = node.get_action_iface()
    if action is None:
        return []
    return [action.get_action_name(index) for index in range(action.get_n_actions())]


def describe(node, path, depth):
    states = node.get_state_set()
    return {
        "path": path,
        "depth": depth,
        "role": node.get_role_name(),
        "name": node.get_name() or "",
        "description": node.get_description() or "",
        "states": [name for name, state in STATES.items() if states.contains(state)],
        "actions": actions_of(node),
    }


def walk(node, path, depth, out, limit=30):
    if node is None or depth > limit:
        return
    out.append(describe(node, path, depth))
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        walk(child, f"{path}/{index}" if path else str(index), depth + 1, out, limit)


def at(program, path):
    node = program
    for part in filter(None, path.split("/")):
        node = node.get_child_at_index(int(part))
        if node is None:
            return None
    return node


def main(arguments):
    if len(arguments) < 2:
        print(__doc__, file=sys.stderr)
        return 64
    Atspi.set_timeout(5000, -1)
    program = find_program(int(arguments[1]))
    if program is None:
        print("the program is not on the accessibility bus", file=sys.stderr)
        return 2
    command = arguments[0]
    if command == "tree":
        nodes = []
        for index in range(program.get_child_count()):
            walk(program.get_child_at_index(index), str(index), 0, nodes)
        print(json.dumps(nodes))
        return 0
    if command == "focused":
        nodes = []
        for index in range(program.get_child_count()):
            walk(program.get_child_at_index(index), str(index), 0, nodes)
        focused = [node for node in nodes if "focused" in node["states"]]
        print(json.dumps(focused[-1] if focused else None))
        return 0
    if command == "act" and len(arguments) == 4:
        node = at(program, arguments[2])
        if node is None:
            print("no object at that path", file=sys.stderr)
            return 1
        names = actions_of(node)
        if arguments[3] not in names:
            print(f"no action {arguments[3]} among {names}", file=sys.stderr)
            return 1
        node.get_action_iface().do_action(names.index(arguments[3]))
        print("done")
        return 0
    if command == "text" and len(arguments) == 3:
        node = at(program, arguments[2])
        text = node.get_text_iface() if node is not None else None
        if text is None:
            print("no text at that path", file=sys.stderr)
            return 1
        count = text.get_character_count()
        selections = []
        for index in range(text.get_n_selections()):
            selected = text.get_selection(index)
            selections.append([selected.start_offset, selected.end_offset])
        print(json.dumps({"count": count, "text": text.get_text(0, count), "caret": text.get_caret_offset(),
                          "selections": selections}))
        return 0
    if command in ("place", "focus") and len(arguments) == 3:
        node = at(program, arguments[2])
        component = node.get_component_iface() if node is not None else None
        if component is None:
            print("no component at that path", file=sys.stderr)
            return 1
        if command == "focus":
            print("done" if component.grab_focus() else "refused")
            return 0
        extents = component.get_extents(Atspi.CoordType.SCREEN)
        print(json.dumps({"x": extents.x, "y": extents.y, "width": extents.width, "height": extents.height}))
        return 0
    if command == "listen" and len(arguments) == 3:
        return listen(int(arguments[1]), float(arguments[2]))
    print(__doc__, file=sys.stderr)
    return 64


def listen(pid, seconds):
    heard = []

    def on_event(event):
        try:
            source = event.source
            if source is None or source.get_process_id() != pid:
                return
            heard.append({
                "type": event.type,
                "detail1": event.detail1,
                "role": source.get_role_name(),
                "name": source.get_name() or "",
            })
        except GLib.Error:
            pass

    listener = Atspi.EventListener.new(on_event)
    for kind in EVENTS:
        listener.register(kind)

    def stop():
        Atspi.event_quit()
        return False

    # Once the caller is done acting (it closes our standard input), the events it caused
    # may still be on their way: stop when none has come for a second.
    last_count = [-1]

    def stop_when_quiet():
        if len(heard) == last_count[0]:
            return stop()
        last_count[0] = len(heard)
        return True

    def caller_done(_channel, _condition):
        GLib.timeout_add(1000, stop_when_quiet)
        return False

    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, caller_done)
    GLib.timeout_add(int(seconds * 1000), stop)
    GLib.idle_add(lambda: print("listening", flush=True) and False)
    Atspi.event_main()
    print(json.dumps(heard), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
