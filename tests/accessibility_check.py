#!/usr/bin/python3
"""The main window as a screen reader and a keyboard user meet it.

accessibility_check.py PROGRAM BOARD_SERVER HOST

Run by CTest inside its own D-Bus session (dbus-run-session) under the virtual X server, with an
accessibility bus of its own whatever an earlier program left announced on the display. Starts a
copy of the program with a test board server behind http_proxy, reads the window through AT-SPI
(the accessibility interface screen readers use) and drives it with real key presses: names and
labels of the inputs, Tab order (as focus events tell it), a thread crawl started with Enter, the
status bar (named from the start, and heard at most once a second while a transfer reports
progress many times a second), and the end of the run announced.
"""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile
import time

from gi.repository import Gio, GLib

PROGRAM, BOARD_SERVER, HOST = sys.argv[1:4]
FAILURES = []


def use_own_accessibility_bus():
    """Starts the accessibility bus of this D-Bus session and makes it the one everybody here uses.

    Without this, the accessibility library first reads the bus that the display's root window
    announces (AT_SPI_BUS). An earlier program on the same display may have left that pointing at
    a bus whose socket is gone with its temporary home, and then nothing here ever reaches a bus.
    AT_SPI_BUS_ADDRESS comes before the root window, for this script and for the program it starts.
    """
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, 30000, None)
    os.environ["AT_SPI_BUS_ADDRESS"] = reply.unpack()[0]


def announce_a_bus_that_is_gone(folder):
    """Leaves on the root window what a program whose home was deleted leaves: a bus with no socket.

    The check must pass whatever ran before it; this makes the worst case the one it always meets.
    Our own bus replaces the announcement when it starts and removes it when the session ends. The
    connection that set it stays open: the X server forgets its root window's properties when its
    last client goes.
    """
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong,
                                    ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_char_p,
                                    ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    gone = os.path.join(folder, "gone", ".cache", "at-spi", "bus_0")
    value = f"unix:path={gone}".encode()
    xa_string, prop_mode_replace = 31, 0
    x11.XChangeProperty(display, x11.XDefaultRootWindow(display),
                        x11.XInternAtom(display, b"AT_SPI_BUS", 0), xa_string, 8,
                        prop_mode_replace, value, len(value))
    x11.XSync(display, 0)
    return display


# Before the accessibility library is loaded: it settles on a bus at its first use.
STALE = tempfile.mkdtemp()
DISPLAY_HOLDING_THE_STALE_BUS = announce_a_bus_that_is_gone(STALE)
shutil.rmtree(STALE)
use_own_accessibility_bus()
import pyatspi  # noqa: E402


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAILED:", message)


def pump(seconds):
    """Lets the accessibility events that have arrived reach their listeners, for a while."""
    end = time.time() + seconds
    context = GLib.MainContext.default()
    while True:
        while context.pending():
            context.iteration(False)
        if time.time() >= end:
            return
        time.sleep(0.02)


def wait_for(condition, seconds, what):
    end = time.time() + seconds
    while time.time() < end:
        result = condition()
        if result:
            return result
        pump(0.2)
    sys.exit(f"timed out after {seconds}s waiting for {what}")


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            stack.extend(node[i] for i in range(node.childCount))
        except Exception:
            pass


def find_app():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "brindle-crawler":
            return app
    return None


def named(app, name):
    return [n for n in nodes(app) if n.name == name]


def related(node, relation_type):
    return [r.getTarget(i) for r in node.getRelationSet() if r.getRelationType() == relation_type
            for i in range(r.getNTargets())]


