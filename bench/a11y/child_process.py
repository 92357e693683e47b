"""A process that bench/a11y/desktop_flood.py starts: its lines read with a time-out, commands
written to it, and its end made sure of (asked, then SIGTERM, then SIGKILL). Every child still
running is ended by end_all()."""
import os
import select
import subprocess
import threading
import time

_running = []


class ChildError(Exception):
    pass


class Child:
    """`args` started with standard input from a pipe (commands) or /dev/null, and the lines of
    standard output, or of standard error with read_stderr, to read."""

    def __init__(self, name, args, env=None, commands=True, read_stderr=False, log=None):
        """`log`, an open file, takes standard error when standard output is read."""
        self.name = name
        self._pending = b""
        if read_stderr:
            stdout, stderr = subprocess.DEVNULL, subprocess.PIPE
        else:
            stdout, stderr = subprocess.PIPE, log
        self.process = subprocess.Popen(
            args, env=env, stdin=subprocess.PIPE if commands else subprocess.DEVNULL,
            stdout=stdout, stderr=stderr)
        self._lines = self.process.stderr if read_stderr else self.process.stdout
        _running.append(self)

    @property
    def pid(self):
        return self.process.pid

    def line(self, timeout):
        """The next line (without its end), within `timeout` seconds."""
        end = time.monotonic() + timeout
        while b"\n" not in self._pending:
            left = end - time.monotonic()
            ready = select.select([self._lines], [], [], max(0.0, left))[0] if left > 0 else []
            if not ready:
                raise ChildError("%s said nothing within %g s" % (self.name, timeout))
            chunk = os.read(self._lines.fileno(), 65536)
            if not chunk:
                raise ChildError("%s ended (status %s)" % (self.name, self.process.poll()))
            self._pending += chunk
        line, self._pending = self._pending.split(b"\n", 1)
        return line.decode("utf-8", "replace")

    def drop_further_lines(self):
        """Reads and drops what else it says, on a thread, so that a full pipe never holds it
        up."""
        stream = self._lines

        def drop():
            try:
                while stream.read(65536):
                    pass
            except (OSError, ValueError):
                pass
        threading.Thread(target=drop, daemon=True).start()

    def send(self, command):
        try:
            self.process.stdin.write(command.encode() + b"\n")
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError):
            raise ChildError("%s ended (status %s)" % (self.name, self.process.poll()))

    def running(self):
        return self.process.poll() is None

    def wait(self, timeout):
        """True when the process ended within `timeout` seconds."""
        try:
            self.process.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def end(self, grace=10):
        """Closes its input (which ends the helpers), waits `grace` seconds, then SIGTERM, then
        SIGKILL; returns its exit status."""
        if self.process.stdin:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        if not self.wait(grace):
            self.process.terminate()
            if not self.wait(5):
                self.process.kill()
                self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
        if self in _running:
            _running.remove(self)
        return self.process.returncode


def end_all():
    for child in reversed(list(_running)):
        child.end(grace=2)
