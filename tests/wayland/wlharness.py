#!/usr/bin/python3
"""Real Wayland compositors, headless, for the tests of the room under Wayland.

A Session is a temporary folder with a HOME, XDG folders and a 0700 runtime folder, all owned by
the user the compositor runs as, a D-Bus session bus of its own, and one compositor:

- sway (wlroots; layer shell, wlr screencopy for grim, virtual keyboard for wtype), with a
  number of headless outputs of given sizes and places, and optionally a bar at the top that
  takes an exclusive zone;
- mutter (no layer shell; Xwayland unless told otherwise), with one virtual monitor;
- kwin_wayland --virtual (layer shell), with one virtual output.

sway 1.7 refuses to run as root, and the programs under test should not see root either: when
the harness runs as root it makes (once, idempotently) an unprivileged user for the purpose,
`lumiroom-wl`, and runs the compositor, the bus and every program as that user. Everything the
session starts gets a process group of its own and is ended by that group's id when the session
closes; nothing is ever looked up or killed by name.

A compositor that cannot start (not installed, no Xwayland, it ends at once) raises Skip with
the reason; scripts that run under ctest turn that into exit status 77 (counted as skipped).

Used as a module by the tests beside it, and as a command for trying things by hand:

    tests/wayland/wlharness.py sway --outputs 1280x800,1024x768 --panel --keep /tmp/shots \
        -- build/bin/lumiroom

starts the session, runs the program in it (a portable copy, so its files stay in the
temporary HOME), prints the sockets, and takes a screenshot every --shot-every seconds until the
program ends or Ctrl+C.
"""

import argparse
import glob
import json
import os
import pwd
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SKIP = 77
TEST_USER = "lumiroom-wl"


class Skip(Exception):
    """The compositor (or a tool a test needs) is not there or cannot start here."""


def log(*parts):
    print("wlharness:", *parts, flush=True)


def need_tools(*names):
    """Raises Skip naming every tool of `names` that is not on the PATH."""
    missing = [name for name in names if shutil.which(name) is None]
    if missing:
        raise Skip("not installed: " + ", ".join(missing) +
                   " (scripts/test installs them on Debian)")


