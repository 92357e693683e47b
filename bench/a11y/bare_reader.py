#!/usr/bin/python3
"""The bare reader of bench/a11y/desktop_flood.py: what any program must at least do to take a
flood. Listens on 127.0.0.1 (a free port), says "listening PORT" on standard output, takes one
connection and does nothing but recv_into of 100000-byte reads until the client closes it.

    bench/a11y/bare_reader.py
"""
import signal
import socket

READ_SIZE = 100000
ACCEPT_TIMEOUT_SECONDS = 30


def main():
    # Ctrl-C reaches every process of the terminal: this one ends without a traceback.
    signal.signal(signal.SIGINT, signal.SIG_DFL)
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        print("listening", listener.getsockname()[1], flush=True)
        listener.settimeout(ACCEPT_TIMEOUT_SECONDS)
        connection, _ = listener.accept()
    connection.settimeout(None)
    buffer = memoryview(bytearray(READ_SIZE))
    with connection:
        while connection.recv_into(buffer, READ_SIZE):
            pass


if __name__ == "__main__":
    main()
