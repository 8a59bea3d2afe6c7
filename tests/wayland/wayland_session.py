#!/usr/bin/python3
"""The room under real Wayland compositors, headless (wlharness.py): one case per run, named on
the command line, so that ctest lists each as a test of its own.

    wayland_session.py --program build/bin/lumiroom --case sway-window [--keep DIR]

Exit status 0 when the case holds, 1 when it fails, 77 when its compositor or a tool is not
there (ctest counts it as skipped; scripts/test installs them). --keep DIR keeps the case's
screenshots in DIR; LUMIROOM_WL_KEEP=1 keeps the whole session folder (logs, HOME)."""

import argparse
import os
import struct
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wlharness  # noqa: E402
from wlharness import Session, Skip, log  # noqa: E402

CASES = {}


def case(name):
    def register(function):
        CASES[name] = function
        return function
    return register


def check(condition, message):
    if not condition:
        raise AssertionError(message)


# --- pictures ---------------------------------------------------------------------------------


def read_png(path):
    """(width, height, rows of RGB(A) byte strings) of an 8-bit RGB or RGBA PNG, as grim writes
    them; no other kinds are needed here."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is no PNG" % path)
    pos = 8
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            check(depth == 8 and colour in (2, 6), "PNG kind %d/%d" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    offset = 0
    for _ in range(height):
        kind = raw[offset]
        line = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def pixel(picture, x, y):
    width, height, channels, rows = picture
    row = rows[y]
    return tuple(row[x * channels:x * channels + 3])


def distinct_colours(picture, step=8):
    width, height, _, _ = picture
    return len({pixel(picture, x, y) for y in range(0, height, step)
                for x in range(0, width, step)})


def same_pictures(first, second):
    return first[:3] == second[:3] and first[3] == second[3]


# --- the program --------------------------------------------------------------------------------


def start_room(session, program, files=("one.txt", "two.txt", "three.txt"), platform="wayland",
               name="program", rules="lumiroom.start=true", **env):
    """Starts the room on a desktop folder of a few text files and waits until its first
    picture is shown."""
    for file_name in files:
        with open(os.path.join(session.desktop, file_name), "w") as f:
            f.write("text of %s\n" % file_name)
    session.give_to_user(session.home)
    process = session.start_program(program, platform=platform, name=name,
                                    QT_LOGGING_RULES=rules, **env)
    try:
        session.wait_for(lambda: process.poll() is not None or
                         "first picture shown" in session.log_text(name), 90,
                         "the room showed no picture within 90 s")
    except TimeoutError as error:
        raise AssertionError("%s: %s" % (error, session.log_text(name)[-2000:]))
    check(process.poll() is None, "the program ended at start (status %s): %s" % (
        process.returncode, session.log_text(name)[-2000:]))
    return process


def room_window(session):
    windows = [w for w in session.sway_windows() if w.get("app_id") == "lumiroom" and
               w.get("visible", True)]
    return windows[0] if windows else None


# --- the cases ----------------------------------------------------------------------------------


@case("harness-outputs")
def harness_outputs(args):
    """The harness makes the outputs asked for, where asked, and a bar that takes an exclusive
    zone on each of them; screenshots come back at the layout's size."""
    with Session(keep=args.keep) as session:
        session.start_sway([(1280, 800), (800, 600)], panel=True)
        outputs = session.sway_outputs_with_area()
        rects = sorted((o["rect"]["x"], o["rect"]["y"], o["rect"]["width"], o["rect"]["height"])
                       for o in outputs)
        check(rects == [(0, 0, 1280, 800), (1280, 0, 800, 600)], "outputs: %s" % rects)
        for output in outputs:
            x, y, width, height = session.usable_area(output)
            check(y > output["rect"]["y"] and height < output["rect"]["height"],
                  "no exclusive zone on %s: %s" % (output["name"], output["usable"]))
        picture = read_png(session.screenshot("outputs"))
        check(picture[:2] == (2080, 800), "screenshot size %s" % (picture[:2],))


def write_settings(session, **values):
    """Lumiroom.xml of the portable copy with the given settings (the rest default)."""
    path = session.install_program(session.program_source)
    lines = "".join("<%s>%s</%s>" % (key, value, key) for key, value in values.items())
    settings = os.path.join(os.path.dirname(path), "Lumiroom.xml")
    with open(settings, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Configuration><Lumiroom>%s'
                '</Lumiroom></Configuration>\n' % lines)
    session.give_to_user(settings)