class FocusTracker:
    """The control that has the keyboard focus, as a screen reader learns it: from focus events.

    A GTK combo box keeps its focus in a toggle button of its own, which is no child of the combo
    box in the accessible tree; screen readers present the combo box when that button gets the
    focus, and so does this.
    """

    def __init__(self):
        self.node = None
        pyatspi.Registry.registerEventListener(self.changed, "object:state-changed:focused")

    def changed(self, event):
        if event.detail1:
            self.node = event.source

    def control(self):
        node = self.node
        if node is not None and node.getRole() == pyatspi.ROLE_TOGGLE_BUTTON:
            ancestor = node.parent
            while ancestor is not None and ancestor.getRole() == pyatspi.ROLE_FILLER:
                ancestor = ancestor.parent
            if ancestor is not None and ancestor.getRole() == pyatspi.ROLE_COMBO_BOX:
                return ancestor
        return node


def log_text(app):
    # The log is a table of one column, a line a row, each cell's text its line. New lines replace
    # the table's cells while they are read: a read cut short by that is taken again.
    for attempt in range(10):
        try:
            log = named(app, "Log")[0].queryTable()
            lines = []
            for row in range(log.nRows):
                text = log.getAccessibleAt(row, 0).queryText()
                lines.append(text.getText(0, text.characterCount))
            return "\n".join(lines)
        except GLib.GError:
            pump(0.1)
    return ""


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "60", *names], check=True)
    pump(0.4)


def status_bar(app):
    bars = [n for n in nodes(app) if n.getRole() == pyatspi.ROLE_STATUS_BAR]
    return bars[0] if bars else None


