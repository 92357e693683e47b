#!/usr/bin/python3
"""The loopback flood as a user's desktop has it: the real program, started as a user starts it,
against a bare reader, with a screen reader's reads of the received text during the flood.

    bench/a11y/desktop_flood.py [--seconds=S] [--rounds=N] [--kinds=records,no_nul,equal]
                                [--lang=en|zh] [--program=window|listen] [--build=DIR]
                                [--rest=S] [--poll-ms=MS]

Runs inside bench/a11y/session (Xvfb, a session bus, the accessibility bus, Qt's accessibility
on, xcb), and starts one itself when it is not inside one. Exits 77 when something it needs is
missing (the build, pyatspi, the session's pieces), 1 when the program does not behave (no
window, no box, not listening on 127.0.0.1 alone).

--program=window (the default): build/default/src/app/tarnwick as its own process, in its own
XDG_RUNTIME_DIR (its single-instance lock), in English (LANG=en_US.UTF-8) or with --lang=zh in
Chinese (LANG=C.UTF-8). Through the accessibility bus, as assistive technology drives it, the
address fields are set to 127.0.0.1 and the port field to a free port (both read back before
anything else: it must never listen on another address), Start is pressed, and once it listens
its listening sockets are checked to be 127.0.0.1:PORT alone. For each flood a client connects
and the "Client Request Connection" box is answered with its OK button. During each flood of
the window, bench/a11y/text_poller.py, an accessibility client in a process of its own, reads
the received-text box's whole text every --poll-ms (default 20; 0: no poller) as a screen reader
does; its reads are timed.
--program=listen: build/default/src/listen/tarnwick-listen as a script starts it
(--address 127.0.0.1 --port 0 --accept=all, standard output to /dev/null).

Each round runs, for each kind, a turn of the bare reader and then one of the program, each for
--seconds (default 2) once the flood has settled (0.3 s), --rounds times (default 3). The client
(bench/a11y/flood_client.py, a process of its own) sends the kinds of bench/FloodParts.cpp with
large sendalls as fast as loopback allows: records (52-byte alice/hello records), no_nul (a..z,
no zero byte: every read of 100000 bytes is the longest line) and equal (b"A" * 1_000_000 over
and over). The bare reader (bench/a11y/bare_reader.py) does nothing but recv_into of 100000
bytes.

The rate is the bytes the reader took per second: what the client had sent less what was still
in the connection (unsent in the client's socket, or waiting in the reader's), counted by the
client between two sendalls at the start and at the end of the measured seconds. Counting only
what was sent would add whatever the socket buffers gained meanwhile (they grow to megabytes
during a flood); counting inside the reader would need a hook in the program's reads. Both
readers are measured the same way, by the same client.

The program's event loop: build/default/bench/liblateness_probe.so is preloaded (LD_PRELOAD) and
runs a 5 ms timer on its main thread; its lateness is taken at rest (--rest seconds, default 2,
before the first flood) and over each flood of the program.

Prints one JSON line per kind (the median of the rounds' program/bare ratios with their range,
each reader's GB/s, the lateness, the text reads, every turn), then a summary line. Loopback
only.
"""
import datetime
import json
import os
import shutil
import signal
import socket
import statistics
import sys
import tempfile
import time

import child_process
import loopback_table

try:
    import tarnwick_window
    from gi.repository import GLib
except ImportError:  # pyatspi is missing: only the window needs it
    tarnwick_window = None

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
CANNOT_RUN = 77
SETTLE_SECONDS = 0.3
LANGUAGES = {"en": "en_US.UTF-8", "zh": "C.UTF-8"}
KINDS = ("records", "no_nul", "equal")


def option(name, default):
    for argument in sys.argv[1:]:
        if argument.startswith("--" + name + "="):
            return argument.split("=", 1)[1]
    return default


def cannot_run(why):
    print("desktop_flood: " + why, file=sys.stderr)
    sys.exit(CANNOT_RUN)


def progress(text):
    print("desktop_flood: " + text, file=sys.stderr, flush=True)


