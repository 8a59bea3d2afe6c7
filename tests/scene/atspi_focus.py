#!/usr/bin/python3
"""The room as a screen reader sees it: the real program in a temporary home with a desktop
folder of its own, under a private Xvfb with openbox and a D-Bus session of the test's own. Keys
typed with xdotool move the focus; an AT-SPI client (pyatspi) reads the room's view, the focused
item's name and kind, and the focus events the program sends.

Exit status 0 when every check holds, 1 when one fails, 77 when a tool is missing (ctest counts
that as skipped; scripts/test installs them)."""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77


def log(*parts):
    print("atspi_focus:", *parts, flush=True)


class Session:
    def __init__(self, program):
        self.work = tempfile.mkdtemp(prefix="lumiroom-atspi-")
        self.home = os.path.join(self.work, "home")
        self.desktop = os.path.join(self.home, "Desktop")
        self.runtime = os.path.join(self.work, "runtime")
        os.makedirs(self.desktop)
        os.makedirs(self.runtime, mode=0o700)
        for sub in (".config", ".local/share", ".cache"):
            os.makedirs(os.path.join(self.home, sub), exist_ok=True)
        self.program_source = program
        self.started = []
        self.display = None
        self.bus = None

    def env(self, **extra):
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
        }
        if self.display:
            env["DISPLAY"] = self.display
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        env.update(extra)
        return env

    def start(self, command, **kwargs):
        process = subprocess.Popen(command, start_new_session=True, **kwargs)
        self.started.append(process)
        return process

    def start_display(self):
        read_end, write_end = os.pipe()
        log_file = open(os.path.join(self.work, "xvfb.log"), "wb")
        self.start(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=log_file, stderr=log_file)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise RuntimeError("Xvfb did not report its display")
        self.display = ":" + number.decode().strip()

    def start_bus(self):
        out = subprocess.run(
            ["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
            env=self.env(), capture_output=True, text=True, check=True)
        address, pid = out.stdout.split()[:2]
        self.bus = address
        self.bus_pid = int(pid)

    def start_window_manager(self):
        log_file = open(os.path.join(self.work, "openbox.log"), "wb")
        self.start(["openbox", "--sm-disable"], env=self.env(), stdout=log_file,
                   stderr=log_file)
        self.wait_for(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env(),
            capture_output=True, text=True).stdout, 20, "openbox did not start")

    def start_program(self):
        # A portable copy, so that its settings and layout stay in the temporary folder.
        app = os.path.join(self.work, "app")
        folder = os.path.dirname(os.path.abspath(self.program_source))
        os.makedirs(app)
        shutil.copy2(self.program_source, app)
        for sub in ("Language", "Theme"):
            if os.path.isdir(os.path.join(folder, sub)):
                shutil.copytree(os.path.join(folder, sub), os.path.join(app, sub), symlinks=True)
        os.makedirs(os.path.join(app, "Language"), exist_ok=True)
        self.program_log = os.path.join(self.work, "program.log")
        out = open(self.program_log, "wb")
        self.program = self.start(
            [os.path.join(app, os.path.basename(self.program_source))],
            env=self.env(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"), stdout=out,
            stderr=subprocess.STDOUT, cwd=self.work)

    def xdo(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True,
                              text=True, timeout=20)

    def room_window(self):
        """The program's visible window at least 600 pixels wide (the room, not the splash)."""
        found = self.xdo("search", "--onlyvisible", "--pid", str(self.program.pid))
        for window in found.stdout.split():
            shape = self.xdo("getwindowgeometry", "--shell", window).stdout
            values = dict(line.split("=", 1) for line in shape.splitlines() if "=" in line)
            if int(values.get("WIDTH", "0")) >= 600:
                return window
        return None

    @staticmethod
    def wait_for(condition, seconds, failure):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.2)
        raise RuntimeError(failure)

    def close(self):
        for process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        if self.bus:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.work, ignore_errors=True)


def find(accessible, matches, depth=0):
    """The first accessible below (and including) `accessible` that `matches`."""
    if accessible is None or depth > 12:
        return None
    if matches(accessible):
        return accessible
    for i in range(accessible.childCount):
        found = find(accessible.getChildAtIndex(i), matches, depth + 1)
        if found is not None:
            return found
    return None


