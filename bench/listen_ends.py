#!/usr/bin/env python3
"""How quickly tarnwick-listen gets through two things a CI job does to it, on 127.0.0.1:

- `reconnecting`: a client that connects anew for each of 20 records, connecting again the
  moment it has closed, as fast as it can. The figure is the time from its first connect to the
  20th record's line on tarnwick-listen's standard output. A Python listener (accept queue of
  128, every connection read to its end) takes the same client in the same run, for comparison.
- `head`: `tarnwick-listen ... | head -n 1` while a client sends one record and then keeps its
  connection open, sending nothing. The figure is the time from `head`'s exit to
  tarnwick-listen's; a run that has not ended after --give-up seconds is killed and counted as
  not ended.

Usage: bench/listen_ends.py [--program PATH] [--runs N] [--give-up SECONDS]
Prints a line per run, then one JSON object with the medians and maxima.
"""

import argparse
import json
import os
import select
import socket
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RECORDS = 20


def record(index):
    """The first text in its 40-byte field, then the second text and its NUL code unit."""
    field = f"client{index}".encode("utf-16-le").ljust(40, b"\0")
    return field + f"record{index}".encode("utf-16-le") + b"\0\0"


def reconnecting_client(port, started):
    started.append(time.monotonic())
    for index in range(RECORDS):
        with socket.create_connection(("127.0.0.1", port)) as connection:
            connection.sendall(record(index))


def listening_port(stream):
    """The port of the first `listening` JSON line, or of a plain "listening on" line."""
    for line in stream:
        text = line.decode("utf-8", "replace")
        if text.startswith("{"):
            event = json.loads(text)
            if event.get("event") == "listening":
                return event["port"]
        elif "listening on" in text:
            return int(text.rsplit(":", 1)[1].split()[0])
    raise RuntimeError("tarnwick-listen ended before it listened")


def reconnecting_program(program):
    """Seconds from the client's first connect to the 20th record's line."""
    listener = subprocess.Popen(
        [program, "--port", "0", "--accept=all", "--json", "--framing=layout"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        port = listening_port(listener.stdout)
        started = []
        client = threading.Thread(target=reconnecting_client, args=(port, started))
        client.start()
        seen = 0
        deadline = time.monotonic() + 30
        for line in listener.stdout:
            if json.loads(line).get("event") == "record":
                seen += 1
                if seen == RECORDS:
                    break
            if time.monotonic() > deadline:
                break
        ended = time.monotonic()
        client.join()
        if seen != RECORDS:
            raise RuntimeError(f"only {seen} of {RECORDS} records came")
        return ended - started[0]
    finally:
        listener.kill()
        listener.wait()


def reconnecting_reference():
    """The same client against a listener with an accept queue of 128 that reads every
    connection to its end."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(128)
    port = server.getsockname()[1]
    started = []
    client = threading.Thread(target=reconnecting_client, args=(port, started))
    client.start()
    done = 0
    while done < RECORDS:
        connection, _ = server.accept()
        with connection:
            while connection.recv(65536):
                pass
        done += 1
    ended = time.monotonic()
    client.join()
    server.close()
    return ended - started[0]


def head_run(program, json_form, give_up):
    """Seconds from head's exit to tarnwick-listen's, or None when it did not end."""
    command = [program, "--port", "0", "--accept=all"] + (["--json"] if json_form else [])
    listener = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL)
    head = subprocess.Popen(["head", "-n", "1"], stdin=listener.stdout,
                            stdout=subprocess.PIPE)
    listener.stdout.close()
    port = None
    # Plain output names the port on standard error; JSON output is read by head, so the port
    # is taken from standard error's listening line in both forms.
    for line in listener.stderr:
        text = line.decode("utf-8", "replace")
        if "listening" in text:
            port = int(text.rsplit(":", 1)[1].split()[0].strip('",}'))
            break
    if port is None:
        raise RuntimeError("tarnwick-listen did not say where it listens")
    drain = threading.Thread(target=listener.stderr.read, daemon=True)
    drain.start()
    # JSON's first line is `listening`, so head may be gone, and the program with it, before the
    # client connects; plain output's first line is the record.
    try:
        client = socket.create_connection(("127.0.0.1", port))
        client.sendall(record(0))
    except OSError:
        client = None
    try:
        head.stdout.read()
        head.wait()
        head_ended = time.monotonic()
        try:
            listener.wait(timeout=give_up)
            return time.monotonic() - head_ended
        except subprocess.TimeoutExpired:
            return None
    finally:
        if client:
            client.close()
        listener.kill()
        listener.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program",
                        default=os.path.join(ROOT, "build/default/src/listen/tarnwick-listen"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--give-up", type=float, default=5.0)
    args = parser.parse_args()

    program_times, reference_times = [], []
    for run in range(args.runs):
        program_times.append(reconnecting_program(args.program))
        reference_times.append(reconnecting_reference())
        print(f"reconnecting run {run + 1}: tarnwick-listen {program_times[-1]:.3f} s, "
              f"reference {reference_times[-1]:.3f} s", flush=True)

    head_times = {"plain": [], "json": []}
    for run in range(args.runs):
        for form in head_times:
            took = head_run(args.program, form == "json", args.give_up)
            head_times[form].append(took)
            shown = "not ended" if took is None else f"{took:.3f} s"
            print(f"head run {run + 1}, {form}: {shown}", flush=True)

    def figures(times):
        ended = [t for t in times if t is not None]
        return {"median_s": round(statistics.median(ended), 4) if ended else None,
                "max_s": round(max(ended), 4) if ended else None,
                "not_ended": len(times) - len(ended)}

    print(json.dumps({
        "reconnecting_20": {"program": figures(program_times),
                            "reference": figures(reference_times)},
        "head_n_1": {form: figures(times) for form, times in head_times.items()},
        "give_up_s": args.give_up,
        "runs": args.runs,
    }))


if __name__ == "__main__":
    sys.exit(main())
