#!/usr/bin/env python3
"""What the record dissector costs tshark on a capture that holds no Tarnwick traffic at all.

A client on 127.0.0.1 talks to a plain echo server on another port (a request of --size bytes,
its echo back, --exchanges times, each send a segment of its own) while dumpcap captures lo.
tshark then reads the capture --runs times in turn without the dissector and with it
(src/wireshark/tarnwick.lua, or --dissector: another version, to compare), loaded with -X
lua_script: as an installed copy is loaded, and writes its summary lines to /dev/null; with
--fields also writing a field of every frame (-T fields -e frame.len), for which tshark builds
each frame's tree. Figures: tshark's median CPU seconds (user and system, from the children's
getrusage) of each and their ratio. Needs root, or dumpcap's capture capabilities.
"""

import argparse
import json
import os
import resource
import socket
import statistics
import subprocess
import sys
import tempfile
import threading

from loopback_capture import LoopbackCapture

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DISSECTOR = os.path.join(ROOT, "src", "wireshark", "tarnwick.lua")


def echo_server(listener):
    connection, _ = listener.accept()
    with connection:
        while True:
            data = connection.recv(65536)
            if not data:
                return
            connection.sendall(data)


def capture_exchanges(exchanges, size, capture):
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    port = listener.getsockname()[1]
    server = threading.Thread(target=echo_server, args=(listener,), daemon=True)
    server.start()
    capture_on_lo = LoopbackCapture(port, capture, 256)
    request = b"x" * size
    with socket.create_connection(("127.0.0.1", port)) as client:
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for _ in range(exchanges):
            client.sendall(request)
            received = 0
            while received < size:
                received += len(client.recv(65536))
    server.join()
    listener.close()
    return port, capture_on_lo.stop()


def cpu_of(arguments):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    done = subprocess.run(["tshark"] + arguments, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    errors = [line for line in done.stderr.splitlines() if "Running as user" not in line]
    if done.returncode != 0 or errors:
        sys.exit("tshark failed: " + "\n".join(errors))
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--exchanges", type=int, default=150000)
    parser.add_argument("--size", type=int, default=100)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--dissector", action="append",
                        help="a dissector to read with; again for another (default: the tree's)")
    parser.add_argument("--fields", action="store_true",
                        help="also write a field of every frame, so that tshark builds trees")
    parser.add_argument("--capture", help="read this capture instead of making one")
    parser.add_argument("--keep", help="keep the capture in this file")
    options = parser.parse_args()
    dissectors = options.dissector or [DISSECTOR]

    with tempfile.TemporaryDirectory() as directory:
        capture = options.capture or os.path.join(directory, "idle.pcapng")
        dropped = "?"
        if not options.capture:
            _, dropped = capture_exchanges(options.exchanges, options.size, capture)
            if options.keep:
                subprocess.run(["cp", capture, options.keep], check=True)
        frames = len(subprocess.run(["tshark", "-n", "-r", capture, "-T", "fields", "-e",
                                     "frame.number"], capture_output=True,
                                    text=True).stdout.splitlines())
        forms = {"summary": []}
        if options.fields:
            forms["fields"] = ["-T", "fields", "-e", "frame.len"]
        result = {"bench": "dissector_idle", "frames": frames, "capture_dropped": dropped,
                  "runs": options.runs}
        for form, extra in forms.items():
            cpu = {"without": []}
            cpu.update({path: [] for path in dissectors})
            # Alternated, so that a change in the machine's load falls on all alike.
            for _ in range(options.runs):
                cpu["without"].append(cpu_of(["-n", "-r", capture] + extra))
                for path in dissectors:
                    cpu[path].append(cpu_of(["-n", "-X", "lua_script:" + path, "-r", capture] +
                                            extra))
            without = statistics.median(cpu["without"])
            figures = {"without_cpu_seconds": round(without, 3)}
            print(f"{form}: without the dissector {without:.3f} s CPU (median of {options.runs})")
            for path in dissectors:
                median = statistics.median(cpu[path])
                figures[path] = {"cpu_seconds": round(median, 3),
                                 "ratio": round(median / without, 4),
                                 "all": [round(value, 3) for value in cpu[path]]}
                print(f"{form}: with {path}: {median:.3f} s CPU, {100 * (median / without - 1):+.1f} %")
            result[form] = figures
        print(f"{frames} frames, {dropped} dropped by the capture")
        print(json.dumps(result))


if __name__ == "__main__":
    main()