def inside_session():
    return os.environ.get("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == "1" and \
        os.environ.get("QT_QPA_PLATFORM") == "xcb" and "DISPLAY" in os.environ


class BenchError(Exception):
    pass


def helper_script(name):
    return [sys.executable, os.path.join(HERE, name)]


def free_loopback_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(condition, seconds, what):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            raise BenchError("%s: not within %g s" % (what, seconds))
        time.sleep(0.01)


def check_loopback_only(pid, port):
    """The program's listening sockets must be 127.0.0.1:port and nothing else."""
    found = loopback_table.listening(pid)
    if found != [("127.0.0.1", port)]:
        os.kill(pid, signal.SIGKILL)
        raise BenchError("the program listens on %s, not on 127.0.0.1:%d alone; it was killed"
                         % (found, port))


def accepted(server_port, client_port):
    """Whether the server's end of the connection belongs to a process (left its listener's
    queue)."""
    entry = loopback_table.connection(server_port, client_port)
    return entry is not None and entry["inode"] != 0


def drained(server_port, client_port):
    entry = loopback_table.connection(server_port, client_port)
    return entry is None or entry["read_queue"] == 0


class LatenessFile:
    """The probe's report file: SIGUSR1 to the program closes a segment, which arrives as a line."""

    def __init__(self, path):
        self.path = path
        self.lines = 0

    def segment(self, pid, seconds=10):
        try:
            os.kill(pid, signal.SIGUSR1)
        except ProcessLookupError:
            raise BenchError("the program has ended")
        wait_for(lambda: self._count() > self.lines, seconds, "the lateness probe's report")
        with open(self.path, encoding="ascii") as report:
            lines = report.read().splitlines()
        self.lines = len(lines)
        figures = json.loads(lines[-1])
        return {key: figures[key] for key in ("p50_ms", "p99_ms", "max_ms", "ticks")}

    def _count(self):
        try:
            with open(self.path, encoding="ascii") as report:
                return report.read().count("\n")
        except FileNotFoundError:
            return 0


class FloodClient:
    """bench/a11y/flood_client.py, connected to 127.0.0.1:port."""

    def __init__(self, port, kind):
        self.child = child_process.Child("the client", helper_script("flood_client.py") +
                                         [str(port), kind])
        answer = self.child.line(10).split()
        if answer[:1] != ["connected"]:
            self.child.end()
            raise BenchError("the client could not connect to 127.0.0.1:%d" % port)
        self.local_port = int(answer[1])

    def go(self):
        self.child.send("go")

    def mark(self):
        """(bytes the reader has taken, monotonic seconds)."""
        self.child.send("mark")
        answer = self.child.line(30).split()
        return int(answer[1]), float(answer[2])

    def stop(self):
        try:
            self.child.send("stop")
        except child_process.ChildError:
            pass  # it has ended already
        self.child.end()


class BareReader:
    """bench/a11y/bare_reader.py, for one connection."""

    name = "bare"

    def __init__(self):
        self.child = child_process.Child("the bare reader", helper_script("bare_reader.py"),
                                         commands=False)
        self.port = int(self.child.line(10).split()[1])

    def accept(self, client_port):
        wait_for(lambda: accepted(self.port, client_port), 10, "the bare reader's accept")

    def begin_counting(self):
        pass

    def end_counting(self):
        return {}

    def after_client(self, client_port):
        if not self.child.wait(30):
            raise BenchError("the bare reader did not end with its client")
        self.child.end()


class Program:
    """What both of the user's programs share: the preloaded probe, the run's own directory,
    the checks that it listens on loopback alone and has taken a client."""

    def __init__(self, build, work):
        self.probe = os.path.join(build, "bench", "liblateness_probe.so")
        self.lateness = LatenessFile(os.path.join(work, "lateness.jsonl"))
        self.log_path = os.path.join(work, "program.log")
        self.child = None
        self.port = None
        self.at_rest = None

    def environment(self, extra):
        env = dict(os.environ, LD_PRELOAD=self.probe, LATENESS_PROBE_FILE=self.lateness.path)
        env.update(extra)
        return env

    def measure_rest(self, seconds):
        self.lateness.segment(self.child.pid)  # start-up, not wanted
        time.sleep(seconds)
        self.at_rest = self.lateness.segment(self.child.pid)

    def accept(self, client_port):
        wait_for(lambda: accepted(self.port, client_port), 10,
                 "the program taking the client into its slot")

    def begin_counting(self):
        self.lateness.segment(self.child.pid)  # between floods, not wanted

    def end_counting(self):
        return {"lateness_ms": self.lateness.segment(self.child.pid)}

    def after_client(self, client_port):
        wait_for(lambda: drained(self.port, client_port), 60,
                 "the program reading what its client left")

    def log_tail(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as log:
                return log.read()[-2000:]
        except FileNotFoundError:
            return ""


class WindowProgram(Program):
    """Tarnwick's window, driven through the accessibility bus."""

    name = "window"

    def __init__(self, build, work, lang, poll_ms):
        super().__init__(build, work)
        self.lang = lang
        self.poll_ms = poll_ms
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.executable = os.path.join(build, "src", "app", "tarnwick")
        self.window = None
        self.poller = None

    def start(self, rest_seconds):
        env = self.environment({"XDG_RUNTIME_DIR": self.runtime, "LANG": LANGUAGES[self.lang]})
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES"):
            env.pop(name, None)
        with open(self.log_path, "wb") as log:
            self.child = child_process.Child("the window", [self.executable], env=env,
                                             commands=False, log=log)
        try:
            self.window = tarnwick_window.TarnwickWindow(self.child.pid, self.lang)
            self.port = free_loopback_port()
            self.window.listen_on_loopback(self.port)
            self.window.start()
        except tarnwick_window.WindowError as error:
            raise BenchError(str(error))
        check_loopback_only(self.child.pid, self.port)
        if self.poll_ms > 0:
            self.start_poller()
        self.measure_rest(rest_seconds)

    def start_poller(self):
        self.poller = child_process.Child(
            "the text poller", helper_script("text_poller.py") +
            [str(self.child.pid), self.lang, "--interval-ms=%g" % self.poll_ms])
        answer = self.poller.line(60)
        if answer != "ready":
            raise BenchError("the text poller: " + answer)

    def accept(self, client_port):
        try:
            self.window.answer_request()
        except tarnwick_window.WindowError as error:
            raise BenchError(str(error))
        super().accept(client_port)

    def begin_counting(self):
        super().begin_counting()
        if self.poller:
            self.poller.send("start")

    def end_counting(self):
        figures = super().end_counting()
        if self.poller:
            self.poller.send("stop")
            figures["text_reads"] = json.loads(self.poller.line(60))
        return figures

    def end(self):
        if self.poller:
            self.poller.end()
        if self.child and self.child.running():
            # Cancel ends it as a user would, and lets the probe write its last segment.
            if self.window:
                try:
                    self.window.cancel()
                except (GLib.Error, tarnwick_window.WindowError):
                    pass  # the window does not answer: ended below all the same
            self.child.end(grace=10)


class ListenProgram(Program):
    """tarnwick-listen, as a script starts it."""

    name = "listen"

    def __init__(self, build, work):
        super().__init__(build, work)
        self.executable = os.path.join(build, "src", "listen", "tarnwick-listen")

    def start(self, rest_seconds):
        self.child = child_process.Child(
            "tarnwick-listen", [self.executable, "--address", "127.0.0.1", "--port", "0",
                                "--accept=all"],
            env=self.environment({}), commands=False, read_stderr=True)
        line = self.child.line(30)
        if not line.startswith("listening on 127.0.0.1:"):
            raise BenchError("tarnwick-listen said %r, not that it listens on 127.0.0.1" % line)
        self.child.drop_further_lines()
        self.port = int(line.rsplit(":", 1)[1])
        check_loopback_only(self.child.pid, self.port)
        self.measure_rest(rest_seconds)

    def end(self):
        if self.child:
            self.child.process.terminate()
            self.child.end(grace=10)


def turn(reader, kind, seconds):
    """One flood of `kind` against `reader`: its rate over `seconds` once settled, and what the
    reader measured meanwhile."""
    client = FloodClient(reader.port, kind)
    try:
        reader.accept(client.local_port)
        client.go()
        time.sleep(SETTLE_SECONDS)
        reader.begin_counting()
        first, first_at = client.mark()
        time.sleep(seconds)
        last, last_at = client.mark()
        figures = reader.end_counting()
    finally:
        client.stop()
    reader.after_client(client.local_port)
    rate = (last - first) / (last_at - first_at)
    return dict({"bytes": last - first, "seconds": round(last_at - first_at, 6),
                 "gb_per_second": round(rate / 1e9, 3)}, **figures)


def bare_turn(kind, seconds):
    reader = BareReader()
    try:
        return turn(reader, kind, seconds)
    finally:
        reader.child.end()


def spread(values):
    values = [value for value in values if value is not None]
    if not values:
        return None
    return {"median": round(statistics.median(values), 3), "min": round(min(values), 3),
            "max": round(max(values), 3)}


def rate(figures):
    return figures["bytes"] / figures["seconds"]


def kind_result(kind, turns, program, options):
    """The JSON object of one kind over its rounds."""
    result = {"bench": "desktop_flood", "program": program.name, "kind": kind,
              "seconds": options["seconds"], "rounds": len(turns),
              "ratio": spread([rate(t["program"]) / rate(t["bare"]) for t in turns]),
              "bare_gb_per_second": spread([t["bare"]["gb_per_second"] for t in turns]),
              "program_gb_per_second": spread([t["program"]["gb_per_second"] for t in turns]),
              "lateness_p99_ms": spread([t["program"]["lateness_ms"]["p99_ms"] for t in turns]),
              "lateness_max_ms": spread([t["program"]["lateness_ms"]["max_ms"] for t in turns]),
              "lateness_at_rest_ms": program.at_rest}
    if program.name == "window":
        result["lang"] = options["lang"]
    if "text_reads" in turns[0]["program"]:
        reads = [t["program"]["text_reads"] for t in turns]
        result["text_reads_every_ms"] = options["poll_ms"]
        result["text_reads"] = {
            "reads": spread([r["reads"] for r in reads]),
            "p50_ms": spread([r["p50_ms"] for r in reads]),
            "p99_ms": spread([r["p99_ms"] for r in reads]),
            "max_ms": spread([r["max_ms"] for r in reads]),
            "failures": sum(r["failures"] for r in reads),
            "longest_text": max(r["longest_text"] for r in reads)}
    result["turns"] = turns
    return result


def summary(results, program, options, loads):
    parts = ["desktop_flood %s%s, %d rounds of %g s, load average %.2f -> %.2f:" % (
        program.name, " (%s)" % options["lang"] if program.name == "window" else "",
        options["rounds"], options["seconds"], loads[0], loads[1])]
    for result in results:
        text = "%s %.3f (%.3f-%.3f), bare %.2f, %s %.2f GB/s, p99 %.1f ms" % (
            result["kind"], result["ratio"]["median"], result["ratio"]["min"],
            result["ratio"]["max"], result["bare_gb_per_second"]["median"], program.name,
            result["program_gb_per_second"]["median"], result["lateness_p99_ms"]["median"])
        if "text_reads" in result:
            text += ", %d text reads (p99 %.1f ms)" % (result["text_reads"]["reads"]["median"],
                                                       result["text_reads"]["p99_ms"]["median"])
        parts.append(text + ";")
    parts.append("at rest p99 %.1f ms" % program.at_rest["p99_ms"])
    return " ".join(parts)


def parse_options():
    options = {"seconds": float(option("seconds", "2")), "rounds": int(option("rounds", "3")),
               "kinds": option("kinds", ",".join(KINDS)).split(","),
               "lang": option("lang", "en"), "program": option("program", "window"),
               "build": os.path.abspath(option("build", os.path.join(ROOT, "build", "default"))),
               "rest": float(option("rest", "2")),
               "poll_ms": float(option("poll-ms", "20"))}
    for kind in options["kinds"]:
        if kind not in KINDS:
            sys.exit("desktop_flood: unknown kind %r (%s)" % (kind, ", ".join(KINDS)))
    if options["lang"] not in LANGUAGES:
        sys.exit("desktop_flood: --lang is en or zh")
    if options["program"] not in ("window", "listen"):
        sys.exit("desktop_flood: --program is window or listen")
    return options


def check_needs(options):
    if options["program"] == "window" and tarnwick_window is None:
        cannot_run("pyatspi is missing (scripts/deps installs python3-pyatspi)")
    needed = [os.path.join(options["build"], "bench", "liblateness_probe.so"),
              os.path.join(options["build"], "src", "app", "tarnwick")
              if options["program"] == "window"
              else os.path.join(options["build"], "src", "listen", "tarnwick-listen")]
    for path in needed:
        if not os.access(path, os.R_OK):
            cannot_run("%s is missing (build with scripts/build default)" % path)


def run(options, work):
    if options["program"] == "window":
        program = WindowProgram(options["build"], work, options["lang"], options["poll_ms"])
    else:
        program = ListenProgram(options["build"], work)
    loads = [os.getloadavg()[0]]
    turns = {kind: [] for kind in options["kinds"]}
    try:
        progress("starting the %s" % program.name)
        program.start(options["rest"])
        for round_number in range(options["rounds"]):
            for kind in options["kinds"]:
                bare = bare_turn(kind, options["seconds"])
                mine = turn(program, kind, options["seconds"])
                turns[kind].append({"bare": bare, "program": mine})
                progress("round %d %s: bare %.2f GB/s, %s %.2f GB/s (load %.2f)" % (
                    round_number + 1, kind, bare["gb_per_second"], program.name,
                    mine["gb_per_second"], os.getloadavg()[0]))
    except (BenchError, child_process.ChildError):
        tail = program.log_tail()
        if tail:
            progress("the program's standard error:\n" + tail)
        raise
    finally:
        program.end()
    loads.append(os.getloadavg()[0])
    results = [kind_result(kind, turns[kind], program, options) for kind in options["kinds"]]
    date = datetime.datetime.now().isoformat(timespec="seconds")
    for result in results:
        result["date"] = date
        result["load_average"] = loads
        print(json.dumps(result, ensure_ascii=False))
    print(summary(results, program, options, loads), flush=True)


def main():
    options = parse_options()
    if not inside_session():
        session = os.path.join(HERE, "session")
        os.execv(session, [session, sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    check_needs(options)
    # A signal ends the run through SystemExit, so that everything it started is ended.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda received, _: sys.exit(128 + received))
    work = tempfile.mkdtemp(prefix="desktop-flood-")
    try:
        run(options, work)
    except (BenchError, child_process.ChildError) as error:
        print("desktop_flood: " + str(error), file=sys.stderr)
        return 1
    finally:
        child_process.end_all()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
