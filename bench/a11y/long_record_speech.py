#!/usr/bin/python3
"""What Orca says of the received-text box after a flood of `A` bytes, and of real text after it.

    bench/a11y/session bench/a11y/long_record_speech.py build/default/src/app/tarnwick [--seconds=S]

As a blind user works, under openbox with Orca (speech to speech-dispatcher's dummy module, its
log read): the address and port set through the accessibility bus (127.0.0.1 and a free port),
Start pressed, the client's box answered with Enter, the focus put in the received-text box; then
a flood of `A` bytes for --seconds (default 4) from bench/a11y/flood_client.py ("equal", the data
of the flood benches); then, each a step whose speech is kept:
  - a second client connects and its box is answered with Enter: the focus comes back to the box;
  - Down twice in the box (the caret at the start of the line);
  - Tab out of the box and Shift+Tab back into it (which selects its whole text);
  - another window activated and the program's window activated again;
  - a record "alice:hello" from the second client, then the focus out and back in;
  - a record "你好:世界", then the focus out and back in.
Prints each step with what Orca said in it (each utterance's length, its start), then one JSON
line: per step the longest utterance in characters, and the announcements during the flood with
the most copies of one character any of them holds. Loopback only.
"""
import collections
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

import tarnwick_window
from orca_walkthrough import end, free_port, key, spoken

HERE = os.path.dirname(os.path.abspath(__file__))


def option(name, default):
    for argument in sys.argv[2:]:
        if argument.startswith("--" + name + "="):
            return argument.split("=", 1)[1]
    return default


def record(first, second):
    data = bytearray(40)
    encoded = first.encode("utf-16-le")[:38]
    data[0:len(encoded)] = encoded
    return bytes(data) + second.encode("utf-16-le") + b"\0\0"


def most_copies(text):
    """The most times one character stands in `text`, spaces and digits aside."""
    counts = collections.Counter(c for c in text if not c.isspace() and not c.isdigit())
    return max(counts.values(), default=0)


def main():
    program = os.path.abspath(sys.argv[1])
    seconds = float(option("seconds", "4"))
    pause = 6.0
    work = tempfile.mkdtemp()
    log = os.path.join(work, "orca.log")
    steps = []
    helpers = []

    def step(name, action, wait=pause):
        print("step:", name, file=sys.stderr, flush=True)
        start = time.time()
        action()
        time.sleep(wait)
        steps.append((name, start, time.time()))

    helpers.append(subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL))
    time.sleep(1)
    helpers.append(subprocess.Popen(["orca", "-u", os.path.join(work, "prefs"), "--debug-file",
                                     log], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    time.sleep(5)
    environment = dict(os.environ, LANG="C.UTF-8", XDG_RUNTIME_DIR=work)
    tarnwick = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                env=environment)
    helpers.append(tarnwick)
    clients = []
    try:
        window = tarnwick_window.TarnwickWindow(tarnwick.pid, "zh")
        port = free_port()
        window.listen_on_loopback(port)
        window.start()
        box = window.received_box()
        flood = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "flood_client.py"),
                                  str(port), "equal"], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, text=True)
        clients.append(flood)
        time.sleep(1.5)
        key("Return")
        flood.stdout.readline()
        box.queryComponent().grabFocus()
        time.sleep(2)

        def run_flood():
            flood.stdin.write("go\n")
            flood.stdin.flush()
            time.sleep(seconds)
            flood.stdin.write("stop\n")
            flood.stdin.flush()
            flood.wait()
        step("a flood of A bytes, the box focused", run_flood)
        second = None

        def connect_and_answer():
            nonlocal second
            second = socket.create_connection(("127.0.0.1", port))
            time.sleep(1.5)
            key("Return")
        step("a second client, its box answered: the focus back in the box", connect_and_answer,
             12)
        step("Down, and Down again, in the box", lambda: key("Down", "Down"), 12)
        step("Tab out and Shift+Tab back into the box", lambda: key("Tab", "shift+Tab"), 12)
        other = None

        def activate_again():
            nonlocal other
            other = subprocess.Popen(["xmessage", "-center", "another window"])
            helpers.append(other)
            subprocess.run(["xdotool", "search", "--sync", "--name", "^xmessage$",
                            "windowactivate"])
            time.sleep(3)
            subprocess.run(["xdotool", "search", "--sync", "--name", "^Tarnwick$",
                            "windowactivate"])
        step("another window, then the window activated again", activate_again, 12)
        if other:
            other.terminate()
        for first, text in (("alice", "hello"), ("你好", "世界")):
            step("a record %s:%s" % (first, text), lambda: second.sendall(record(first, text)))
            step("Tab out and Shift+Tab back in", lambda: key("Tab", "shift+Tab"))
        second.close()
    finally:
        for client in clients:
            if client.poll() is None:
                client.kill()
        for process in reversed(helpers):
            end(process)
    summary = {"steps": []}
    for name, start, stop in steps:
        said = spoken(log, start, stop)
        print("%s:" % name)
        for text in said:
            print("    %6d  %s" % (len(text), text[:100] + ("..." if len(text) > 100 else "")))
        entry = {"step": name, "utterances": len(said),
                 "longest": max((len(text) for text in said), default=0)}
        announced = [text for text in said if text.startswith("notification ")]
        if announced:
            entry["announcements"] = [text[:120] for text in announced]
            entry["most_copies_of_a_character"] = max(most_copies(text) for text in announced)
        summary["steps"].append(entry)
    print(json.dumps(summary, ensure_ascii=False))
    print("orca log:", log)


if __name__ == "__main__":
    main()
