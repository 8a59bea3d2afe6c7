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
               **env):
    """Starts the room on a desktop folder of a few text files and waits until its first
    picture is shown."""
    for name in files:
        with open(os.path.join(session.desktop, name), "w") as f:
            f.write("text of %s\n" % name)
    session.give_to_user(session.home)
    rules = "lumiroom.start=true"
    process = session.start_program(program, platform=platform, QT_LOGGING_RULES=rules, **env)
    try:
        session.wait_for(lambda: process.poll() is not None or
                         "first picture shown" in session.log_text("program"), 90,
                         "the room showed no picture within 90 s")
    except TimeoutError as error:
        raise AssertionError("%s: %s" % (error, session.log_text("program")[-2000:]))
    check(process.poll() is None, "the program ended at start (status %s): %s" % (
        process.returncode, session.log_text("program")[-2000:]))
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


@case("sway-window")
def sway_window(args):
    """The room starts under sway with QT_QPA_PLATFORM=wayland, maps its window and draws the
    room into it."""
    with Session(keep=args.keep) as session:
        session.start_sway([(1024, 768)])
        start_room(session, args.program)
        window = session.wait_for(lambda: room_window(session), 30, "no lumiroom window")
        log("window", window["rect"])
        time.sleep(1)
        picture = read_png(session.screenshot("room"))
        check(distinct_colours(picture) > 50, "the screenshot shows no room")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default="build/bin/lumiroom")
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--keep", help="folder for the screenshots (kept)")
    args = parser.parse_args()
    if args.keep:
        args.keep = os.path.join(os.path.abspath(args.keep), args.case)
    wlharness.run_test(lambda: CASES[args.case](args))


if __name__ == "__main__":
    main()