def main():
    work = tempfile.mkdtemp()
    server = None
    program = None
    try:
        # A thread of board /nat/ with one image, served through http_proxy.
        site = os.path.join(work, "site")
        os.makedirs(os.path.join(site, f"i.{HOST}/chan/nat/src"))
        os.makedirs(os.path.join(site, f"{HOST}/chan/nat/res"))
        # An image that takes a couple of seconds to arrive, in many small reports of progress.
        image = f"i.{HOST}/chan/nat/src/1.jpg"
        with open(os.path.join(site, image), "wb") as f:
            f.write(b"\xff\xd8\xff" + b"x" * 200000)
        with open(os.path.join(site, "_routes.json"), "w") as f:
            f.write(f'{{"{image}": {{"chunk": 2048, "delay": 0.02}}}}')
        with open(os.path.join(site, f"{HOST}/chan/nat/res/5.html"), "w") as f:
            f.write(f"<a href='http://i.{HOST}/chan/nat/src/1.jpg'>x</a>")
        server = subprocess.Popen([sys.executable, BOARD_SERVER, site], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        port = server.stdout.readline().strip()
        images = os.path.join(work, "images")
        os.makedirs(images)
        install = os.path.join(work, "install")
        os.makedirs(install)
        shutil.copy(PROGRAM, install)
        with open(os.path.join(install, "Config.ini"), "w") as f:
            f.write(f"DirPath = {images}\r\n")
        # The accessibility bus and its registry are started (by D-Bus activation) before the
        # program: a program that starts while they are still coming up is never registered.
        wait_for(lambda: pyatspi.Registry.getDesktop(0) is not None, 30, "the accessibility bus")
        env = dict(os.environ, http_proxy=f"http://127.0.0.1:{port}",
                   XDG_DATA_HOME=os.path.join(work, "data"))
        env.pop("NO_AT_BRIDGE", None)
        program = subprocess.Popen([os.path.join(install, "brindle-crawler")], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        app = wait_for(find_app, 30, "the program on the accessibility bus")
        wait_for(lambda: named(app, "Destination folder"), 20, "the controls")

        # The status bar reads as one from the start, with what Run! would do.
        bar = status_bar(app)
        check(bar is not None and bar.name ==
              "Run! only cleans the folder: the oldest copy stays, the rest go to the trash",
              f"the status bar at the start reads {bar and bar.name!r}")

        # Every input has its name, and each label labels its own control only.
        for name, label in [("Destination folder", "Destination folder:"), ("Board", "Board name:"),
                            ("Thread id", "Thread id:"), ("Keep", "Keep:"),
                            ("Choose folder", None), ("Filters", None), ("Log", None)]:
            controls = named(app, name)
            check(len(controls) == 1, f"one control named {name!r}, found {len(controls)}")
            if not controls or not label:
                continue
            labelled_by = [n.name for n in related(controls[0], pyatspi.RELATION_LABELLED_BY)]
            check(labelled_by == [label], f"{name!r} is labelled by {labelled_by}, not {label!r}")
        for label in ("Destination folder:", "Board name:", "Thread id:", "Keep:"):
            for node in named(app, label):
                targets = [n.name for n in related(node, pyatspi.RELATION_LABEL_FOR)]
                check(len(targets) == 1 and targets[0] == label.rstrip(":").replace(" name", ""),
                      f"{label!r} labels {targets}")

        # Tab moves through the controls in the order they stand on screen.
        focus = FocusTracker()
        window = subprocess.run(["xdotool", "search", "--name", "^Brindle Image Crawler$"],
                                capture_output=True, text=True).stdout.split()[0]
        subprocess.run(["xdotool", "mousemove", "--window", window, "80", "41", "click", "1"],
                       check=True)
        time.sleep(0.5)
        pump(0.2)
        order = [getattr(focus.control(), "name", None)]
        expected = ["Destination folder", "Choose folder", "Include subfolders", "Watch thread",
                    "A folder for each thread", "Keep", "Filters", "Board", "Thread id", "Run!"]
        for _ in range(len(expected) - 1):
            key("Tab")
            order.append(getattr(focus.control(), "name", None))
        check(order == expected, f"Tab order {order}, expected {expected}")

        # The keyboard alone starts a thread crawl: the first board, a thread id, Enter. What a
        # screen reader hears meanwhile is counted.
        names, announced = [], []
        def heard(event):
            if event.type.startswith("object:announcement"):
                announced.append(str(event.any_data))
            elif event.source.getRole() == pyatspi.ROLE_STATUS_BAR:
                names.append(event.source.name)
        pyatspi.Registry.registerEventListener(
            heard, "object:property-change:accessible-name", "object:announcement")
        key("shift+Tab", "shift+Tab", "Home")
        key("Tab")
        subprocess.run(["xdotool", "type", "--delay", "60", "5"], check=True)
        pump(0.3)
        names.clear()
        started = time.time()
        key("Return")
        def downloaded():
            return os.path.exists(os.path.join(images, "1.jpg"))
        wait_for(lambda: downloaded() and "Done!" in log_text(app), 30,
                 "the end of the run; the log ends " + repr(log_text(app)[-300:]))
        seconds = time.time() - started
        pump(1.5)  # the last change, told when its second is up, and the announcement
        print(f"the status bar changed its name {len(names)} times in {seconds:.1f}s: {names}")
        check(1 <= len(names) <= seconds + 2,
              f"the status bar was heard {len(names)} times during a {seconds:.1f}s run")
        check(any("1 image downloaded" in name for name in names),
              f"the count was never heard in the singular: {names}")
        check(len(announced) == 1 and announced[0].startswith("Done! 1 image downloaded"),
              f"the end of the run was announced as {announced}")
        check(downloaded(), "the crawl started from the keyboard downloaded nothing; the log ends "
              + repr(log_text(app)[-300:]))
        with open(os.path.join(install, "Config.ini")) as f:
            saved = f.read()
        check("ThreadID = 5\n" in saved and "Selections = 0\nKeep = oldest\n" in saved,
              f"saved {saved!r}")

        # After the run the status bar tells the next one again.
        text = wait_for(lambda: status_bar(app).name.startswith("Run! downloads thread 5 of /nat/")
                        and status_bar(app).name, 10, "the status bar's text after the run")
        print("status bar reads:", text)
    finally:
        if program:
            program.kill()
        if server:
            server.kill()
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        sys.exit(1)
    print("accessibility checked")


if __name__ == "__main__":
    main()
