#!/usr/bin/python3
"""Drives Tarnwick through the accessibility bus only, as a screen reader's user would, and prints
one JSON object with what it found. Run inside bench/a11y/session by AccessibilityBus_test.

    a11y_probe.py PROGRAM

Finds the program's main window, reads every control, opens the system menu with Shift+F10 and
reads it while it is open, opens the About box from it and reads its texts, types 127.0.0.1 and a free port through
the editable text interface, presses Start through its action, connects from 127.0.0.1, reads the
message box that announces the client and presses its button, sends one record and waits for the
received-text box to report it. Loopback only.
"""
import json
import os
import socket
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "a11y"))
from records import record  # noqa: E402

result = {"controls": [], "inserted": [], "notifications": []}


def pump(seconds):
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while time.time() < end:
        context.iteration(False)
        time.sleep(0.01)


def until(predicate, seconds=20):
    end = time.time() + seconds
    while time.time() < end:
        value = predicate()
        if value:
            return value
        pump(0.05)
    return None


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for application in desktop:
        if application is not None and application.name == name:
            return application
    return None


def descendants(root):
    found = []
    stack = [root]
    while stack:
        node = stack.pop()
        found.append(node)
        stack.extend(child for child in node if child is not None)
    return found


def by_name(root, name):
    for node in descendants(root):
        if node.name == name:
            return node
    return None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def on_event(event):
    try:
        name, role = event.source.name, event.source.getRoleName()
    except Exception:
        return
    if event.type.startswith("object:text-changed:insert") and name == "接收内容":
        result["inserted"].append(event.any_data)
    if event.type.startswith("object:state-changed:showing") and role == "notification" \
            and event.detail1:
        result["notifications"].append(name)


def main():
    program = sys.argv[1]
    pyatspi.Registry.registerEventListener(on_event, "object:text-changed",
                                           "object:state-changed:showing")
    tarnwick = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        application = until(lambda: find_application(tarnwick_name(program)))
        if application is None:
            result["error"] = "the program did not appear on the accessibility bus"
            return
        window = until(lambda: next((w for w in application if w is not None
                                     and w.name == "Tarnwick"), None))
        result["window"] = [window.getRoleName(), window.name] if window else None
        if window is None:
            return
        for node in descendants(window)[1:]:
            if node.name:
                result["controls"].append([node.getRoleName(), node.name])
        system_menu_and_about(application, window)

        for field, value in zip(["第 1 段", "第 2 段", "第 3 段", "第 4 段"], ["127", "0", "0", "1"]):
            by_name(window, field).queryEditableText().setTextContents(value)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        by_name(window, "端口").queryEditableText().setTextContents(str(port))
        result["port"] = port
        press(by_name(window, "启动服务器"))
        until(lambda: by_name(window, "停止服务器").getState().contains(pyatspi.STATE_ENABLED))
        client = socket.create_connection(("127.0.0.1", port))
        alert = until(lambda: next((w for w in application if w is not None
                                    and w.getRoleName() == "alert"), None))
        if alert is not None:
            texts = [node.name for node in descendants(alert) if node.getRoleName() == "label"]
            result["alert"] = [alert.getRoleName(), alert.name, texts]
            press(next(node for node in descendants(alert) if node.getRoleName() == "push button"))
        until(lambda: not any(w is not None and w.getRoleName() == "alert" for w in application))
        client.sendall(record("alice", "hello"))
        # The record is said once "listening" has been: some seconds after Start.
        until(lambda: result["inserted"] and "alice:hello" in result["notifications"], 20)
        box = by_name(window, "接收内容").queryText()
        result["box_text"] = box.getText(0, -1)
        client.close()
    finally:
        tarnwick.terminate()
        tarnwick.wait()
        print(json.dumps(result, ensure_ascii=False))


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "100", *names], check=True)
    pump(0.3)


def system_menu_and_about(application, window):
    """Shift+F10 on the focused button: the menu in the window's tree, on its first item; then
    its About item: the box and the texts in it."""
    subprocess.run(["xdotool", "search", "--sync", "--name", "^Tarnwick$", "windowfocus", "--sync"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pump(0.5)
    key("shift+F10")
    menu = until(lambda: next((node for node in window if node is not None
                               and node.getRoleName() == "popup menu"), None), 10)
    if menu is not None:
        items = [node for node in menu if node is not None and node.getRoleName() == "menu item"]
        result["menu"] = [[item.name, item.getState().contains(pyatspi.STATE_FOCUSED),
                           item.queryAction().getKeyBinding(0) if item.queryAction().nActions
                           else ""] for item in items]
    key("Escape")
    until(lambda: not any(node is not None and node.getRoleName() == "popup menu"
                          for node in window), 10)
    key("shift+F10")
    key("a")
    about = until(lambda: next((w for w in application if w is not None
                                and w.name == "关于 Tarnwick"), None), 10)
    if about is not None:
        result["about"] = [about.getRoleName(),
                           [node.name for node in descendants(about)
                            if node.getRoleName() == "label"]]
        key("Escape")
        until(lambda: not any(w is not None and w.name == "关于 Tarnwick" for w in application), 10)


def tarnwick_name(program):
    return program.rsplit("/", 1)[-1]


if __name__ == "__main__":
    main()
