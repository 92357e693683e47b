#!/usr/bin/python3
"""A screen-reader-like AT-SPI client: registers for the events a screen reader listens to and
counts them, looking at each event's source and text as a screen reader would. Runs until
SIGTERM or SIGINT, then prints one JSON object: events per type, characters of text carried,
and the text of the last text insertion per source name.

    bench/a11y/listener.py [--ready-file=PATH]

--ready-file is created once the listener is registered.
"""
import json
import signal
import sys

import pyatspi
from gi.repository import GLib

EVENTS = [
    "object:text-changed",
    "object:state-changed",
    "object:property-change",
    "focus:",
    "object:children-changed",
    "window:activate",
    "object:text-caret-moved",
]

counts = {}
characters = 0
last_inserted = {}


def on_event(event):
    global characters
    kind = event.type
    counts[kind] = counts.get(kind, 0) + 1
    if isinstance(event.any_data, str):
        characters += len(event.any_data)
    try:
        name = event.source.name
    except Exception:
        name = None
    if kind.startswith("object:text-changed:insert") and name is not None:
        last_inserted[name] = event.any_data


def stop(*_):
    pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


def main():
    ready = None
    for argument in sys.argv[1:]:
        if argument.startswith("--ready-file="):
            ready = argument.split("=", 1)[1]
    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, stop)
    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGINT, stop)
    if ready:
        open(ready, "w").close()
    pyatspi.Registry.start()
    print(json.dumps({"events": counts, "characters": characters,
                      "last_inserted": last_inserted}, ensure_ascii=False))


if __name__ == "__main__":
    main()