@case("sway-shadows")
def sway_shadows(args):
    """Shadows show under Wayland: the room with large cubes is shot with shadows on, ended,
    and started again on the layout it saved with shadows off. The items lie where they lay, so
    the first picture is darker than the second only where shadows fall: a large area beside
    the items, and hardly a pixel the other way round."""
    with Session(keep=args.keep) as session:
        session.program_source = args.program
        session.start_sway([(1024, 768)])
        write_settings(session, DefaultIconType=1, DefaultIconSize=300, LightingShadow="TRUE")
        process = start_room(session, args.program)
        time.sleep(3)
        lit = read_png(session.screenshot("shadows-on"))
        session.stop(process)
        check(process.returncode == 0, "the room did not end cleanly: %s" % process.returncode)
        write_settings(session, DefaultIconType=1, DefaultIconSize=300, LightingShadow="FALSE")
        start_room(session, args.program, files=(), name="again")
        time.sleep(3)
        plain = read_png(session.screenshot("shadows-off"))
        darker = lighter = 0
        width, height = lit[:2]
        for y in range(0, height, 2):
            for x in range(0, width, 2):
                a, b = pixel(lit, x, y), pixel(plain, x, y)
                if all(p < q * 0.85 for p, q in zip(a, b)):
                    darker += 1
                elif all(p > q * 1.15 + 2 for p, q in zip(a, b)):
                    lighter += 1
        log("pixels darker with shadows", darker * 4, "lighter", lighter * 4)
        check(darker * 4 > 5000, "no shadow shows (%d darker pixels)" % (darker * 4))
        check(lighter < darker / 10, "the pictures differ by more than shadows (%d lighter)" %
              (lighter * 4))


@case("sway-render-tests")
def sway_render_tests(args):
    """The renderer's pixel and shadow tests on Qt's Wayland platform (EGL) instead of Xvfb."""
    check(args.render_tests, "--render-tests names no program")
    with Session(keep=args.keep) as session:
        session.start_sway([(1024, 768)])
        # The test main makes a temporary runtime folder of its own: the socket by its path.
        env = session.env(QT_QPA_PLATFORM="wayland", LUMIROOM_TEST_SHARED_DISPLAY="1",
                          WAYLAND_DISPLAY=os.path.join(session.runtime,
                                                       session.wayland_display))
        process = session.spawn("render_tests", [
            os.path.abspath(args.render_tests),
            "--gtest_filter=PixelTest.*:ShadowTest.*:CubeFaceTest.*"], env=env)
        process.wait(180)
        output = session.log_text("render_tests")
        check(process.returncode == 0 and "PASSED" in output,
              "the render tests failed under Wayland:\n" + output[-4000:])


def x11(session, *command):
    return session.run(list(command), check=False).stdout.decode()


def x11_stacking(session):
    """The X11 clients as the window manager stacks them, bottom first."""
    text = x11(session, "xprop", "-root", "_NET_CLIENT_LIST_STACKING")
    return text.split("#", 1)[1].replace(",", " ").split() if "#" in text else []


@case("mutter-xwayland")
def mutter_xwayland(args):
    """mutter has no layer shell: the room, left to choose its platform, runs through XWayland
    as the X11 desktop window, and mutter keeps it below an ordinary X11 window."""
    wlharness.need_tools("xprop", "xmessage", "import")
    with Session(keep=args.keep) as session:
        session.start_mutter((1024, 768), x11=True)
        start_room(session, args.program, platform=None)
        output = session.log_text("program")
        check("runs through XWayland" in output and "zwlr_layer_shell_v1" in output,
              "the start did not choose XWayland: " + output[-1500:])

        def room():
            for window in x11_stacking(session):
                if '"Lumiroom"' in x11(session, "xprop", "-id", window, "WM_NAME"):
                    return window
            return None
        window = session.wait_for(room, 30, "no room window among the X11 clients")
        kind = x11(session, "xprop", "-id", window, "_NET_WM_WINDOW_TYPE")
        check("_NET_WM_WINDOW_TYPE_DESKTOP" in kind, "the room is no desktop window: " + kind)
        geometry = x11(session, "xwininfo", "-id", window)
        check("-geometry 1024x768+0+0" in geometry, "the room does not fill the screen: " +
              geometry)
        session.spawn("xmessage", ["xmessage", "-geometry", "300x120+100+100",
                                   "an ordinary window"])

        def stacked():
            order = x11_stacking(session)
            return order if len(order) >= 2 else None
        order = session.wait_for(stacked, 20, "the ordinary window was not managed")
        check(order[0] == window, "the room is not at the bottom of the stack: %s" % order)
        # Xwayland's root window holds no picture; the room's own window does.
        shot = session.run(["import", "-window", window, "png:-"], timeout=60)
        path = os.path.join(session.shots, "room-window.png")
        with open(path, "wb") as f:
            f.write(shot.stdout)
        check(distinct_colours(read_png(path)) > 50, "the room's window shows no room")