def outline(accessible, depth=0, limit=4):
    """Roles and names of the accessibles below, for a failure's message."""
    if accessible is None or depth > limit:
        return ""
    text = "%s%s %r\n" % ("  " * depth, accessible.getRoleName(), accessible.name)
    for i in range(min(accessible.childCount, 8)):
        text += outline(accessible.getChildAtIndex(i), depth + 1, limit)
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "dbus-daemon"):
        if shutil.which(tool) is None:
            log("%s is missing: skipped (apt-get install xvfb openbox xdotool x11-utils dbus)"
                % tool)
            return SKIP
    if not os.path.exists("/usr/libexec/at-spi-bus-launcher"):
        log("at-spi2-core is missing: skipped")
        return SKIP

    session = Session(args.program)
    failures = []
    try:
        names = ["zebra.txt", "Ägypten.txt", "apple.txt", "notes.md", "photo.png"]
        for i in range(15):
            names.append("file%02d.txt" % i)
        for name in names:
            with open(os.path.join(session.desktop, name), "w") as f:
                f.write("x\n")
        os.makedirs(os.path.join(session.desktop, "Projects"))

        session.start_display()
        session.start_bus()
        session.start_window_manager()
        # The client talks to the test's own session bus (and through it to its AT-SPI bus).
        os.environ.update(session.env())
        try:
            import pyatspi  # noqa: E402 (needs the bus in the environment first)
        except ImportError:
            log("python3-pyatspi is missing: skipped")
            return SKIP

        session.start_program()
        window = session.wait_for(session.room_window, 60, "the room's window did not come")
        time.sleep(3)  # the items fall and settle
        session.xdo("windowactivate", "--sync", window)
        session.xdo("windowfocus", "--sync", window)

        desktop = pyatspi.Registry.getDesktop(0)

        def application():
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == session.program.pid:
                        return app
                except Exception:  # an application that went meanwhile
                    continue
            return None

        app = session.wait_for(application, 30, "the program is not on the AT-SPI bus")
        try:
            view = session.wait_for(
                lambda: find(app, lambda a: a.getRole() == pyatspi.ROLE_LIST), 30,
                "no list (the room's view) among the program's accessibles")
        except RuntimeError as error:
            raise RuntimeError("%s:\n%s" % (error, outline(app)))
        if view.name != "Desktop":
            failures.append("the view is named %r, not 'Desktop'" % view.name)
        item_names = {view.getChildAtIndex(i).name for i in range(view.childCount)}
        expected = set(names) | {"Projects"}
        if not expected <= item_names:
            failures.append("the view's children lack %s" % sorted(expected - item_names))

        # Focus events the program sends, gathered while the keys are typed.
        events = []

        def on_event(event):
            if event.type.startswith("object:state-changed:focused") and event.detail1:
                events.append(event.source.name if event.source is not None else None)

        pyatspi.Registry.registerEventListener(on_event, "object:state-changed:focused")

        def focused_item():
            for i in range(view.childCount):
                child = view.getChildAtIndex(i)
                if child.getState().contains(pyatspi.STATE_FOCUSED):
                    return child
            return None

        def pump(seconds):
            # Lets the client's main loop deliver the events that came.
            from gi.repository import GLib
            context = GLib.MainContext.default()
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                while context.iteration(False):
                    pass
                time.sleep(0.05)

        # Keys typed after a pause, the item then focused and its kind. The name's "Ä" reads as
        # "a" (typed accents are the in-process tests' part: xdotool maps a spare key for them
        # just before pressing it, and the program may see the press before the new map).
        cases = [
            (["z", "e"], "zebra.txt", "File"),
            (["a", "g"], "Ägypten.txt", "File"),
            (["a", "p"], "apple.txt", "File"),
            (["P", "r"], "Projects", "Folder"),
        ]
        for keys, name, kind in cases:
            time.sleep(1.2)  # a new word
            events.clear()
            for key in keys:
                session.xdo("key", "--delay", "50", key)
            pump(1.0)
            item = session.wait_for(
                lambda: (lambda f: f if f is not None and f.name == name else None)(
                    focused_item()), 10,
                "after %s the focused item is not %r (it is %r)" % (
                    keys, name, getattr(focused_item(), "name", None)))
            if item.description != kind:
                failures.append("%s is told as %r, not %r" % (name, item.description, kind))
            if item.getRole() != pyatspi.ROLE_LIST_ITEM:
                failures.append("%s has the role %s" % (name, item.getRoleName()))
            if name not in events:
                failures.append("no focus event named %s (events: %s)" % (name, events))

        # An arrow moves the focus on to another item, and a reader hears it.
        before = focused_item().name
        events.clear()
        for key in ("Right", "Down", "Left", "Up"):
            session.xdo("key", key)
            pump(0.5)
            now = focused_item()
            if now is not None and now.name != before:
                break
        now = focused_item()
        if now is None or now.name == before:
            failures.append("no arrow moved the focus from %s" % before)
        elif now.name not in events:
            failures.append("the arrow's move to %s was not announced (%s)" % (now.name, events))
        pyatspi.Registry.deregisterEventListener(on_event, "object:state-changed:focused")
    except RuntimeError as error:
        failures.append(str(error))
        try:
            with open(session.program_log, "rb") as f:
                log("program output:", f.read().decode("utf-8", "replace")[-2000:])
        except (AttributeError, FileNotFoundError):
            pass
    finally:
        session.close()
    for failure in failures:
        log("FAILED:", failure)
    if not failures:
        log("every check held")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
