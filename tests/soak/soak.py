#!/usr/bin/env python3
"""A soak run of the real program: Lumiroom runs for minutes under a private X server (Xvfb)
with openbox, in a temporary home, while this driver sends it random pointer and keyboard
events and a second process churns its desktop folder. Every phase ends with a check.

    tests/soak/soak.py [--minutes M | --seconds S] [--seed N] [--program PATH] [--keep]

The events (chosen with the seed, which is printed so a run can be replayed; the timing of a
replay differs, the choices do not): pointer moves, clicks (plain, Ctrl, double), drags and
throws of items, rubber bands over the floor, the context menu's entries (walked with the
arrow keys), and keys: Del, F2 with a new name (or Escape), Ctrl+X/C/V, Ctrl+Z, Ctrl+A, F5,
Escape, the arrows, Alt+Enter, the menu keys. Dialogs the events open are answered (mostly
Escape, sometimes Enter); Enter and Escape answer "no" to emptying the Trash, so nothing the
churn made is ever destroyed by the room. Opening an item runs a stand-in program of the
temporary home (it notes the address and ends).

The churn (soak_churn.py) makes files with unique contents, folders of them, links, renames
and deletes at random intervals, and writes down every step.

After each phase (and once more after a clean end of the program) it checks:
  - the program is alive and its output holds no crash or sanitizer report;
  - the layout file (Items.xml, which the room saves shortly after items come or go) names
    every entry of the desktop folder once and nothing else, and every item's place lies inside
    the room;
  - every file the churn made and did not delete itself is on the desktop (any name, any
    depth) or in the Trash with its info record, with the content it was made with, and no
    file carries a churn id with other content;
  - the resident memory (VmRSS) after the warm-up stays within a margin.

It prints a summary and exits 1 when a check failed, 2 when the run could not be set up.
The temporary home is removed unless --keep is given and a check failed (then its path is
printed: the program's output, the churn's journal and the driver's event log are there).
"""

import argparse
import math
import multiprocessing
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import soak_checks  # noqa: E402
import soak_churn  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class SetupError(Exception):
    pass


def log(text):
    print("soak: " + text, flush=True)


# --- Where the room draws things -------------------------------------------------------------
# The room's camera stands at (0, 26, 9) and looks at (0, 2, 0), y up, with a 45 degree
# perspective of aspect 1 stretched over the window (scene/unitRoomGraph.cpp).
_CAMERA = (0.0, 26.0, 9.0)
_FORWARD = (0.0, -24.0 / math.hypot(24.0, 9.0), -9.0 / math.hypot(24.0, 9.0))
_UP = (0.0, 9.0 / math.hypot(24.0, 9.0), -24.0 / math.hypot(24.0, 9.0))
_TAN = math.tan(math.radians(22.5))


def project(point, width, height):
    """Window pixels of a point of the room, or None behind the camera."""
    d = [p - c for p, c in zip(point, _CAMERA)]
    depth = sum(a * b for a, b in zip(d, _FORWARD))
    if depth <= 0.1:
        return None
    nx = d[0] / (depth * _TAN)
    ny = sum(a * b for a, b in zip(d, _UP)) / (depth * _TAN)
    return int((nx + 1) / 2 * width), int((1 - ny) / 2 * height)


# --- Processes ---------------------------------------------------------------------------------


