"""Tarnwick's main window driven through the accessibility bus, as assistive technology drives it
(a voice-control program, or a screen reader's user): the address and port set through the
editable-text interface, the buttons pressed through their actions, the box that announces a
client found and answered. Used by bench/a11y/desktop_flood.py."""
import time

import pyatspi
from gi.repository import GLib

# The accessible names the window has in each language (src/ui/Strings.cpp,
# src/ui/languages/en.cpp, src/platform/base/PlatformText.cpp).
NAMES = {
    "en": {"window": "Tarnwick", "address": "Server address", "port": "Port",
           "start": "Start Server", "stop": "Stop Server", "cancel": "Cancel",
           "received": "Received", "ok": "OK"},
    "zh": {"window": "Tarnwick", "address": "服务器地址", "port": "端口",
           "start": "启动服务器", "stop": "停止服务器", "cancel": "取消",
           "received": "接收内容", "ok": "确定"},
}
REQUEST_TEXT = "Client Request Connection"


class WindowError(Exception):
    pass


def pump(seconds):
    """Lets the bus's signals in, so that what the accessibility library keeps of the tree is
    brought up to date."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while True:
        while context.iteration(False):
            pass
        if time.monotonic() >= end:
            return
        time.sleep(0.02)


def until(find, seconds):
    """The first true answer of find() within `seconds`, or None. A find that raises (an object
    that went away under it) counts as no answer yet."""
    end = time.monotonic() + seconds
    while True:
        try:
            found = find()
        except GLib.Error:
            found = None
        if found or time.monotonic() >= end:
            return found
        pump(0.05)


def descendants(root):
    """root and everything under it, in the tree's order."""
    found, stack = [], [root]
    while stack:
        node = stack.pop()
        found.append(node)
        stack.extend(reversed([child for child in node if child is not None]))
    return found


def application_of(pid):
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def named(root, role, name):
    for node in descendants(root):
        if node.getRole() == role and node.name == name:
            return node
    return None


def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def text_of(node):
    return node.queryText().getText(0, -1)


class TarnwickWindow:
    """The main window of the program running as process `pid`, in language `lang`."""

    def __init__(self, pid, lang, seconds=30):
        self.names = NAMES[lang]
        self.application = until(lambda: application_of(pid), seconds)
        if self.application is None:
            raise WindowError("the program (pid %d) did not appear on the accessibility bus "
                              "within %d s" % (pid, seconds))
        self.window = until(lambda: named(self.application, pyatspi.ROLE_DIALOG,
                                          self.names["window"]), seconds)
        if self.window is None:
            raise WindowError("no window named %r in the program's accessibility tree; it has: %s"
                              % (self.names["window"], self.outline(self.application)))

    def outline(self, root):
        return ", ".join("%s %r" % (node.getRoleName(), node.name) for node in descendants(root))

    def control(self, role, key):
        node = named(self.window, role, self.names[key])
        if node is None:
            raise WindowError("no control named %r in the window; it has: %s"
                              % (self.names[key], self.outline(self.window)))
        return node

    def received_box(self):
        return self.control(pyatspi.ROLE_TEXT, "received")

    def listen_on_loopback(self, port):
        """Types 127.0.0.1 and `port` into the fields and checks that they hold just that before
        anything else happens: the window must never listen on another address."""
        group = self.control(pyatspi.ROLE_PANEL, "address")
        fields = [node for node in group
                  if node is not None and node.getRole() == pyatspi.ROLE_TEXT]
        if len(fields) != 4:
            raise WindowError("the address control has %d fields, not 4" % len(fields))
        port_field = self.control(pyatspi.ROLE_TEXT, "port")
        wanted = ["127", "0", "0", "1", str(port)]
        for node, text in zip(fields + [port_field], wanted):
            node.queryEditableText().setTextContents(text)
        pump(0.2)
        held = [text_of(node) for node in fields + [port_field]]
        if held != wanted:
            raise WindowError("the address and port fields hold %s, not %s" % (held, wanted))

    def start(self):
        press(self.control(pyatspi.ROLE_PUSH_BUTTON, "start"))
        stop = self.control(pyatspi.ROLE_PUSH_BUTTON, "stop")
        if not until(lambda: stop.getState().contains(pyatspi.STATE_SENSITIVE), 10):
            raise WindowError("Stop did not become available after Start")

    def answer_request(self, seconds=20):
        """Waits for the box that announces a client and presses its button."""
        def request_box():
            for node in self.application:
                if node is not None and node.getRole() == pyatspi.ROLE_ALERT and any(
                        child.name == REQUEST_TEXT for child in descendants(node)):
                    return node
            return None
        box = until(request_box, seconds)
        if box is None:
            raise WindowError("no %r box within %d s; the program has: %s"
                              % (REQUEST_TEXT, seconds, self.outline(self.application)))
        button = named(box, pyatspi.ROLE_PUSH_BUTTON, self.names["ok"])
        if button is None:
            raise WindowError("the %r box has no button %r: %s"
                              % (REQUEST_TEXT, self.names["ok"], self.outline(box)))
        press(button)

    def cancel(self):
        press(self.control(pyatspi.ROLE_PUSH_BUTTON, "cancel"))
