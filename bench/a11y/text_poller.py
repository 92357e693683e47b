#!/usr/bin/python3
"""An accessibility client that reads the whole text of Tarnwick's received-text box through the
bus again and again, as a screen reader does when it reads a text out, and times each read. Its
own process, as a screen reader is. Used by bench/a11y/desktop_flood.py.

    bench/a11y/text_poller.py PID LANG [--interval-ms=20]

Finds the box of the program running as PID (its window in language LANG, en or zh) and says
"ready" on standard output, or "error: WHY" and exits 1. Then takes commands on standard input,
one a line:
  start  read the box's text (getText(0, -1)) every interval until stopped;
  stop   answer one JSON line: the number of reads, how long they took (p50, p99, max, in ms),
         how many failed, and the length of the longest text read;
the end of the input ends it.
"""
import json
import os
import select
import signal
import sys
import time

import tarnwick_window


def option(name, default):
    for argument in sys.argv[3:]:
        if argument.startswith("--" + name + "="):
            return argument.split("=", 1)[1]
    return default


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))] if ordered else 0.0


class Polls:
    """The reads of one stretch between start and stop."""

    def __init__(self):
        self.durations_ms = []
        self.failures = 0
        self.longest = 0

    def read(self, text):
        started = time.monotonic()
        try:
            characters = len(text.getText(0, -1))
        except Exception:  # a time-out or an error of the bus: counted, and the next read tried
            self.failures += 1
            return
        self.durations_ms.append((time.monotonic() - started) * 1000)
        self.longest = max(self.longest, characters)

    def summary(self):
        return {"reads": len(self.durations_ms), "failures": self.failures,
                "p50_ms": round(percentile(self.durations_ms, 0.5), 3),
                "p99_ms": round(percentile(self.durations_ms, 0.99), 3),
                "max_ms": round(max(self.durations_ms, default=0.0), 3),
                "longest_text": self.longest}


class Commands:
    """Standard input's lines, read without a buffer that select cannot see into."""

    def __init__(self):
        self.pending = b""

    def within(self, timeout):
        """The commands that arrive within `timeout` seconds; None at the end of the input."""
        ready, _, _ = select.select([0], [], [], max(0.0, timeout))
        if not ready:
            return []
        chunk = os.read(0, 4096)
        if not chunk:
            return None
        *lines, self.pending = (self.pending + chunk).split(b"\n")
        return [line.decode().strip() for line in lines]


def main():
    # Ctrl-C reaches every process of the terminal: this one ends without a traceback.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    pid, lang = int(sys.argv[1]), sys.argv[2]
    interval = float(option("interval-ms", "20")) / 1000
    try:
        text = tarnwick_window.TarnwickWindow(pid, lang).received_box().queryText()
    except tarnwick_window.WindowError as error:
        print("error:", error, flush=True)
        return 1
    print("ready", flush=True)
    polls = None
    due = time.monotonic()
    standard_input = Commands()
    while True:
        arrived = standard_input.within(due - time.monotonic() if polls else 3600)
        if arrived is None:
            return 0
        for command in arrived:
            if command == "start":
                polls, due = Polls(), time.monotonic()
            elif command == "stop":
                print(json.dumps((polls or Polls()).summary()), flush=True)
                polls = None
        if polls and time.monotonic() >= due:
            polls.read(text)
            # A read slower than the interval is followed at once by the next, not by a burst.
            due = max(due + interval, time.monotonic())


if __name__ == "__main__":
    sys.exit(main())
