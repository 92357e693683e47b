#!/usr/bin/python3
"""bench_flood with assistive technology attached, beside the same bench without it.

    bench/a11y/flood.py [--seconds=S] [--setups=offscreen,bus,listener,orca] [--build=DIR]

Each setup runs build/default/bench/bench_flood (short floods only) and prints its JSON line:
- offscreen: the bench as it runs by default, no display, no bus;
- bus: on the display of a session with the accessibility bus (bench/a11y/session), the program
  exposing its accessibility tree, the received-text box focused, the client in a process of its
  own, and no assistive technology listening;
- listener: the same with bench/a11y/listener.py attached (a screen-reader-like AT-SPI client);
- orca: the same with Orca running (speech to speech-dispatcher's dummy module), records only,
  4 s; right after the flood Shift is pressed, and the time until Orca echoes it ("left shift" in
  its log) is printed as key_echo_seconds; what Orca said from Start (the window's "listening"
  announcement) to the echo is spoken_during_flood: each utterance with its time from the flood's
  start and how long eSpeak NG (Orca's voice) takes to say it in Mandarin, the number of
  announcements, the longest, and those cut off: Orca stops speaking for every notification, so an
  announcement is cut off when the next one comes before it has been said.
Loopback only. A summary line per setup follows: ratios to the bare reader and lateness p99.
"""
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SPEECH = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*?)' ?\{")


def option(name, default):
    for argument in sys.argv[1:]:
        if argument.startswith("--" + name + "="):
            return argument.split("=", 1)[1]
    return default


def bench(build):
    return os.path.join(build, "bench", "bench_flood")


def last_json(text):
    lines = [line for line in text.splitlines() if line.startswith("{")]
    return json.loads(lines[-1]) if lines else None


def speaking_seconds(text):
    """How long eSpeak NG takes to say `text` with its Mandarin voice at its default rate."""
    with tempfile.NamedTemporaryFile(suffix=".wav") as sound:
        subprocess.run(["espeak-ng", "-v", "cmn", "-w", sound.name, text], check=True)
        with wave.open(sound.name) as read:
            return round(read.getnframes() / read.getframerate(), 2)


def spoken_since(log, launched, start, end):
    """What Orca said from `launched` to `end` (seconds since the epoch): every utterance with its
    time from `start` and the seconds it takes to say, the announcements (Orca says
    "notification" before them), the longest of those in characters, and those cut off by the
    next announcement."""
    spoken = []
    with open(log, encoding="utf-8", errors="replace") as lines:
        for text in lines:
            match = SPEECH.match(text)
            if not match:
                continue
            at = datetime.datetime.combine(
                datetime.date.today(), datetime.time.fromisoformat(match.group(1))).timestamp()
            if launched <= at <= end:
                text = match.group(2)
                spoken.append({"at": round(at - (start or launched), 3), "text": text,
                               "takes": speaking_seconds(text)})
    announced = [item for item in spoken if item["text"].startswith("notification ")]
    cut_off = [item["text"] for item, following in zip(announced, announced[1:])
               if following["at"] < item["at"] + item["takes"]]
    return {"utterances": spoken, "announcements": len(announced),
            "longest_announcement": max((len(item["text"]) - len("notification ")
                                         for item in announced), default=0),
            "cut_off": cut_off}


def inside_session(build, seconds, setup):
    """Runs in the session: the listener or Orca as asked, then the bench."""
    args = [bench(build), "--on-display", "--client-process", "--focus-box",
            "--seconds=" + seconds, "--long-bytes=0"]
    helper = None
    work = tempfile.mkdtemp()
    log = os.path.join(work, "orca.log")
    if setup == "listener":
        ready = os.path.join(work, "ready")
        helper = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "listener.py"),
                                   "--ready-file=" + ready], stdout=subprocess.PIPE, text=True, errors="replace")
        while not os.path.exists(ready):
            time.sleep(0.05)
    if setup == "orca":
        args += ["--kinds=records"]
        helper = subprocess.Popen(["orca", "-u", os.path.join(work, "prefs"), "--debug-file", log],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(5)
    launched = time.time()
    process = subprocess.Popen(args, stdout=subprocess.PIPE, text=True, errors="replace")
    output = []
    pressed = None
    started = None
    for line in process.stdout:
        output.append(line)
        if setup == "orca" and "bench_flood: records flood started" in line:
            started = time.time()
        if setup == "orca" and "bench_flood: records flood ended" in line:
            pressed = time.time()
            subprocess.run(["xdotool", "key", "shift"])
    process.wait()
    result = last_json("".join(output)) or {}
    if setup == "orca" and pressed:
        # The echo may come long after the bench has ended: wait for it up to 5 minutes.
        echoed = None
        deadline = time.time() + 300
        while echoed is None and time.time() < deadline:
            time.sleep(0.5)
            with open(log, encoding="utf-8", errors="replace") as lines:
                for text in lines:
                    match = SPEECH.match(text)
                    if not match or "shift" not in match.group(2):
                        continue
                    at = datetime.datetime.combine(
                        datetime.date.today(),
                        datetime.time.fromisoformat(match.group(1))).timestamp()
                    if at >= pressed:
                        echoed = at
                        break
        result["key_echo_seconds"] = round(echoed - pressed, 3) if echoed else None
        result["spoken_during_flood"] = spoken_since(log, launched, started,
                                                    echoed or time.time())
    if helper:
        helper.terminate()
        if setup == "listener":
            result["listener"] = json.loads(helper.stdout.read() or "{}")
            result["listener"].pop("last_inserted", None)
        helper.wait()
    print(json.dumps(result, ensure_ascii=False))


def summary(setup, result):
    parts = [setup + ":"]
    for kind in ("records", "no_nul", "equal"):
        if kind in result:
            window = result[kind]["window"]
            parts.append("%s %.3f (p99 %.1f ms)" % (kind, result[kind]["window_to_bare_bytes"],
                                                   window["lateness_ms"]["p99"]))
    if "key_echo_seconds" in result:
        parts.append("key echo %s s" % result["key_echo_seconds"])
    if "spoken_during_flood" in result:
        spoken = result["spoken_during_flood"]
        parts.append("announcements %d (longest %d characters, %d cut off)" %
                     (spoken["announcements"], spoken["longest_announcement"],
                      len(spoken["cut_off"])))
    if "listener" in result:
        parts.append("listener events %s" % sum(result["listener"].get("events", {}).values()))
    return " ".join(parts)


def main():
    build = option("build", os.path.join(ROOT, "build", "default"))
    seconds = option("seconds", "5")
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        inside_session(build, seconds, sys.argv[2])
        return
    results = []
    for setup in option("setups", "offscreen,bus,listener,orca").split(","):
        if setup == "offscreen":
            run = subprocess.run([bench(build), "--seconds=" + seconds, "--long-bytes=0"],
                                 capture_output=True, text=True, errors="replace")
        else:
            run = subprocess.run([os.path.join(HERE, "session"), "/usr/bin/python3",
                                  os.path.abspath(__file__), "--inside", setup,
                                  "--build=" + build, "--seconds=" + seconds],
                                 capture_output=True, text=True, errors="replace")
        result = last_json(run.stdout)
        if result is None:
            print(setup + ": no result (exit %d)\n%s" % (run.returncode, run.stderr[-2000:]))
            continue
        print(json.dumps(result, ensure_ascii=False))
        results.append((setup, result))
    for setup, result in results:
        print(summary(setup, result))


if __name__ == "__main__":
    main()
