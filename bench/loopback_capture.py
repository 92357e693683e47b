"""dumpcap on the loopback interface, for the benchmarks that read captures with tshark."""

import re
import signal
import subprocess
import sys
import time


class LoopbackCapture:
    """Captures lo's TCP segments to or from `port` into `path` from the moment it is made until
    stop(); `megabytes` of kernel buffer, so that a flood loses nothing. Needs root, or
    dumpcap's capture capabilities."""

    def __init__(self, port, path, megabytes):
        self.dumpcap = subprocess.Popen(["dumpcap", "-i", "lo", "-B", str(megabytes), "-f",
                                         f"tcp port {port}", "-w", path],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                        text=True)
        # dumpcap says which interface it captures on once it does.
        while "Capturing on" not in self.dumpcap.stderr.readline():
            if self.dumpcap.poll() is not None:
                sys.exit("dumpcap could not capture on lo")
        time.sleep(2)  # it says so a moment before its filter takes the first packet

    def stop(self):
        """Ends the capture once the last segments are in; how many packets dumpcap dropped."""
        time.sleep(1)
        self.dumpcap.send_signal(signal.SIGINT)
        report = self.dumpcap.communicate()[1]
        dropped = re.search(r"received/dropped on interface .*: (\d+)/(\d+)", report)
        return dropped.group(2) if dropped else "?"
