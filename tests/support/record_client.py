#!/usr/bin/env python3
"""A client under test, as the README's CI recipe and `tarnwick-listen -- CLIENT` run it:
`record_client.py HOW HOST PORT` sends records to HOST:PORT (on loopback; PORT `env` takes it from
TARNWICK_PORT) the way HOW says, as clients written in any language do, and ends. The correct ways
send alice:hello and bob:world; the others get something wrong, as clients do."""

import os
import signal
import socket
import sys
import time


def record(first, second, ended=True):
    """The first text in its 40-byte field, then the second text and its NUL code unit."""
    field = first.encode("utf-16-le").ljust(40, b"\0")
    return field + second.encode("utf-16-le") + (b"\0\0" if ended else b"")


ALICE = record("alice", "hello")
BOB = record("bob", "world")

# How each way sends: a list of connections, each a list of writes.
WAYS = {
    "together": [[ALICE + BOB]],
    "pieces": [[(ALICE + BOB)[at : at + 8] for at in range(0, len(ALICE + BOB), 8)]],
    "reconnecting": [[ALICE], [BOB]],
    "one-record": [[ALICE]],
    "unable": [[ALICE + BOB]],
    "utf8": [[b"alice".ljust(40, b"\0") + b"hello\0\0"]],
    "extra": [[ALICE + BOB + record("carol", "!")]],
    "wrong-text": [[ALICE + record("bob", "wrld")]],
    "wrong-order": [[BOB + ALICE]],
    "no-nul": [[ALICE + record("bob", "world", ended=False)]],
    "exits-3": [[ALICE + BOB]],
    "hangs": [[ALICE + BOB]],
    "staying": [[ALICE + BOB]],
    "never-connects": [],
}


def main():
    how, host = sys.argv[1], sys.argv[2]
    port = int(os.environ["TARNWICK_PORT"] if sys.argv[3] == "env" else sys.argv[3])
    if how not in WAYS:
        sys.exit(f"record_client.py: no such way of sending: {how}")
    connection = None
    for writes in WAYS[how]:
        if connection:
            connection.close()
        connection = socket.create_connection((host, port))
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for chunk in writes:
            connection.sendall(chunk)
    if how == "exits-3":
        sys.exit(3)
    if how == "hangs":
        while True:
            signal.pause()
    if how == "staying":
        # The connection outlives the client: a process it leaves behind holds it open.
        if os.fork() == 0:
            time.sleep(3)
            os._exit(0)
        os._exit(0)
    if connection:
        connection.close()

if __name__ == "__main__":
    main()