def ensure_test_user():
    """The user the session runs as: this one when not root, else `lumiroom-wl`, made once.

    Returns (uid, gid, name)."""
    if os.getuid() != 0:
        entry = pwd.getpwuid(os.getuid())
        return entry.pw_uid, entry.pw_gid, entry.pw_name
    try:
        entry = pwd.getpwnam(TEST_USER)
    except KeyError:
        # A system user without a home of its own: every session makes a temporary HOME. Two
        # sessions may race to make it; the loser finds it made.
        result = subprocess.run(
            ["useradd", "--system", "--user-group", "--no-create-home",
             "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER],
            capture_output=True, text=True)
        try:
            entry = pwd.getpwnam(TEST_USER)
        except KeyError:
            raise Skip("could not make the user %s for the compositor: %s" %
                       (TEST_USER, result.stderr.strip()))
    return entry.pw_uid, entry.pw_gid, entry.pw_name


def parse_size(text):
    width, height = text.lower().split("x")
    return int(width), int(height)


class Session:
    """A temporary desktop session around one headless compositor. Use it with `with`."""

    def __init__(self, keep=None, prefix="lumiroom-wl-"):
        self.uid, self.gid, self.user = ensure_test_user()
        # The session's folder: readable by the user only (and root). /tmp itself is
        # world-writable, so the folder is made here and handed over at once.
        self.work = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.work, 0o711)
        self.home = os.path.join(self.work, "home")
        self.runtime = os.path.join(self.work, "runtime")
        self.desktop = os.path.join(self.home, "Desktop")
        self.logs = os.path.join(self.work, "logs")
        self.shots = keep or os.path.join(self.work, "shots")
        for folder in (self.home, self.desktop, os.path.join(self.home, ".config"),
                       os.path.join(self.home, ".local", "share"),
                       os.path.join(self.home, ".cache"), self.logs):
            os.makedirs(folder, exist_ok=True)
        os.makedirs(self.shots, exist_ok=True)
        os.makedirs(self.runtime, mode=0o700)
        os.chmod(self.runtime, 0o700)
        self.give_to_user(self.home)
        self.give_to_user(self.runtime)
        self.processes = []  # (name, Popen)
        self.bus = None
        self.bus_pid = None
        self.compositor = None  # "sway", "mutter", "kwin"
        self.compositor_process = None
        self.wayland_display = None
        self.x_display = None
        self.xauthority = None
        self.swaysock = None
        self.program = None
        self.program_dir = None
        self.shot_count = 0

    # --- plumbing ---------------------------------------------------------------------------

    def give_to_user(self, path):
        """Hands a file or a whole tree to the session's user."""
        if os.getuid() != 0:
            return
        os.chown(path, self.uid, self.gid)
        for root, dirs, files in os.walk(path):
            for name in dirs + files:
                os.lchown(os.path.join(root, name), self.uid, self.gid)

    def env(self, **extra):
        """The environment of the session's programs: a clean one, not the caller's."""
        env = {
            "PATH": "/usr/local/bin:/usr/bin:/bin",
            "HOME": self.home,
            "USER": self.user,
            "LOGNAME": self.user,
            "LANG": os.environ.get("LUMIROOM_WL_LANG", "C.UTF-8"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_SESSION_TYPE": "wayland",
        }
        if self.bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
        if self.wayland_display:
            env["WAYLAND_DISPLAY"] = self.wayland_display
        if self.x_display:
            env["DISPLAY"] = self.x_display
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        if self.swaysock:
            env["SWAYSOCK"] = self.swaysock
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def spawn(self, name, command, env=None, stdin=subprocess.DEVNULL, stdout=None, **kwargs):
        """Starts a command as the session's user in a process group of its own; its output
        goes to logs/<name>.log unless `stdout` says otherwise."""
        if stdout is None:
            stdout = open(os.path.join(self.logs, name + ".log"), "ab")
        user = {}
        if os.getuid() == 0:
            user = dict(user=self.uid, group=self.gid, extra_groups=[])
        process = subprocess.Popen(
            command, env=env or self.env(), stdin=stdin, stdout=stdout,
            stderr=subprocess.STDOUT if stdout is not subprocess.PIPE else None,
            start_new_session=True, cwd=self.work, **user, **kwargs)
        self.processes.append((name, process))
        return process

    def run(self, command, env=None, timeout=30, check=True, input=None):
        """Runs a command as the session's user and returns its result (bytes)."""
        user = {}
        if os.getuid() == 0:
            user = dict(user=self.uid, group=self.gid, extra_groups=[])
        result = subprocess.run(command, env=env or self.env(), capture_output=True,
                                timeout=timeout, cwd=self.work, input=input, **user)
        if check and result.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (
                " ".join(command), result.returncode,
                result.stderr.decode(errors="replace").strip()))
        return result

    @staticmethod
    def wait_for(condition, seconds, failure, every=0.1):
        deadline = time.monotonic() + seconds
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(failure)
            time.sleep(every)

    def log_text(self, name):
        try:
            with open(os.path.join(self.logs, name + ".log"), errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def alive(self, process):
        return process is not None and process.poll() is None

    def stop(self, process, grace=10):
        """Ends one process the session started: TERM to it alone (a compositor then ends its
        own Xwayland and removes its sockets and lock files), then whatever is left of its
        process group by the group's id, KILL last."""
        if process.poll() is None:
            try:
                os.kill(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(grace)
            except subprocess.TimeoutExpired:
                pass
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)
            except (ProcessLookupError, PermissionError):
                break
            time.sleep(0.2)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            log("process", process.pid, "did not end")

    # --- the bus ------------------------------------------------------------------------------

    def start_bus(self):
        need_tools("dbus-daemon")
        result = self.run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                           "--print-pid=1"])
        address, pid = result.stdout.decode().split()[:2]
        self.bus = address
        self.bus_pid = int(pid)

    # --- compositors --------------------------------------------------------------------------

    def wayland_sockets(self):
        return sorted(os.path.basename(path)
                      for path in glob.glob(os.path.join(self.runtime, "wayland-*"))
                      if not path.endswith(".lock") and stat.S_ISSOCK(os.stat(path).st_mode))

    def wait_for_compositor(self, name, process, seconds=30):
        def up():
            if process.poll() is not None:
                raise Skip("%s ended at once (status %s): %s" % (
                    name, process.returncode, self.log_text(name)[-1500:].strip()))
            sockets = self.wayland_sockets()
            return sockets[0] if sockets else None
        try:
            self.wayland_display = self.wait_for(up, seconds,
                                                 "%s made no Wayland socket" % name)
        except TimeoutError as error:
            raise Skip(str(error) + ": " + self.log_text(name)[-1500:].strip())
        self.compositor_process = process

    def start_sway(self, outputs=((1280, 800),), places=None, panel=False, xwayland=False,
                   extra_config=""):
        """sway with len(outputs) headless outputs of the given sizes, side by side from the
        left unless `places` gives each one's (x, y); `panel` adds a bar at the top of each
        output that takes an exclusive zone."""
        need_tools("sway", "swaymsg")
        if xwayland:
            need_tools("Xwayland")
        if not self.bus:
            self.start_bus()
        lines = []
        x = 0
        for index, (width, height) in enumerate(outputs):
            px, py = places[index] if places else (x, 0)
            lines.append("output HEADLESS-%d resolution %dx%d position %d %d" %
                         (index + 1, width, height, px, py))
            x += width
        lines.append("xwayland %s" % ("enable" if xwayland else "disable"))
        # Plain and quick: no borders to guess around, no focus stolen by the pointer.
        lines.append("default_border none")
        lines.append("focus_follows_mouse no")
        if panel:
            # A status line with no command; the bar's height is its font's and is asked from
            # the outputs' usable area when it matters.
            lines.append("bar {\n  position top\n  status_command sh -c 'echo panel; exec sleep 100000'\n  mode dock\n}")
        if xwayland:
            # sway's children get DISPLAY and XAUTHORITY of its Xwayland; one of them writes
            # them down.
            lines.append("exec sh -c 'env >\"$0.new\" && mv \"$0.new\" \"$0\"' " +
                         os.path.join(self.runtime, "sway-session.env"))
        lines.append(extra_config)
        config = os.path.join(self.work, "sway.conf")
        with open(config, "w") as f:
            f.write("\n".join(lines) + "\n")
        env = self.env(WLR_BACKENDS="headless", WLR_LIBINPUT_NO_DEVICES="1",
                       WLR_RENDERER="pixman", WLR_HEADLESS_OUTPUTS=str(len(outputs)))
        process = self.spawn("sway", ["sway", "--config", config], env=env)
        self.compositor = "sway"
        self.wait_for_compositor("sway", process)

        def ipc():
            found = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            return found[0] if found else None
        self.swaysock = self.wait_for(ipc, 20, "sway made no IPC socket")
        self.wait_for(lambda: len(self.sway_outputs()) == len(outputs), 20,
                      "sway did not make %d outputs" % len(outputs))
        if panel:
            self.wait_for(lambda: all(o["rect"]["height"] > self.usable_area(o)[3]
                                      for o in self.sway_outputs_with_area()), 20,
                          "the bar took no exclusive zone")
        if xwayland:
            self.find_sway_xwayland()
        log("sway on", self.wayland_display, "outputs", outputs, "panel" if panel else "")

    def find_sway_xwayland(self):
        env_file = os.path.join(self.runtime, "sway-session.env")
        try:
            values = self.wait_for(lambda: self.read_env_file(env_file), 30,
                                   "sway started no session helper")
        except TimeoutError as error:
            raise Skip(str(error))
        self.x_display = values.get("DISPLAY")
        self.xauthority = values.get("XAUTHORITY")
        if not self.x_display:
            raise Skip("sway offered no Xwayland display: " + self.log_text("sway")[-1500:])

    def start_mutter(self, size=(1280, 800), x11=True):
        """mutter --headless with one virtual monitor; with Xwayland (`x11`), DISPLAY and
        XAUTHORITY are taken from a helper that mutter starts with its own environment."""
        need_tools("mutter")
        if x11:
            need_tools("Xwayland")
        if not self.bus:
            self.start_bus()
        env_file = os.path.join(self.runtime, "mutter-session.env")
        helper = ["sh", "-c", 'env >"$0.new" && mv "$0.new" "$0" && exec sleep 100000', env_file]
        command = ["mutter", "--headless", "--wayland", "--sm-disable",
                   "--virtual-monitor", "%dx%d" % size]
        if not x11:
            command.append("--no-x11")
        # mutter warns about a missing settings schema or seat but runs; GSETTINGS_BACKEND keeps
        # it from starting dconf on the session bus.
        env = self.env(GSETTINGS_BACKEND="memory", MUTTER_DEBUG_DUMMY_MODE_SPECS=None)
        process = self.spawn("mutter", command + ["--"] + helper, env=env)
        self.compositor = "mutter"
        self.wait_for_compositor("mutter", process)
        if x11:
            try:
                values = self.wait_for(lambda: self.read_env_file(env_file), 30,
                                       "mutter started no session helper")
            except TimeoutError as error:
                raise Skip(str(error) + ": " + self.log_text("mutter")[-1500:].strip())
            self.x_display = values.get("DISPLAY")
            self.xauthority = values.get("XAUTHORITY")
            if not self.x_display:
                raise Skip("mutter offered no Xwayland display: " +
                           self.log_text("mutter")[-1500:].strip())
        log("mutter on", self.wayland_display, "X11", self.x_display, "size", size)

    def start_kwin(self, size=(1280, 800), x11=False):
        """kwin_wayland --virtual with one output of `size`."""
        need_tools("kwin_wayland")
        if x11:
            need_tools("Xwayland")
        if not self.bus:
            self.start_bus()
        command = ["kwin_wayland", "--virtual", "--no-lockscreen", "--no-global-shortcuts",
                   "--width", str(size[0]), "--height", str(size[1])]
        if x11:
            command.append("--xwayland")
        env = self.env(KWIN_COMPOSE="Q", QT_QPA_PLATFORM="offscreen")
        process = self.spawn("kwin", command, env=env)
        self.compositor = "kwin"
        self.wait_for_compositor("kwin", process)
        log("kwin on", self.wayland_display, "size", size)

    @staticmethod
    def read_env_file(path):
        try:
            with open(path) as f:
                text = f.read()
        except OSError:
            return None
        values = {}
        for line in text.splitlines():
            key, sep, value = line.partition("=")
            if sep:
                values[key] = value
        return values

    # --- sway's IPC ---------------------------------------------------------------------------

    def swaymsg(self, *args):
        return self.run(["swaymsg", "-s", self.swaysock, *args]).stdout.decode()

    def sway_json(self, kind):
        return json.loads(self.swaymsg("-r", "-t", kind))

    def sway_outputs(self):
        return [o for o in self.sway_json("get_outputs") if o.get("active")]

    def sway_tree(self):
        return self.sway_json("get_tree")

    def sway_outputs_with_area(self):
        """The outputs, each with the usable area ("usable") sway's workspaces get."""
        workspaces = {w["output"]: w["rect"] for w in self.sway_json("get_workspaces")}
        outputs = self.sway_outputs()
        for output in outputs:
            output["usable"] = workspaces.get(output["name"])
        return outputs

    @staticmethod
    def usable_area(output):
        rect = output.get("usable") or output["rect"]
        return rect["x"], rect["y"], rect["width"], rect["height"]

    def sway_windows(self, node=None):
        """Every window of the tree (tiled, floating, and layer... only views): a list of nodes
        with "pid", "app_id", "name", "rect", "type"."""
        node = node or self.sway_tree()
        found = []
        if node.get("type") in ("con", "floating_con") and (node.get("pid") or
                                                            node.get("app_id")):
            found.append(node)
        for child in node.get("nodes", []) + node.get("floating_nodes", []):
            found.extend(self.sway_windows(child))
        return found

    # --- input ---------------------------------------------------------------------------------

    def pointer_to(self, x, y):
        """Moves sway's pointer to (x, y) in layout coordinates."""
        self.swaymsg("seat", "-", "cursor", "set", str(int(x)), str(int(y)))

    def press(self, button="button1"):
        self.swaymsg("seat", "-", "cursor", "press", button)

    def release(self, button="button1"):
        self.swaymsg("seat", "-", "cursor", "release", button)

    def click(self, x, y, button="button1", count=1):
        self.pointer_to(x, y)
        for index in range(count):
            self.press(button)
            self.release(button)
            if index + 1 < count:
                time.sleep(0.05)

    def drag(self, start, end, steps=10, button="button1"):
        self.pointer_to(*start)
        self.press(button)
        for step in range(1, steps + 1):
            self.pointer_to(start[0] + (end[0] - start[0]) * step / steps,
                            start[1] + (end[1] - start[1]) * step / steps)
            time.sleep(0.02)
        self.release(button)

    def keys(self, *args):
        """wtype with its own arguments: ("-M", "ctrl", "c", "-m", "ctrl") for Ctrl+C,
        ("-k", "Return") for a key by name, ("text",) for text. Goes to the focused window."""
        need_tools("wtype")
        self.run(["wtype", *args])

    # --- pictures ------------------------------------------------------------------------------

    def screenshot(self, name=None, output=None):
        """A PNG of the whole layout (or one output) through grim, kept in the shots folder.
        Only compositors with wlr screencopy (sway, and kwin does not) can be shot this way."""
        need_tools("grim")
        self.shot_count += 1
        name = name or "shot-%03d" % self.shot_count
        path = os.path.join(self.shots, name + ".png")
        command = ["grim"]
        if output:
            command += ["-o", output]
        result = self.run(command + ["-"], timeout=60)
        with open(path, "wb") as f:
            f.write(result.stdout)
        return path

    # --- the program under test ----------------------------------------------------------------

    def install_program(self, program):
        """A portable copy of the built program (with the Language/ and Theme/ folders beside
        it), so that its settings and layout stay in the session's folder. Returns its path."""
        if self.program_dir:
            return os.path.join(self.program_dir, os.path.basename(program))
        self.program_dir = os.path.join(self.work, "app")
        folder = os.path.dirname(os.path.abspath(program))
        os.makedirs(self.program_dir)
        shutil.copy2(program, self.program_dir)
        for sub in ("Language", "Theme"):
            if os.path.isdir(os.path.join(folder, sub)):
                shutil.copytree(os.path.join(folder, sub), os.path.join(self.program_dir, sub),
                                symlinks=True)
        os.makedirs(os.path.join(self.program_dir, "Language"), exist_ok=True)
        self.give_to_user(self.program_dir)
        return os.path.join(self.program_dir, os.path.basename(program))

    def start_program(self, program, args=(), name="program", platform="wayland", **env):
        """Starts the program in the session. `platform`: QT_QPA_PLATFORM, or None to leave it
        unset (the program then chooses)."""
        path = self.install_program(program)
        extra = dict(env)
        extra["QT_QPA_PLATFORM"] = platform
        process = self.spawn(name, [path, *args], env=self.env(**extra))
        if name == "program":
            self.program = process
        return process

    def program_files(self):
        """Where the portable copy keeps its settings and layout."""
        return self.program_dir

    # --- the end -------------------------------------------------------------------------------

    def close(self):
        # The programs first, the compositor after them, then the bus.
        for name, process in reversed(self.processes):
            if process is not self.compositor_process:
                self.stop(process)
        if self.compositor_process is not None:
            self.stop(self.compositor_process)
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            self.bus_pid = None

    def remove(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        self.close()
        failed = kind is not None and not issubclass(kind, Skip)
        if not failed and os.environ.get("LUMIROOM_WL_KEEP") != "1":
            self.remove()
        else:
            log("kept", self.work)
        return False


def run_test(body):
    """main() of a test script: runs body(); Skip -> 77, an assertion or error -> 1."""
    try:
        body()
    except Skip as reason:
        log("SKIP:", reason)
        sys.exit(SKIP)
    except AssertionError as error:
        log("FAIL:", error)
        sys.exit(1)
    sys.exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("compositor", choices=("sway", "mutter", "kwin"))
    parser.add_argument("--outputs", default="1280x800",
                        help="sizes, comma-separated (several only with sway)")
    parser.add_argument("--panel", action="store_true", help="a bar at the top (sway)")
    parser.add_argument("--no-x11", action="store_true", help="mutter without Xwayland")
    parser.add_argument("--keep", help="folder for the screenshots (kept)")
    parser.add_argument("--shot-every", type=float, default=0,
                        help="take a screenshot every N seconds (sway)")
    parser.add_argument("--seconds", type=float, default=0,
                        help="end the session after N seconds (0: with the program)")
    parser.add_argument("command", nargs="*", help="a program to run in the session")
    args = parser.parse_args()
    sizes = [parse_size(text) for text in args.outputs.split(",")]
    with Session(keep=args.keep) as session:
        try:
            if args.compositor == "sway":
                session.start_sway(sizes, panel=args.panel)
            elif args.compositor == "mutter":
                session.start_mutter(sizes[0], x11=not args.no_x11)
            else:
                session.start_kwin(sizes[0])
        except Skip as reason:
            log("cannot start:", reason)
            return SKIP
        log("session folder", session.work, "WAYLAND_DISPLAY", session.wayland_display,
            "DISPLAY", session.x_display, "runtime", session.runtime)
        process = None
        if args.command:
            program = args.command[0]
            if os.path.isfile(program) and os.access(program, os.X_OK) and "/" in program:
                process = session.start_program(program, args.command[1:], platform=None)
            else:
                process = session.spawn("program", args.command)
        started = time.monotonic()
        try:
            while True:
                if process is not None and process.poll() is not None:
                    log("the program ended with status", process.returncode)
                    break
                if args.seconds and time.monotonic() - started > args.seconds:
                    break
                if args.shot_every and session.compositor == "sway":
                    log("screenshot", session.screenshot())
                    time.sleep(args.shot_every)
                else:
                    time.sleep(0.5)
        except KeyboardInterrupt:
            pass
        log("logs in", session.logs, "(removed with the session unless LUMIROOM_WL_KEEP=1)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
