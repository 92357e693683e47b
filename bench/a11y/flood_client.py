#!/usr/bin/python3
"""The client under test of bench/a11y/desktop_flood.py: connects to 127.0.0.1:PORT and, once
told to, sends one kind of data over and over with large sendalls, as fast as loopback allows.

    bench/a11y/flood_client.py PORT KIND        KIND: records, no_nul or equal

The kinds are those of bench/FloodParts.cpp: records (5000 52-byte records a sendall, each the
first text "alice" in its 40-byte field and the second "hello", UTF-16LE, NUL-ended), no_nul
(260000 bytes cycling through a..z, no zero byte anywhere) and equal (b"A" * 1_000_000).

Says "connected LOCAL_PORT" on standard output once connected ("failed" if it cannot), then takes
commands on standard input, one a line:
  go    start sending;
  mark  answer "mark TAKEN SECONDS": the bytes the reader has taken so far, and the monotonic
        clock when they were counted;
  stop  (or the end of the input) close the connection and exit.
TAKEN is the bytes sent less those still in the connection: not yet sent out by this socket
(SIOCOUTQNSD) or waiting in the reader's socket (its read queue in /proc/net/tcp). It is counted
between two sendalls, while nothing is being sent.
"""
import fcntl
import signal
import socket
import struct
import sys
import threading
import time

import loopback_table
from records import record

SIOCOUTQNSD = 0x894B
RECORDS_PER_SEND = 5000


def pattern(kind):
    if kind == "records":
        return record("alice", "hello") * RECORDS_PER_SEND
    if kind == "no_nul":
        return bytes(ord("a") + i % 26 for i in range(RECORDS_PER_SEND * 52))
    if kind == "equal":
        return b"A" * 1_000_000
    raise SystemExit("flood_client: unknown kind " + kind)


class Commands:
    """The commands of standard input, read on a thread of their own while sendall blocks."""

    def __init__(self):
        self.go = threading.Event()
        self.stop = threading.Event()
        self.marks = 0
        self._lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in sys.stdin:
            command = line.strip()
            if command == "go":
                self.go.set()
            elif command == "mark":
                with self._lock:
                    self.marks += 1
            elif command == "stop":
                break
        self.stop.set()
        self.go.set()

    def take_marks(self):
        with self._lock:
            marks, self.marks = self.marks, 0
        return marks


def unsent(connection):
    answer = fcntl.ioctl(connection.fileno(), SIOCOUTQNSD, struct.pack("i", 0))
    return struct.unpack("i", answer)[0]


def taken(connection, server_port, sent):
    entry = loopback_table.connection(server_port, connection.getsockname()[1])
    waiting = entry["read_queue"] if entry else 0
    return sent - unsent(connection) - waiting


def main():
    # Ctrl-C reaches every process of the terminal: this one ends without a traceback.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    port, kind = int(sys.argv[1]), sys.argv[2]
    data = pattern(kind)
    try:
        connection = socket.create_connection(("127.0.0.1", port), timeout=10)
    except OSError:
        print("failed", flush=True)
        return 1
    connection.settimeout(None)
    print("connected", connection.getsockname()[1], flush=True)
    commands = Commands()
    commands.go.wait()
    sent = 0
    while True:
        for _ in range(commands.take_marks()):
            count = taken(connection, port, sent)
            print("mark", count, "%.6f" % time.monotonic(), flush=True)
        if commands.stop.is_set():
            break
        try:
            connection.sendall(data)
        except OSError:
            break
        sent += len(data)
    connection.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
