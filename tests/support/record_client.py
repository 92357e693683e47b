#!/usr/bin/env python3
"""A client under test, as the README's CI recipe runs it: `record_client.py HOW ADDRESS PORT`
sends the records alice:hello and bob:world to ADDRESS:PORT (on loopback) the way HOW says, as
clients written in any language do, and ends."""

import socket
import sys


def record(first, second):
    """The first text in its 40-byte field, then the second text and its NUL code unit."""
    field = first.encode("utf-16-le").ljust(40, b"\0")
    return field + second.encode("utf-16-le") + b"\0\0"


RECORDS = [record("alice", "hello"), record("bob", "world")]


def send(address, port, *chunks):
    with socket.create_connection((address, port)) as connection:
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for chunk in chunks:
            connection.sendall(chunk)


def main():
    how, address, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    both = b"".join(RECORDS)
    if how == "together":
        send(address, port, both)
    elif how == "pieces":
        send(address, port, *(both[at : at + 8] for at in range(0, len(both), 8)))
    elif how == "reconnecting":
        for each in RECORDS:
            send(address, port, each)
    elif how == "one-record":
        send(address, port, RECORDS[0])
    elif how == "unable":
        send(address, port, b"".join(RECORDS))
    elif how == "utf8":
        send(address, port, b"alice".ljust(40, b"\0") + b"hello\0\0")
    else:
        sys.exit(f"record_client.py: no such way of sending: {how}")


if __name__ == "__main__":
    main()
