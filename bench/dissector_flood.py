#!/usr/bin/env python3
"""tshark over a captured records flood, with the record dissector and without it, in one run.

A client on 127.0.0.1 sends --megabytes of 52-byte alice/hello records to the real
tarnwick-listen as fast as loopback allows, while dumpcap captures the conversation on lo. tshark
then reads the capture in turn without the dissector and with it (src/wireshark/tarnwick.lua),
--runs times each: its summary lines as a user reads them, and with the dissector also every
record's display text as a field. Needs root, or dumpcap's capture capabilities.
"""

import argparse
import json
import os
import re
import resource
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

from loopback_capture import LoopbackCapture

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DISSECTOR = os.path.join(ROOT, "src", "wireshark", "tarnwick.lua")


def record(first, second):
    field = (first.encode("utf-16-le") + b"\0" * 40)[:40]
    return field + second.encode("utf-16-le") + b"\0\0"


def start_listener(program):
    listener = subprocess.Popen([program, "--port", "0", "--accept=all"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    line = listener.stderr.readline()
    match = re.search(r"listening on 127\.0\.0\.1:(\d+)", line)
    if not match:
        sys.exit("tarnwick-listen did not listen: " + line)
    return listener, int(match.group(1))


def capture_flood(program, megabytes, capture):
    listener, port = start_listener(program)
    capture_on_lo = LoopbackCapture(port, capture, 512)
    alice = record("alice", "hello")
    chunk = alice * (1000000 // len(alice))
    count = megabytes * 1000000 // len(alice)
    with socket.create_connection(("127.0.0.1", port)) as client:
        sent = 0
        while sent < count:
            n = min(len(chunk) // len(alice), count - sent)
            client.sendall(chunk[:n * len(alice)])
            sent += n
    dropped = capture_on_lo.stop()
    listener.send_signal(signal.SIGINT)
    listener.wait()
    return port, count, count * len(alice), dropped


def captured_whole(capture, port, sent):
    """Whether the capture holds every byte the client sent: the stream reaches its last byte and
    no segment is missing (a retransmission on a busy loopback is no loss)."""
    seen = subprocess.run(["tshark", "-n", "-r", capture, "-Y", f"tcp.dstport == {port}", "-T",
                           "fields", "-e", "tcp.nxtseq", "-e", "tcp.analysis.lost_segment"],
                          capture_output=True, text=True).stdout.splitlines()
    ends = [int(line.split("\t")[0]) for line in seen if line.split("\t")[0]]
    lost = any(line.split("\t")[1:2] not in ([], [""]) for line in seen)
    return bool(ends) and max(ends) >= sent + 1 and not lost


def installed_dissector():
    protocols = subprocess.run(["tshark", "-G", "protocols"], capture_output=True, text=True)
    return any(line.split("\t")[2:3] == ["tarnwick"] for line in protocols.stdout.splitlines())


def run_tshark(arguments):
    """Seconds of wall time and of CPU (user and system) of one tshark run, and its output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    done = subprocess.run(["tshark"] + arguments, capture_output=True, text=True)
    wall = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0 or "Lua Error" in done.stdout:
        sys.exit("tshark failed: " + done.stderr[-2000:] + done.stdout[-2000:])
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, done.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--listen", default=os.path.join(ROOT, "build", "default", "src", "listen",
                                                         "tarnwick-listen"))
    parser.add_argument("--dissector", default=DISSECTOR,
                        help="the dissector to read with (another version, to compare)")
    parser.add_argument("--keep", help="keep the capture in this file")
    parser.add_argument("--capture", help="read this capture (kept by --keep) instead of making "
                        "one; give --port and --megabytes as it was made")
    parser.add_argument("--port", type=int, help="the server port of --capture")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory() as directory:
        capture = options.capture or os.path.join(directory, "flood.pcapng")
        alice = record("alice", "hello")
        if options.capture:
            port, dropped = options.port, "?"
            records = options.megabytes * 1000000 // len(alice)
            sent = records * len(alice)
        else:
            # Now and then dumpcap misses the start of the flood even so; such a capture is made
            # again.
            for _ in range(3):
                port, records, sent, dropped = capture_flood(options.listen, options.megabytes,
                                                             capture)
                if captured_whole(capture, port, sent):
                    break
            else:
                sys.exit("dumpcap did not capture the whole flood")
            if options.keep:
                shutil.copyfile(capture, options.keep)
        installed = installed_dissector()
        read = ["-n", "-r", capture]
        # A dissector installed for every user is switched off for the run without it, and not
        # loaded twice for the run with it.
        without = read + (["--disable-protocol", "tarnwick"] if installed else [])
        with_it = read + ([] if installed else ["-X", "lua_script:" + options.dissector]) + [
            "-o", f"tarnwick.port:{port}"]
        fields = ["-Y", "tarnwick", "-T", "fields", "-e", "tarnwick.text", "-E", "aggregator=\n"]
        figures = {"without": [], "with": [], "with_fields": []}
        shown = 0
        for _ in range(options.runs):
            figures["without"].append(run_tshark(without)[:2])
            figures["with"].append(run_tshark(with_it)[:2])
            wall, cpu, output = run_tshark(with_it + fields)
            figures["with_fields"].append((wall, cpu))
            shown = sum(1 for line in output.splitlines() if line == "alice:hello")
        frames = len(run_tshark(read + ["-T", "fields", "-e", "frame.number"])[2].splitlines())

    result = {"bench": "dissector_flood", "megabytes": options.megabytes, "records": records,
              "records_shown": shown, "frames": frames, "capture_dropped": dropped,
              "dissector_installed": installed}
    for name, runs in figures.items():
        wall = statistics.median(run[0] for run in runs)
        cpu = statistics.median(run[1] for run in runs)
        result[name] = {"seconds": round(wall, 2), "cpu_seconds": round(cpu, 2),
                        "mb_per_second": round(sent / 1e6 / wall, 1)}
    result["ratio_with_to_without"] = round(result["with"]["seconds"] /
                                            result["without"]["seconds"], 2)
    for name in figures:
        print(f"{name:12} {result[name]['seconds']:8.2f} s  {result[name]['cpu_seconds']:8.2f} s "
              f"CPU  {result[name]['mb_per_second']:7.1f} MB/s")
    for name in ("with", "with_fields"):
        extra = result[name]["cpu_seconds"] - result["without"]["cpu_seconds"]
        result[name]["cpu_us_per_record"] = round(extra / records * 1e6, 2)
        print(f"{name:12} {result[name]['cpu_us_per_record']:8.2f} us CPU a record over tshark alone")
    print(f"{records} records sent, {shown} shown, {frames} frames, {dropped} dropped by the capture")
    print(json.dumps(result))


if __name__ == "__main__":
    main()