@case("mutter-window-only")
def mutter_window_only(args):
    """mutter without XWayland: no layer shell, no X11. The room runs as a Wayland window and
    says what is missing, in the interface language, in the log (and a box)."""
    with Session(keep=args.keep) as session:
        session.start_mutter((1024, 768), x11=False)
        process = start_room(session, args.program, platform=None, LANG="de_DE.UTF-8",
                             LC_ALL=None, LC_MESSAGES=None)
        output = session.log_text("program")
        check("runs as an ordinary window" in output, "no log line of the choice: " +
              output[-1500:])
        check("Dieser Wayland-Desktop bietet keine Layer-Shell (zwlr_layer_shell_v1)" in output,
              "no German notice: " + output[-1500:])
        check(process.poll() is None, "the room ended")


@case("kwin-layer-shell")
def kwin_layer_shell(args):
    """kwin offers the layer shell: the room, left to choose, takes Qt's Wayland platform and
    shows its picture. (kwin_wayland is not among the test packages: skipped where missing.)"""
    with Session(keep=args.keep) as session:
        session.start_kwin((1024, 768))
        process = start_room(session, args.program, platform=None)
        output = session.log_text("program")
        check("offers zwlr_layer_shell_v1" in output, "the start did not see the layer shell: " +
              output[-1500:])
        time.sleep(1)
        check(process.poll() is None, "the room ended under kwin")


def focus_room(session, at=(30, 740)):
    """A click on bare floor near the bottom-left corner: the room takes the keys."""
    session.click(*at)
    time.sleep(0.5)


@case("sway-tray")
def sway_tray(args):
    """The tray under Wayland: Qt's tray icon registers as a StatusNotifierItem with the bus's
    watcher (a panel's), names the program, and the host's right click (ContextMenu) opens the
    tray menu over the room, as the room's own menus are, and Escape closes it."""
    with Session(keep=args.keep) as session:
        session.start_sway([(1024, 768)])
        session.spawn("watcher", ["/usr/bin/python3",
                                  os.path.join(os.path.dirname(__file__), "sni_watcher.py")])
        try:
            session.wait_for(lambda: "WATCHING" in session.log_text("watcher"), 15, "")
        except TimeoutError:
            raise Skip("the StatusNotifierWatcher did not start (python3-gi?): " +
                       session.log_text("watcher")[-500:])
        start_room(session, args.program)
        line = session.wait_for(lambda: [l for l in session.log_text("watcher").splitlines()
                                         if l.startswith("ITEM ")], 20,
                                "the tray icon registered no item")[0]
        _, bus, path = line.split()

        def item_property(name):
            return session.run(["gdbus", "call", "--session", "--dest", bus, "--object-path",
                                path, "--method", "org.freedesktop.DBus.Properties.Get",
                                "org.kde.StatusNotifierItem", name]).stdout.decode()
        check("'Lumiroom'" in item_property("Id"), "the item's Id")
        check("Lumiroom - " in item_property("ToolTip"), "the item's tool tip")
        windows = len([w for w in session.sway_windows() if w.get("app_id") == "lumiroom"])
        time.sleep(1)
        before = read_png(session.screenshot("tray-before"))
        # The program answers once its menu closes: the call runs on in the background.
        session.spawn("context-menu", ["gdbus", "call", "--session", "--dest", bus,
                                       "--object-path", path, "--method",
                                       "org.kde.StatusNotifierItem.ContextMenu", "200", "200"])
        # The menu is drawn over the room (the room's own caption line at the top is left out),
        # on a surface of the room's, not as a window of its own.
        session.wait_for(lambda: changed_pixels(
            before, read_png(session.screenshot("tray-menu"))) > 500, 20,
            "the tray menu did not open")
        check(len([w for w in session.sway_windows() if w.get("app_id") == "lumiroom"]) ==
              windows, "the tray menu became a window: %s" % session.sway_windows())
        session.keys("-k", "Escape")
        session.wait_for(lambda: changed_pixels(
            before, read_png(session.screenshot("tray-closed"))) < 100, 20,
            "Escape did not close the tray menu")