class Session:
    """The X server, the window manager and the program, each started in a process group of its
    own so that it and its children can be ended by that group's id."""

    def __init__(self, work, program, keep_env):
        self.work = work
        self.home = os.path.join(work, "home")
        self.desktop = os.path.join(self.home, "Desktop")
        self.data_home = os.path.join(self.home, ".local", "share")
        self.trash = os.path.join(self.data_home, "Trash")
        self.runtime = os.path.join(work, "runtime")
        self.program_source = program
        self.keep_env = keep_env
        self.started = []  # Popen objects, in order
        self.display = None
        self.xvfb = None
        self.session = None
        self.pid = None
        self.program_log = os.path.join(work, "program.log")
        self.opened_log = os.path.join(work, "opened.log")
        self.room = None  # the room's window
        self.width, self.height = 1280, 800

    # The home: XDG folders, the desktop folder, a stand-in program for opening items.
    def make_home(self):
        for folder in (
            self.desktop,
            os.path.join(self.home, ".config"),
            self.data_home,
            os.path.join(self.home, ".cache"),
            os.path.join(self.data_home, "applications"),
        ):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        with open(os.path.join(self.home, ".config", "user-dirs.dirs"), "w") as f:
            f.write('XDG_DESKTOP_DIR="$HOME/Desktop"\n')
        opener = os.path.join(self.work, "open-item")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % self.opened_log)
        os.chmod(opener, 0o755)
        with open(os.path.join(self.data_home, "applications", "soak-open.desktop"), "w") as f:
            f.write(
                "[Desktop Entry]\nType=Application\nName=Soak opener\nExec=%s %%U\n"
                "MimeType=text/plain;application/octet-stream;inode/directory;"
                "x-scheme-handler/trash;application/x-zerosize;\nNoDisplay=true\n" % opener
            )
        types = [
            "text/plain",
            "application/octet-stream",
            "inode/directory",
            "x-scheme-handler/trash",
            "application/x-zerosize",
            "inode/symlink",
            "text/x-log",
        ]
        with open(os.path.join(self.home, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for t in types:
                f.write("%s=soak-open.desktop\n" % t)

    # The program: a portable copy of its folder (its settings and layout then stay in the
    # copy), or, for an installed program, the program itself (they go to XDG_CONFIG_HOME).
    def place_program(self):
        source = os.path.abspath(self.program_source)
        if not os.access(source, os.X_OK):
            raise SetupError("no program at %s (build it first)" % source)
        folder = os.path.dirname(source)
        portable = any(os.path.isdir(os.path.join(folder, d)) for d in ("Language", "Theme"))
        if not portable:
            self.program = source
            self.items_file = os.path.join(self.home, ".config", "lumiroom", "Items.xml")
            return
        app = os.path.join(self.work, "app")
        skip = {"Items.xml", "Lumiroom.xml", "Profile", "room_example"}
        shutil.copytree(
            folder,
            app,
            symlinks=True,
            ignore=lambda d, names: [
                n
                for n in names
                if d == folder
                and (n in skip or n.startswith("Items.xml") or n.startswith("Lumiroom.xml"))
            ],
        )
        self.program = os.path.join(app, os.path.basename(source))
        self.items_file = os.path.join(app, "Items.xml")

    def environment(self):
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "USER": os.environ.get("USER", "soak"),
            "LOGNAME": os.environ.get("USER", "soak"),
            "SHELL": "/bin/sh",
            "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": self.data_home,
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_STATE_HOME": os.path.join(self.home, ".local", "state"),
            "XDG_RUNTIME_DIR": self.runtime,
            "QT_QPA_PLATFORM": "xcb",
        }
        if self.display:
            env["DISPLAY"] = self.display
        for name in self.keep_env:
            if name in os.environ:
                env[name] = os.environ[name]
        return env

    def start(self, what, command, **kwargs):
        process = subprocess.Popen(command, start_new_session=True, **kwargs)
        self.started.append((what, process))
        return process

    def start_display(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.work, "xvfb.log"), "wb") as out:
            self.xvfb = self.start(
                "Xvfb",
                [
                    "Xvfb",
                    "-displayfd",
                    str(write_end),
                    "-screen",
                    "0",
                    "%dx%dx24" % (self.width, self.height),
                    "-nolisten",
                    "tcp",
                    "-noreset",
                ],
                pass_fds=(write_end,),
                stdout=out,
                stderr=out,
            )
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or self.xvfb.poll() is not None:
                raise SetupError("Xvfb did not start (see %s/xvfb.log)" % self.work)
            chunk = os.read(read_end, 16)
            if not chunk:
                raise SetupError("Xvfb did not report its display")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        with open(os.path.join(self.work, "openbox.log"), "wb") as out:
            self.start(
                "openbox",
                ["openbox", "--sm-disable"],
                env=self.environment(),
                stdout=out,
                stderr=out,
            )
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            probe = subprocess.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                env=self.environment(),
                capture_output=True,
                text=True,
            )
            if "window id" in probe.stdout:
                return
            time.sleep(0.1)
        raise SetupError("openbox did not start within 20 s")

    def start_program(self):
        pid_file = os.path.join(self.work, "program.pid")
        with open(self.program_log, "wb") as out:
            self.session = self.start(
                "program",
                [
                    "dbus-run-session",
                    "--",
                    "sh",
                    "-c",
                    'echo $$ >"$0.new" && mv "$0.new" "$0" && exec "$@"',
                    pid_file,
                    self.program,
                ],
                env=self.environment(),
                stdout=out,
                stderr=subprocess.STDOUT,
                cwd=self.work,
            )
        deadline = time.monotonic() + 20
        while not os.path.exists(pid_file):
            if time.monotonic() > deadline or self.session.poll() is not None:
                raise SetupError("the program did not start: " + self.log_tail())
            time.sleep(0.05)
        with open(pid_file) as f:
            self.pid = int(f.read().strip())

    def alive(self):
        try:
            with open("/proc/%d/stat" % self.pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except (FileNotFoundError, ProcessLookupError):
            return False

    def log_text(self):
        try:
            with open(self.program_log, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def log_tail(self, lines=15):
        return "\n".join(self.log_text().splitlines()[-lines:])

    def xdo(self, *args, timeout=10):
        try:
            return subprocess.run(
                ["xdotool", *args],
                env={"DISPLAY": self.display, "PATH": "/usr/bin:/bin"},
                capture_output=True,
                text=True,
                timeout=timeout,
            )
        except subprocess.TimeoutExpired:
            return None

    def windows(self):
        """The program's visible windows (its room, dialogs, menus, the splash)."""
        result = self.xdo("search", "--onlyvisible", "--pid", str(self.pid))
        if result is None:
            return []
        return [w for w in result.stdout.split() if w.isdigit()]

    def geometry(self, window):
        result = self.xdo("getwindowgeometry", "--shell", window)
        if result is None or result.returncode != 0:
            return None
        values = dict(line.split("=", 1) for line in result.stdout.splitlines() if "=" in line)
        try:
            return int(values["WIDTH"]), int(values["HEIGHT"])
        except (KeyError, ValueError):
            return None

    def find_room(self, timeout):
        """Waits for the room's window (one at least 400 pixels wide) and for the splash to go."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.alive():
                raise SetupError("the program ended before its room showed: " + self.log_tail())
            room, others = None, 0
            for window in self.windows():
                size = self.geometry(window)
                if size and size[0] >= 400:
                    room = window
                    self.width, self.height = size
                else:
                    others += 1
            if room and not others:
                self.room = room
                return
            time.sleep(0.2)
        raise SetupError("the room's window did not show within %d s" % timeout)

    def stop_program(self, timeout=60):
        """Ends the program as a session would (SIGTERM); returns its exit status, or None when
        it had to be killed."""
        if self.session is None:
            return None
        if self.alive():
            os.kill(self.pid, signal.SIGTERM)
        try:
            status = self.session.wait(timeout)
        except subprocess.TimeoutExpired:
            os.killpg(self.session.pid, signal.SIGKILL)
            self.session.wait()
            status = None
        self.session_status = status
        return status

    def stop_all(self):
        for what, process in reversed(self.started):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except ProcessLookupError:
                    continue
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
            # The group may keep children after its leader ended (a session's bus).
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        self.started = []


# --- The driver --------------------------------------------------------------------------------


class Driver:
    KEYS = [
        ("Delete", 3),
        ("F2", 5),
        ("ctrl+x", 2),
        ("ctrl+c", 3),
        ("ctrl+v", 3),
        ("ctrl+z", 3),
        ("ctrl+a", 2),
        ("Escape", 3),
        ("Left", 1),
        ("Right", 1),
        ("Up", 1),
        ("Down", 1),
        ("F5", 2),
        ("alt+Return", 1),
        ("shift+F10", 1),
        ("Menu", 1),
        ("Return", 1),
    ]
    # The keys that act on items.
    ITEM_KEYS = {"Delete", "F2", "ctrl+x", "ctrl+c", "alt+Return", "shift+F10", "Menu", "Return"}
    EVENTS = [
        ("move", 8),
        ("click", 12),
        ("ctrl_click", 4),
        ("double_click", 2),
        ("drag", 8),
        ("throw", 6),
        ("rubber_band", 5),
        ("menu", 8),
        ("key", 14),
    ]

    def __init__(self, session, seed, event_log):
        self.s = session
        self.random = random.Random(seed)
        self.counts = {}
        self.sent = 0
        self.dialogs_closed = 0
        self.dialog_stuck_since = None
        self.items = []  # the last layout read, for aiming at items
        self.items_mtime = None
        self.event_log = open(event_log, "a")
        self.name_counter = 0
        self.renames_typed = 0  # new names typed into the rename box
        self.renames_seen = 0  # free new names that then showed in the folder

    def note(self, text):
        self.event_log.write("%.2f %s\n" % (time.monotonic(), text))
        self.event_log.flush()

    def refresh_items(self):
        try:
            mtime = os.stat(self.s.items_file).st_mtime_ns
        except FileNotFoundError:
            return
        if mtime == self.items_mtime:
            return
        try:
            with open(self.s.items_file, "rb") as f:
                self.items = soak_checks.parse_layout(f.read())
            self.items_mtime = mtime
        except (OSError, ValueError):
            pass

    def floor_point(self):
        r = self.random
        return r.randint(5, self.s.width - 5), r.randint(
            int(self.s.height * 0.18), self.s.height - 5
        )

    def item_point(self):
        """A point on an item (where the layout last put it), else on the floor."""
        self.refresh_items()
        placed = [i.position() for i in self.items if None not in i.position()]
        if placed and self.random.random() < 0.75:
            spot = project(self.random.choice(placed), self.s.width, self.s.height)
            if spot:
                x = min(max(spot[0] + self.random.randint(-6, 6), 1), self.s.width - 2)
                y = min(max(spot[1] + self.random.randint(-5, 5), 1), self.s.height - 2)
                return x, y
        return self.floor_point()

    def path_steps(self, start, end, steps):
        return [
            (
                int(start[0] + (end[0] - start[0]) * k / steps),
                int(start[1] + (end[1] - start[1]) * k / steps),
            )
            for k in range(1, steps + 1)
        ]

    def send(self):
        """One random event; returns its kind."""
        r = self.random
        kind = r.choices([k for k, _ in self.EVENTS], [w for _, w in self.EVENTS])[0]
        x = self.s.xdo
        began = time.monotonic()
        if kind == "move":
            px, py = self.floor_point()
            x("mousemove", str(px), str(py))
        elif kind in ("click", "ctrl_click", "double_click"):
            px, py = self.item_point()
            args = ["mousemove", str(px), str(py)]
            if kind == "ctrl_click":
                args += ["keydown", "ctrl", "click", "1", "keyup", "ctrl"]
            elif kind == "double_click":
                args += ["click", "--repeat", "2", "--delay", "80", "1"]
            else:
                args += ["click", "1"]
            x(*args)
        elif kind in ("drag", "throw", "rubber_band"):
            start = self.item_point() if kind != "rubber_band" else self.floor_point()
            end = self.floor_point()
            steps = r.randint(3, 6) if kind == "throw" else r.randint(6, 15)
            pause = "0.01" if kind == "throw" else "0.04"
            args = ["mousemove", str(start[0]), str(start[1]), "mousedown", "1"]
            for px, py in self.path_steps(start, end, steps):
                args += ["sleep", pause, "mousemove", str(px), str(py)]
            if kind != "throw":
                args += ["sleep", "0.1"]
            args += ["mouseup", "1"]
            x(*args)
        elif kind == "menu":
            px, py = self.item_point()
            x("mousemove", str(px), str(py), "click", "3", "sleep", "0.3")
            args = []
            for _ in range(r.randint(0, 12)):
                args += ["key", "Down"]
            if r.random() < 0.3:
                args += ["key", "Right"]
                for _ in range(r.randint(0, 5)):
                    args += ["key", "Down"]
            args += ["key", "Return" if r.random() < 0.75 else "Escape"]
            x(*args)
            self.answer_dialogs(wait=0.5)
        else:
            key = r.choices([k for k, _ in self.KEYS], [w for _, w in self.KEYS])[0]
            kind = "key " + key
            # A key acts on the selection, else on the item under the pointer: often there is one.
            if key in self.ITEM_KEYS and r.random() < 0.6:
                px, py = self.item_point()
                x("mousemove", str(px), str(py), "sleep", "0.15", "key", key)
            else:
                x("key", key)
            if key == "F2":
                self.rename_box()
        self.counts[kind] = self.counts.get(kind, 0) + 1
        self.sent += 1
        took = time.monotonic() - began
        self.note("%s (%.2f s)" % (kind, took))
        return kind

    def new_name(self):
        r = self.random
        self.name_counter += 1
        shape = r.random()
        if shape < 0.15:
            # A name that is taken already: the room must refuse it.
            names = soak_checks.listed_names(self.s.desktop)
            if names:
                return os.path.splitext(r.choice(names))[0]
        if shape < 0.2:
            return "bad/name %d" % self.name_counter
        if shape < 0.3:
            return "renamed \u00e9 %d" % self.name_counter
        return "renamed-%d" % self.name_counter

    def rename_box(self):
        """After F2: the rename box (when it came) gets a new name and Enter, Enter alone, or
        Escape."""
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            others = [w for w in self.s.windows() if w != self.s.room]
            if others:
                r = self.random.random()
                self.s.xdo("windowactivate", others[-1], timeout=5)
                time.sleep(0.1)
                if r < 0.5:
                    name = self.new_name()
                    self.note("rename to %r" % name)
                    self.s.xdo("key", "ctrl+a", "type", "--delay", "12", name)
                    self.s.xdo("key", "Return")
                    self.renames_typed += 1
                    if name.startswith("renamed"):
                        # A new name is free: the item takes it, keeping its extension.
                        time.sleep(0.3)
                        if any(
                            os.path.splitext(n)[0] == name
                            for n in soak_checks.listed_names(self.s.desktop)
                        ):
                            self.renames_seen += 1
                elif r < 0.65:
                    self.s.xdo("key", "Return")
                else:
                    self.s.xdo("key", "Escape")
                self.answer_dialogs(wait=0.4)
                return
            time.sleep(0.1)

    def answer_dialogs(self, wait=0.0, rounds=6):
        """Every window of the program's but the room (a dialog, a menu, a message) gets Escape,
        sometimes Enter, until none is left. Returns whether none is left."""
        if wait:
            time.sleep(wait)
        for _ in range(rounds):
            others = [w for w in self.s.windows() if w != self.s.room]
            if not others:
                self.dialog_stuck_since = None
                return True
            for window in others:
                key = "Return" if self.random.random() < 0.2 else "Escape"
                # A menu cannot be activated, but it has the keyboard already.
                self.s.xdo("windowactivate", window, timeout=5)
                time.sleep(0.1)
                self.s.xdo("key", key)
                self.dialogs_closed += 1
                self.note("answered window %s with %s" % (window, key))
            time.sleep(0.25)
        if self.dialog_stuck_since is None:
            self.dialog_stuck_since = time.monotonic()
        return False

    def let_go(self):
        """Releases every button and modifier, closes what is open, and rests the pointer."""
        self.s.xdo("mouseup", "1")
        self.s.xdo("mouseup", "3")
        self.s.xdo("keyup", "ctrl", "keyup", "shift", "keyup", "alt")
        self.answer_dialogs()
        self.s.xdo("mousemove", str(self.s.width - 1), "0")


# --- The run -----------------------------------------------------------------------------------


class Run:
    def __init__(self, args):
        self.args = args
        self.seed = args.seed
        self.failures = []
        self.checks_passed = 0
        self.checks_failed = 0
        self.rss = []  # (seconds since the start of the events, KiB)
        self.baseline = None
        self.settle_times = []

    def check(self, session, driver, ledger_path, label, settle_timeout):
        """One check; returns its faults and the resident memory (KiB) it saw."""
        faults = []
        if not session.alive():
            time.sleep(0.5)
            status = session.session.poll() if session.session else None
            return [
                "the program is not running any more (its session ended with status %s; 128 + N "
                "is signal N); its last output:\n%s" % (status, session.log_tail(25))
            ], None
        fatal = soak_checks.fatal_lines(session.log_text())
        if fatal:
            faults.append("the program's output tells of a fault:\n  " + "\n  ".join(fatal[:10]))

        # The layout file, once the room has caught up with the folder.
        started = time.monotonic()
        items, missing, extra, twice, error = [], [], [], [], None
        while True:
            if driver:
                driver.answer_dialogs()
            try:
                with open(session.items_file, "rb") as f:
                    items = soak_checks.parse_layout(f.read())
                error = None
            except (OSError, ValueError) as e:
                error = str(e)
            if error is None:
                missing, extra, twice = soak_checks.compare_layout(items, session.desktop)
                if not (missing or extra or twice):
                    break
            if time.monotonic() - started > settle_timeout or not session.alive():
                break
            time.sleep(0.5)
        self.settle_times.append(time.monotonic() - started)
        if error:
            faults.append("the layout file cannot be read: %s" % error)
        else:
            if missing:
                faults.append(
                    "%d entries of the desktop folder have no record in Items.xml %.0f s after the "
                    "churn stopped: %s" % (len(missing), settle_timeout, ", ".join(missing[:8]))
                )
            if extra:
                faults.append(
                    "Items.xml keeps %d records of paths that are not in the desktop folder: %s"
                    % (len(extra), ", ".join(extra[:8]))
                )
            if twice:
                faults.append("Items.xml names these paths twice: %s" % ", ".join(twice[:8]))
            faults += soak_checks.check_room(items)

        ledger = soak_checks.Ledger().read(ledger_path)
        file_faults, figures = soak_checks.check_files(ledger, session.desktop, session.trash)
        faults += file_faults
        rss = soak_checks.status_kib(session.pid, "VmRSS")
        log(
            "check %s: %d items, %d churn files on the desktop, %d in the Trash, RSS %s MiB, settled in %.1f s%s"
            % (
                label,
                len(items),
                figures["desktop"],
                figures["trash"],
                "-" if rss is None else "%.0f" % (rss / 1024),
                time.monotonic() - started,
                "" if not faults else ": %d FAULTS" % len(faults),
            )
        )
        return faults, rss


def parse_args(argv):
    p = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0], formatter_class=argparse.RawDescriptionHelpFormatter
    )
    length = p.add_mutually_exclusive_group()
    length.add_argument("--minutes", type=float, help="how long the events run (default 2)")
    length.add_argument("--seconds", type=float, help="the same in seconds")
    p.add_argument(
        "--seed", type=int, help="the seed of the events and the churn (default: random)"
    )
    p.add_argument(
        "--program",
        default=os.path.join(ROOT, "build", "bin", "lumiroom"),
        help="the program to run (default: build/bin/lumiroom of this tree)",
    )
    p.add_argument("--keep", action="store_true", help="keep the temporary home when a check fails")
    p.add_argument("--keep-always", action="store_true", help="keep the temporary home in any case")
    p.add_argument(
        "--phase",
        type=float,
        help="seconds of events between checks (default: 30, " "shorter for short runs)",
    )
    p.add_argument(
        "--settle",
        type=float,
        default=30.0,
        help="how long the layout file may take to catch up with the folder (default 30 s)",
    )
    p.add_argument(
        "--memory-margin",
        type=float,
        default=150.0,
        help="MiB the resident memory may grow after the warm-up, at least (default 150; "
        "or half the warm-up figure when that is more)",
    )
    args = p.parse_args(argv)
    args.duration = (
        args.seconds if args.seconds is not None else 60.0 * (args.minutes if args.minutes else 2.0)
    )
    if args.duration <= 0:
        p.error("the run needs a positive length")
    if args.seed is None:
        args.seed = random.SystemRandom().randrange(1, 2**31)
    if args.phase is None:
        args.phase = max(10.0, min(30.0, args.duration / 4))
    return args


def main(argv):
    args = parse_args(argv)
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "dbus-run-session"):
        if shutil.which(tool) is None:
            log("%s is missing (apt-get install xvfb openbox xdotool x11-utils dbus)" % tool)
            return 2
    program = os.path.abspath(args.program)
    log(
        "seed %d; replay with: %s --seconds %g --seed %d --program %s"
        % (args.seed, os.path.relpath(os.path.abspath(__file__)), args.duration, args.seed, program)
    )

    work = tempfile.mkdtemp(prefix="lumiroom-soak-")
    session = Session(
        work, program, ["ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"]
    )
    run = Run(args)
    ledger_path = os.path.join(work, "churn.journal")
    context = multiprocessing.get_context("fork")
    pause_request, paused, stop = context.Event(), context.Event(), context.Event()
    manager = context.Manager()
    churn_counts = manager.dict()
    churn_process = None
    driver = None
    started_at = time.monotonic()
    rss_start = rss_end = peak = None
    events_time = 0.0
    exit_status = None
    try:
        session.make_home()
        session.place_program()
        seeder = soak_churn.Churn(session.desktop, ledger_path, args.seed)
        seeder.seed_desktop(12)
        seeder.close()
        session.start_display()
        log("display %s, home %s" % (session.display, session.home))
        session.start_program()
        session.find_room(120)
        driver = Driver(session, args.seed, os.path.join(work, "events.log"))

        # The first check before any event: the room has shown the folder as it was.
        faults, rss_start = run.check(session, driver, ledger_path, "0 (start)", args.settle + 30)
        if faults:
            run.failures.append(("start", faults))
        else:
            run.checks_passed += 1

        churn_process = context.Process(
            target=soak_churn.run,
            args=(
                session.desktop,
                ledger_path,
                args.seed + 1,
                pause_request,
                paused,
                stop,
                churn_counts,
            ),
        )
        churn_process.start()

        events_started = time.monotonic()
        warm_up = max(30.0, 0.2 * args.duration)
        phase = 0
        while not run.failures:
            phase += 1
            phase_end = min(events_started + args.duration, time.monotonic() + args.phase)
            while time.monotonic() < phase_end:
                if not session.alive():
                    break
                driver.send()
                driver.answer_dialogs(wait=0.05)
                if driver.dialog_stuck_since and time.monotonic() - driver.dialog_stuck_since > 60:
                    run.failures.append(
                        (
                            "phase %d" % phase,
                            [
                                "a dialog has stayed open for a minute despite "
                                "Escape and Enter: the program may hang"
                            ],
                        )
                    )
                    break
                time.sleep(driver.random.uniform(0.03, 0.35))
            if run.failures:
                break
            pause_request.set()
            if not paused.wait(30):
                run.failures.append(("phase %d" % phase, ["the churn did not pause within 30 s"]))
                break
            driver.let_go()
            faults, rss = run.check(session, driver, ledger_path, str(phase), args.settle)
            elapsed = time.monotonic() - events_started
            if rss is not None:
                run.rss.append((elapsed, rss))
                if run.baseline is None and elapsed >= warm_up:
                    run.baseline = rss
                if run.baseline is not None:
                    verdict = soak_checks.memory_verdict(
                        run.baseline, rss, 0.5, int(args.memory_margin * 1024)
                    )
                    if verdict:
                        faults.append(verdict)
            if faults:
                run.checks_failed += 1
                run.failures.append(("phase %d" % phase, faults))
                break
            run.checks_passed += 1
            if elapsed >= args.duration:
                break
            pause_request.clear()

        events_time = time.monotonic() - events_started
        # The end: the churn stops, the program is ended as a session would end it, and what
        # it saved on its way out must hold too.
        stop.set()
        if churn_process:
            churn_process.join(30)
        peak = soak_checks.status_kib(session.pid, "VmHWM")
        rss_end = soak_checks.status_kib(session.pid, "VmRSS")
        if not run.failures:
            exit_status = session.stop_program()
            faults = []
            if exit_status != 0:
                faults.append(
                    "the program did not end cleanly on SIGTERM (exit status %s):\n%s"
                    % (exit_status, session.log_tail(25))
                )
            fatal = soak_checks.fatal_lines(session.log_text())
            if fatal:
                faults.append(
                    "the program's output tells of a fault:\n  " + "\n  ".join(fatal[:10])
                )
            try:
                with open(session.items_file, "rb") as f:
                    items = soak_checks.parse_layout(f.read())
                missing, extra, twice = soak_checks.compare_layout(items, session.desktop)
                if missing or extra or twice:
                    faults.append(
                        "the layout saved at the end differs from the folder: missing %s, extra %s, "
                        "twice %s" % (missing[:5], extra[:5], twice[:5])
                    )
                faults += soak_checks.check_room(items)
            except (OSError, ValueError) as e:
                faults.append("the layout file saved at the end cannot be read: %s" % e)
            ledger = soak_checks.Ledger().read(ledger_path)
            faults += soak_checks.check_files(ledger, session.desktop, session.trash)[0]
            if faults:
                run.checks_failed += 1
                run.failures.append(("end", faults))
            else:
                run.checks_passed += 1
                log("check end: the program ended cleanly, its last layout and the files hold")
    except SetupError as e:
        log("setup failed: %s" % e)
        run.failures.append(("setup", [str(e)]))
        exit_status = "setup"
    except KeyboardInterrupt:
        run.failures.append(("interrupted", ["the run was interrupted"]))
    finally:
        stop.set()
        if churn_process and churn_process.is_alive():
            churn_process.terminate()
            churn_process.join(5)
        session.stop_all()
        manager_counts = dict(churn_counts) if churn_counts is not None else {}
        manager.shutdown()

    # The summary.
    total = time.monotonic() - started_at
    print("\n== Soak summary (seed %d) ==" % args.seed)
    print("program:        %s" % program)
    print(
        "run time:       %.0f s (events for %.0f s of %.0f s asked)"
        % (total, events_time, args.duration)
    )
    if driver:
        kinds = ", ".join(
            "%s %d" % (k, v) for k, v in sorted(driver.counts.items(), key=lambda kv: -kv[1])
        )
        print("events sent:    %d (%s)" % (driver.sent, kinds))
        print("windows answered: %d" % driver.dialogs_closed)
        print(
            "renames:        %d names typed, %d free ones seen in the folder"
            % (driver.renames_typed, driver.renames_seen)
        )
    try:
        with open(session.opened_log) as f:
            print("items opened:   %d" % len(f.read().splitlines()))
    except FileNotFoundError:
        print("items opened:   0")
    print("files churned:  %s" % ", ".join("%s %d" % kv for kv in sorted(manager_counts.items())))
    print("checks:         %d passed, %d failed" % (run.checks_passed, run.checks_failed))
    if run.settle_times:
        print("layout settled: at most %.1f s after a phase" % max(run.settle_times))

    def mib(kib):
        return "-" if kib is None else "%.0f MiB" % (kib / 1024)

    if driver:
        peak_rss = max([r for _, r in run.rss] + ([rss_start] if rss_start else []), default=None)
        print(
            "RSS:            start %s, after warm-up %s, end %s, highest sampled %s, peak (VmHWM) %s"
            % (mib(rss_start), mib(run.baseline), mib(rss_end), mib(peak_rss), mib(peak))
        )
        if run.rss:
            print("RSS samples:    " + " ".join("%.0fs:%.0f" % (t, r / 1024) for t, r in run.rss))
    failed = bool(run.failures)
    for where, faults in run.failures:
        print("\nFAILED (%s):" % where)
        for fault in faults:
            print("  - " + fault)
    if failed:
        print(
            "\nreplay: %s --seconds %g --seed %d --program %s"
            % (os.path.relpath(os.path.abspath(__file__)), args.duration, args.seed, program)
        )
    if (failed and args.keep) or args.keep_always:
        print("kept: %s (program.log, churn.journal, events.log, home/)" % work)
    else:
        shutil.rmtree(work, ignore_errors=True)
    if exit_status == "setup":
        return 2
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
