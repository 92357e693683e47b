#!/usr/bin/python3
"""What Orca says at each step of a session with Tarnwick, from Orca's own log.

Run inside bench/a11y/session:
    bench/a11y/session bench/a11y/orca_walkthrough.py build/default/src/app/tarnwick

Starts the program and Orca (speech going to speech-dispatcher's dummy module, --debug-file),
then, with the keyboard as a user would: the window opens; Tab through every control; the address
typed as 127.0.0.1 and a free port into the port field; Start with Space; a client connects from
127.0.0.1; 确定 with Enter; a record arrives; arrow keys in the received-text box; Stop with Space.
Prints the step and what Orca spoke during it. Loopback only.
"""
import datetime
import os
import re
import socket
import subprocess
import sys
import tempfile
import time

from records import record

SPEECH = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)' ?\{")


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "150", *names], check=True)


def type_text(text):
    subprocess.run(["xdotool", "type", "--delay", "150", text], check=True)


def spoken(log, start, end):
    said = []
    with open(log, encoding="utf-8", errors="replace") as lines:
        for line in lines:
            match = SPEECH.match(line)
            if not match:
                continue
            at = datetime.datetime.combine(datetime.date.today(),
                                           datetime.time.fromisoformat(match.group(1))).timestamp()
            if start <= at < end:
                said.append(match.group(2))
    return said


def end(process):
    """Terminates `process`, and kills it if it has not ended within 10 s."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def main():
    program = sys.argv[1]
    pause = float(os.environ.get("WALK_PAUSE", "2"))
    work = tempfile.mkdtemp()
    log = os.path.join(work, "orca.log")
    steps = []

    def step(name, action):
        print("step:", name, file=sys.stderr, flush=True)
        start = time.time()
        action()
        time.sleep(pause)
        steps.append((name, start, time.time()))

    orca = subprocess.Popen(["orca", "-u", os.path.join(work, "prefs"), "--debug-file", log],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(5)
    tarnwick = None

    def open_window():
        nonlocal tarnwick
        tarnwick = subprocess.Popen([program], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        time.sleep(1)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "^Tarnwick$"],
                                capture_output=True, text=True).stdout.split()
        subprocess.run(["xdotool", "windowfocus", window[0]])
    port = free_port()
    client = None
    try:
        step("window opens", open_window)
        step("Tab to the address", lambda: key("Tab"))
        step("address typed 127.0.0.1", lambda: type_text("1270.0.1"))
        step("back to field 1, End, Right to field 2", lambda: key("shift+Tab", "End", "Right"))
        step("Tab to the port", lambda: key("Tab"))
        step("port typed", lambda: type_text(str(port)))
        step("Tab to Start", lambda: key("Tab"))
        step("Tab to the received text", lambda: key("Tab"))
        step("Tab to Cancel", lambda: key("Tab"))
        step("Shift+Tab back to Start", lambda: key("shift+Tab", "shift+Tab"))
        step("Start with Space", lambda: key("space"))

        def connect():
            nonlocal client
            client = socket.create_connection(("127.0.0.1", port))
        step("a client connects", connect)
        step("确定 with Enter", lambda: key("Return"))
        step("a record arrives", lambda: client.sendall(record("alice", "hello")))
        step("three records within a second", lambda: [client.sendall(record("bob", str(i))) or time.sleep(0.2) for i in range(3)])
        step("Shift+Tab to the received text", lambda: key("shift+Tab"))
        step("Home, Right, Right in the received text", lambda: key("Home", "Right", "Right"))
        step("Tab to Stop", lambda: key("Tab"))
        step("Stop with Space", lambda: key("space"))
    finally:
        if client:
            client.close()
        for process in (orca, tarnwick):
            if process:
                end(process)
        for name, start, end in steps:
            print("%-40s %s" % (name + ":", " | ".join(spoken(log, start, end))))
        print("orca log:", log)


if __name__ == "__main__":
    main()