def changed_pixels(before, after, top=60, step=4):
    """How many of every step-th pixel below the top strip differ clearly between two pictures."""
    width, height, _, _ = before
    return sum(1 for y in range(top, height, step) for x in range(0, width, step)
               if max(abs(a - b) for a, b in zip(pixel(before, x, y), pixel(after, x, y))) > 24)


@case("sway-tray-late")
def sway_tray_late(args):
    """A panel whose tray comes up after the room (the session's programs start side by side):
    the room's tray icon waits for the host and registers then."""
    with Session(keep=args.keep) as session:
        session.start_sway([(1024, 768)])
        start_room(session, args.program)
        session.wait_for(lambda: "the tray icon waits" in session.log_text("program"), 20,
                         "the room did not wait for a tray host")
        time.sleep(1)
        session.spawn("watcher", ["/usr/bin/python3",
                                  os.path.join(os.path.dirname(__file__), "sni_watcher.py")])
        try:
            session.wait_for(lambda: "WATCHING" in session.log_text("watcher"), 15, "")
        except TimeoutError:
            raise Skip("the StatusNotifierWatcher did not start (python3-gi?): " +
                       session.log_text("watcher")[-500:])
        # The watcher registers no host of its own with itself: it answers that one is there,
        # so the room looks when the watcher's name appears.
        session.wait_for(lambda: [l for l in session.log_text("watcher").splitlines()
                                  if l.startswith("ITEM ")], 20,
                         "the tray icon registered no item after the host came")


@case("sway-clipboard")
def sway_clipboard(args):
    """The clipboard with files under Wayland: Ctrl+A, Ctrl+C in the room put the desktop's
    files on the clipboard as text/uri-list and x-special/gnome-copied-files (read with
    wl-paste); files copied with wl-copy are pasted onto the desktop with Ctrl+V."""
    wlharness.need_tools("wl-copy", "wl-paste", "wtype")
    with Session(keep=args.keep) as session:
        session.start_sway([(1024, 768)])
        start_room(session, args.program, files=("alpha.txt", "beta.txt"))
        def offered():
            result = session.run(["wl-paste", "--list-types"], check=False)
            types = result.stdout.decode().split()
            return types if "text/uri-list" in types else None
        # The window may take the keyboard a moment after its first picture: a second try
        # then, never more.
        types = None
        for attempt in range(2):
            focus_room(session)
            session.keys("-M", "ctrl", "a", "c", "-m", "ctrl")
            try:
                types = session.wait_for(offered, 10, "")
                break
            except TimeoutError:
                log("no file list on the clipboard after try", attempt + 1)
        check(types, "the room put no file list on the clipboard")
        check("x-special/gnome-copied-files" in types, "types offered: %s" % types)
        uris = session.run(["wl-paste", "--no-newline", "-t", "text/uri-list"]).stdout.decode()
        for name in ("alpha.txt", "beta.txt"):
            check("file://" + os.path.join(session.desktop, name) in uris,
                  "%s is not in the uri list: %r" % (name, uris))
        gnome = session.run(["wl-paste", "--no-newline", "-t",
                             "x-special/gnome-copied-files"]).stdout.decode()
        check(gnome.startswith("copy\n") and "alpha.txt" in gnome, "gnome list: %r" % gnome)

        outside = os.path.join(session.home, "elsewhere")
        os.makedirs(outside)
        with open(os.path.join(outside, "gamma.txt"), "w") as f:
            f.write("pasted from wl-copy\n")
        session.give_to_user(outside)
        session.spawn("wl-copy", ["wl-copy", "-t", "text/uri-list",
                                  "file://" + os.path.join(outside, "gamma.txt")])
        time.sleep(1)
        focus_room(session)
        session.keys("-M", "ctrl", "v", "-m", "ctrl")
        pasted = os.path.join(session.desktop, "gamma.txt")
        session.wait_for(lambda: os.path.exists(pasted), 20, "Ctrl+V pasted nothing")
        with open(pasted) as f:
            check(f.read() == "pasted from wl-copy\n", "the pasted file differs")
        check(os.path.exists(os.path.join(outside, "gamma.txt")), "the copy moved its source")
        time.sleep(1)
        session.screenshot("pasted")


@case("sway-pointer")
def sway_pointer(args):
    """The harness's virtual pointer reaches the room: a rubber band drawn over the whole floor
    selects the items, and Ctrl+C then copies them."""
    wlharness.need_tools("wl-paste", "wtype")
    with Session(keep=args.keep) as session:
        session.start_sway([(1024, 768)])
        if not session.keep_pointer():
            raise Skip("no pointer tool (LUMIROOM_WL_POINTER_TOOL names the built one)")
        start_room(session, args.program, files=("alpha.txt", "beta.txt"))
        time.sleep(2)  # the items come to rest
        session.drag((5, 130), (1019, 763), steps=20)
        time.sleep(0.5)
        session.screenshot("band")
        session.keys("-M", "ctrl", "c", "-m", "ctrl")
        uris = session.wait_for(lambda: session.run(
            ["wl-paste", "--no-newline", "-t", "text/uri-list"], check=False).stdout.decode(),
            15, "nothing was copied after the band")
        for name in ("alpha.txt", "beta.txt"):
            check("file://" + os.path.join(session.desktop, name) in uris,
                  "the band did not select %s: %r" % (name, uris))


@case("sway-single-instance")
def sway_single_instance(args):
    """One room per user under Wayland too: a second start hands over to the first and ends
    with status 0; the first lives on and hears of it."""
    with Session(keep=args.keep) as session:
        session.start_sway([(1024, 768)])
        first = start_room(session, args.program,
                           rules="lumiroom.start=true\nlumiroom.handoff=true")
        before = len([w for w in session.sway_windows() if w.get("app_id") == "lumiroom"])
        second = session.start_program(args.program, name="second", platform=None)
        second.wait(60)
        check(second.returncode == 0, "the second start ended with %s: %s" % (
            second.returncode, session.log_text("second")[-1000:]))
        session.wait_for(lambda: "hand-off received" in session.log_text("program"), 20,
                         "the first instance heard nothing")
        check(first.poll() is None, "the first instance ended")
        windows = [w for w in session.sway_windows() if w.get("app_id") == "lumiroom"]
        check(len(windows) == before, "windows after the second start: %d, before it: %d" % (
            len(windows), before))


@case("sway-launch")
def sway_launch(args):
    """Opening an item under Wayland: the item found by typing its name opens with Enter in
    the default application of its type (a desktop entry of the test's HOME that writes down
    what it was given)."""
    wlharness.need_tools("wtype")
    with Session(keep=args.keep) as session:
        marker = os.path.join(session.home, "opened.txt")
        applications = os.path.join(session.home, ".local", "share", "applications")
        os.makedirs(applications)
        recorder = os.path.join(session.home, "recorder.sh")
        with open(recorder, "w") as f:
            f.write('#!/bin/sh\nfor file in "$@"; do echo "$file" >>"%s"; done\n' % marker)
        os.chmod(recorder, 0o755)
        with open(os.path.join(applications, "recorder.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Recorder\nExec=%s %%F\n"
                    "MimeType=text/plain;\n" % recorder)
        with open(os.path.join(session.home, ".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=recorder.desktop\n")
        session.start_sway([(1024, 768)])
        start_room(session, args.program, files=("notes.txt",))
        # A slow build (the sanitizers') may take the first keys before the click has given
        # the room the keyboard: the click and the keys are tried again a few times.
        for attempt in range(3):
            focus_room(session)
            session.keys("notes")
            session.keys("-k", "Return")
            try:
                session.wait_for(lambda: os.path.exists(marker), 15, "")
                break
            except TimeoutError:
                log("attempt %d: nothing opened yet" % (attempt + 1))
        check(os.path.exists(marker), "the item was not opened")
        with open(marker) as f:
            opened = f.read()
        check(os.path.join(session.desktop, "notes.txt") in opened, "opened: %r" % opened)


@case("sway-sleep")
def sway_sleep(args):
    """The sleep rule under Wayland: left alone the room sleeps, and its picture stays: two
    screenshots seconds apart are the same, and the room is no blank picture."""
    with Session(keep=args.keep) as session:
        session.program_source = args.program
        session.start_sway([(1024, 768)])
        # The frame rate shows: an awake room would change its text from shot to shot.
        write_settings(session, RanderingAutoSleep=2, RanderingFPS="TRUE")
        start_room(session, args.program)
        session.pointer_to(1000, 20)
        time.sleep(6)
        first = read_png(session.screenshot("asleep-1"))
        time.sleep(4)
        second = read_png(session.screenshot("asleep-2"))
        check(distinct_colours(first) > 50, "the sleeping room shows no room")
        check(same_pictures(first, second), "the picture changed while the room slept")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default="build/bin/lumiroom")
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--keep", help="folder for the screenshots (kept)")
    parser.add_argument("--render-tests", help="the render_tests program (sway-render-tests)")
    args = parser.parse_args()
    if args.keep:
        args.keep = os.path.join(os.path.abspath(args.keep), args.case)
    wlharness.run_test(lambda: CASES[args.case](args))


if __name__ == "__main__":
    main()
