#!/usr/bin/python3
"""The room as the desktop's layer surface under a real headless sway (wlharness.py): one case
per run, named on the command line, so that ctest lists each as a test of its own.

    layer_surface.py --program build/bin/lumiroom --case layer-panel [--keep DIR]

Exit status 0 when the case holds, 1 when it fails, 77 when sway or a tool is not there.
The room's own log (category lumiroom.wayland.layer) tells the sizes the compositor configured;
everything else is read from sway (get_tree, get_outputs) and from grim's screenshots."""

import argparse
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wlharness  # noqa: E402
from wlharness import Session, log  # noqa: E402
from wayland_session import check, read_png, pixel, distinct_colours  # noqa: E402
from virtual_pointer import VirtualPointer, BTN_LEFT, BTN_RIGHT  # noqa: E402

CASES = {}
RULES = "lumiroom.start=true;lumiroom.wayland.layer.debug=true"
# A floating terminal of a known colour in front of the room.
FOOT_COLOUR = (0x20, 0x40, 0x80)
FOOT_RECT = (200, 150, 400, 300)  # x, y, width, height in layout coordinates


def case(name):
    def register(function):
        CASES[name] = function
        return function
    return register


def write_settings(session, **values):
    """The portable copy's settings file with these values (the rest stay at their defaults)."""
    folder = os.path.dirname(session.install_program(session.program_path))
    body = "".join("<%s>%s</%s>" % (k, v, k) for k, v in values.items())
    with open(os.path.join(folder, "Lumiroom.xml"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                "<Configuration><Lumiroom>%s</Lumiroom></Configuration>\n" % body)
    session.give_to_user(folder)


def start_room(session, files=("one.txt", "two.txt", "three.txt")):
    for name in files:
        with open(os.path.join(session.desktop, name), "w") as f:
            f.write("text of %s\n" % name)
    session.give_to_user(session.home)
    process = session.start_program(session.program_path, QT_LOGGING_RULES=RULES)
    try:
        session.wait_for(lambda: process.poll() is not None or
                         "first picture shown" in session.log_text("program"), 90,
                         "the room showed no picture within 90 s")
    except TimeoutError as error:
        raise AssertionError("%s: %s" % (error, session.log_text("program")[-2000:]))
    check(process.poll() is None, "the program ended at start (status %s): %s" % (
        process.returncode, session.log_text("program")[-2000:]))
    time.sleep(1.5)  # the last configure and the frames after it
    return process


def configured_sizes(session):
    return [(int(w), int(h)) for w, h in re.findall(
        r"configured QWidgetWindow\([^)]*\) QSize\((\d+), (\d+)\)", session.log_text("program"))]


def room_as_window(session):
    return [w for w in session.sway_windows() if w.get("app_id") == "lumiroom"]


def shot(session, name, output=None):
    return read_png(session.screenshot(name, output=output))


def changed_fraction(before, after, box):
    x0, y0, x1, y1 = box
    total = changed = 0
    for y in range(y0, y1, 2):
        for x in range(x0, x1, 2):
            total += 1
            a, b = pixel(before, x, y), pixel(after, x, y)
            if max(abs(a[i] - b[i]) for i in range(3)) > 24:
                changed += 1
    return changed / max(total, 1)


def changed_bounds(before, after, box):
    """The bounding box (x0, y0, x1, y1) of the pixels that changed inside box, or None."""
    x0, y0, x1, y1 = box
    found = None
    for y in range(y0, y1):
        for x in range(x0, x1, 2):
            a, b = pixel(before, x, y), pixel(after, x, y)
            if max(abs(a[i] - b[i]) for i in range(3)) > 24:
                if found is None:
                    found = [x, y, x, y]
                found = [min(found[0], x), min(found[1], y), max(found[2], x), max(found[3], y)]
    return found


def paper_cells(picture, top, cell=24):
    """Cells of the floor that show an item's white paper picture: {(cx, cy): count}."""
    width, height, _, _ = picture
    cells = {}
    for y in range(top + (height - top) // 4, height, 2):
        for x in range(0, width, 2):
            r, g, b = pixel(picture, x, y)
            if min(r, g, b) > 225 and max(r, g, b) - min(r, g, b) < 16:
                key = (x // cell, y // cell)
                cells[key] = cells.get(key, 0) + 1
    return cells


def green_pixels(picture, top):
    width, height, _, _ = picture
    count = 0
    for y in range(top + (height - top) // 4, height, 2):
        for x in range(0, width, 2):
            r, g, b = pixel(picture, x, y)
            if g > r + 40 and g > b + 40:
                count += 1
    return count


def foot_window(session):
    """A foot terminal, floating over the room at FOOT_RECT, its background FOOT_COLOUR."""
    config = os.path.join(session.home, ".config", "foot")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "foot.ini"), "w") as f:
        f.write("[colors]\nbackground=%02x%02x%02x\n" % FOOT_COLOUR)
    session.give_to_user(session.home)
    process = session.spawn("foot", ["foot", "--app-id", "roomtest-front", "sleep", "100000"],
                            env=session.env())
    session.wait_for(lambda: [w for w in session.sway_windows()
                              if w.get("app_id") == "roomtest-front"], 30, "foot made no window")
    x, y, w, h = FOOT_RECT
    session.swaymsg('[app_id="roomtest-front"]', "floating", "enable, resize set %d %d, "
                    "move position %d %d" % (w, h, x, y))
    time.sleep(1)
    return process


def prepare(session, args, outputs, panel=False):
    """sway with these outputs, and a pointer and a keyboard that reach clients: a headless sway
    has no input devices, so the session's pointer moves and buttons go through a virtual
    pointer, and a virtual keyboard stays for the session."""
    session.program_path = args.program
    wlharness.need_tools("grim")
    session.start_sway(outputs, panel=panel)
    pointer = VirtualPointer(session.runtime, session.wayland_display)
    rects = [o["rect"] for o in session.sway_outputs()]
    extent = (max(r["x"] + r["width"] for r in rects), max(r["y"] + r["height"] for r in rects))
    buttons = {"button1": BTN_LEFT, "button3": BTN_RIGHT}
    session.pointer_to = lambda x, y: pointer.move_to(x, y, extent)
    session.press = lambda button="button1": pointer.button(buttons[button], True)
    session.release = lambda button="button1": pointer.button(buttons[button], False)
    # Likewise the seat has a keyboard only while a virtual one exists: wtype's own comes and
    # goes with each call, often before the client has taken the keyboard. One that sleeps for
    # the whole session keeps it there.
    wlharness.need_tools("wtype")
    session.spawn("keyboard", ["wtype", "-s", "3600000"], env=session.env())
    time.sleep(0.5)
    # Each wtype call is a keyboard of its own with its own keymap; its keys wait a moment after
    # it has come, so that the client has the keymap before them.
    keys = session.keys
    session.keys = lambda *args: keys("-s", "300", *args)


# --- the cases ----------------------------------------------------------------------------------


@case("layer-panel")
def layer_panel(args):
    """The room is no window but the background of the output: a window opened later is drawn
    over it, sway's bar keeps its strip, and the room's size is the output less the bar's
    exclusive zone."""
    with Session(keep=args.keep) as session:
        prepare(session, args, [(1280, 800)], panel=True)
        output = session.sway_outputs_with_area()[0]
        ux, uy, uw, uh = session.usable_area(output)
        check(uh < 800, "the bar took no exclusive zone")
        start_room(session)
        foot_window(session)
        check(not room_as_window(session), "the room is a window of sway's tree: %s" %
              room_as_window(session))
        sizes = configured_sizes(session)
        check(sizes and sizes[-1] == (uw, uh),
              "configured %s, the output less the bar is %dx%d" % (sizes, uw, uh))
        picture = shot(session, "room-behind-window")
        # The terminal in front, the room around it and below the bar.
        fx, fy, fw, fh = FOOT_RECT
        check(pixel(picture, fx + fw // 2, fy + fh // 2) == FOOT_COLOUR,
              "the window in front is not drawn over the room: %s" %
              (pixel(picture, fx + fw // 2, fy + fh // 2),))
        # The bar's strip is the bar's: the room starts below it.
        bar_colours = {pixel(picture, x, uy // 2) for x in range(300, 1000, 10)}
        check(len(bar_colours) <= 3, "the bar's strip shows the room: %s" % bar_colours)
        check(len({pixel(picture, x, y) for x in range(0, 1280, 40)
                   for y in range(uy + 5, 800, 40)}) > 20, "no room below the bar")


@case("layer-throw")
def layer_throw(args):
    """The pointer grabs an item of the room and throws it: the item's place changes."""
    with Session(keep=args.keep) as session:
        prepare(session, args, [(1280, 800)], panel=True)
        uy = session.usable_area(session.sway_outputs_with_area()[0])[1]
        start_room(session)
        before = shot(session, "throw-before")
        cells = paper_cells(before, uy)
        check(cells, "no item found on the floor")
        (cx, cy), _ = max(cells.items(), key=lambda item: item[1])
        start = (cx * 24 + 12, cy * 24 + 12)
        # A quick stroke to the right, let go while moving: a throw.
        end = (min(start[0] + 300, 1200), start[1] - 60)
        session.drag(start, end, steps=6)
        time.sleep(4)
        after = shot(session, "throw-after")
        left = paper_cells(after, uy).get((cx, cy), 0)
        check(left < cells[(cx, cy)] / 2,
              "the item at %s stayed (%d of %d paper pixels)" % (start, left, cells[(cx, cy)]))


@case("layer-menu")
def layer_menu(args):
    """A right click on the room opens its context menu over the room at the click, its submenu
    opens beside it; Escape closes them, and so does a click on the room outside the menu."""
    with Session(keep=args.keep) as session:
        prepare(session, args, [(1280, 800)], panel=True)
        uy = session.usable_area(session.sway_outputs_with_area()[0])[1]
        start_room(session)
        click = (400, uy + 300)
        session.pointer_to(*click)
        time.sleep(0.5)
        before = shot(session, "menu-before")
        session.click(*click, button="button3")
        time.sleep(1.5)
        opened = shot(session, "menu-open")
        # (The room's caption line at its top changes with the hover; it is left out.)
        bounds = changed_bounds(before, opened, (0, uy + 60, 1280, 800))
        check(bounds is not None, "no menu appeared")
        log("menu drawn at", bounds)
        check(abs(bounds[0] - click[0]) <= 6 and abs(bounds[1] - click[1]) <= 6,
              "the menu's corner %s is not at the click %s" % (bounds[:2], click))
        check(bounds[2] - bounds[0] > 80 and bounds[3] - bounds[1] > 80,
              "too small for a menu: %s" % bounds)
        check(not room_as_window(session) and not session.sway_windows(),
              "the menu became a window: %s" % session.sway_windows())
        # The first entry's submenu opens beside the menu, over the room too.
        session.pointer_to(click[0] + 40, click[1] + 10)
        time.sleep(1.5)
        sub = changed_bounds(before, shot(session, "menu-submenu"),
                             (bounds[2] + 2, uy + 60, 1280, 800))
        check(sub is not None and sub[2] - sub[0] > 40,
              "no submenu beside the menu: %s" % (sub,))
        # Escape closes the submenu, a second one the menu.
        session.keys("-k", "Escape", "-s", "500", "-k", "Escape")
        time.sleep(1)
        closed = shot(session, "menu-escape")
        check(changed_fraction(before, closed, tuple(bounds)) < 0.05, "Escape left the menu open")
        # Again, and a click on the room beside it closes it.
        session.click(*click, button="button3")
        time.sleep(1.5)
        check(changed_fraction(before, shot(session, "menu-again"), tuple(bounds)) > 0.3,
              "the menu did not open again")
        session.click(1100, uy + 100)
        time.sleep(1)
        check(changed_fraction(before, shot(session, "menu-click-outside"), tuple(bounds)) < 0.05,
              "a click beside the menu left it open")


@case("layer-keyboard")
def layer_keyboard(args):
    """A click on the room gives it the keyboard: Ctrl+A selects every item, F2 opens the rename
    box of the item under the pointer as a window over the room, Escape closes it."""
    with Session(keep=args.keep) as session:
        prepare(session, args, [(1280, 800)], panel=True)
        uy = session.usable_area(session.sway_outputs_with_area()[0])[1]
        start_room(session)
        before = shot(session, "keys-before")
        cells = paper_cells(before, uy)
        check(len(cells) >= 3, "not the three items on the floor: %s" % cells)
        (cx, cy), _ = max(cells.items(), key=lambda item: item[1])
        at = (cx * 24 + 12, cy * 24 + 12)
        session.pointer_to(*at)
        time.sleep(0.5)
        session.click(*at)
        time.sleep(0.5)
        # Selected items lie on a green ground: far more green on the floor than before (the
        # Trash's picture alone). The injected keys now and then lose a first key on this sway:
        # Ctrl+A (which changes nothing when repeated) gets three tries.
        base = green_pixels(before, uy)
        for attempt in range(3):
            session.keys("-M", "ctrl", "a", "-m", "ctrl")
            time.sleep(1.5)
            selected = shot(session, "keys-select-all")
            if green_pixels(selected, uy) > 2 * base + 200:
                break
        check(green_pixels(selected, uy) > 2 * base + 200,
              "Ctrl+A selected not every item: %d green pixels, %d before" %
              (green_pixels(selected, uy), base))
        session.keys("-k", "F2")
        renames = lambda: [w for w in session.sway_windows() if "Rename" in (w.get("name") or "")]
        session.wait_for(renames, 20, "F2 opened no rename box")
        time.sleep(1)
        shot(session, "keys-rename")
        check(renames()[0].get("type") == "floating_con",
              "the rename box is no window over the room: %s" % renames()[0].get("type"))
        session.keys("-k", "Escape")
        session.wait_for(lambda: not renames(), 20, "Escape left the rename box open")


def room_on(session, name, label="output"):
    return distinct_colours(shot(session, "%s-%s" % (label, name), output=name), step=16) > 50


@case("layer-two-outputs")
def layer_two_outputs(args):
    """With two outputs the room lies on the one MonitorNo names, at that output's size."""
    for number, (name, size) in enumerate((("HEADLESS-1", (1280, 800)),
                                           ("HEADLESS-2", (1024, 768)))):
        with Session(keep=args.keep) as session:
            prepare(session, args, [(1280, 800), (1024, 768)])
            write_settings(session, MonitorNo=number)
            start_room(session)
            other = "HEADLESS-2" if number == 0 else "HEADLESS-1"
            label = "monitor%d" % number
            session.screenshot(label + "-layout")
            check(room_on(session, name, label), "MonitorNo %d: no room on %s" % (number, name))
            check(not room_on(session, other, label),
                  "MonitorNo %d: the room on %s" % (number, other))
            check(configured_sizes(session)[-1] == size,
                  "MonitorNo %d: configured %s" % (number, configured_sizes(session)))


@case("layer-output-added")
def layer_output_added(args):
    """An output that comes leaves the room on its own; a new resolution of the room's output
    resizes the room. (A headless sway 1.7 cannot take an output away: `output X disable`
    fails to commit, so the output going is not shown here.)"""
    with Session(keep=args.keep) as session:
        prepare(session, args, [(1280, 800)])
        start_room(session)
        check(configured_sizes(session)[-1] == (1280, 800),
              "not on the output: %s" % configured_sizes(session))
        session.swaymsg("create_output")
        session.wait_for(lambda: len(session.sway_outputs()) == 2, 20, "no second output")
        added = [o for o in session.sway_outputs() if o["name"] != "HEADLESS-1"][0]
        time.sleep(2)
        check(room_on(session, "HEADLESS-1"), "the room left its output")
        check(not room_on(session, added["name"]), "the room on the new output")
        session.swaymsg("output", "HEADLESS-1", "resolution", "1024x768")
        session.wait_for(lambda: configured_sizes(session)[-1] == (1024, 768), 30,
                         "the room did not follow the new resolution: %s" %
                         configured_sizes(session))
        time.sleep(1.5)
        check(room_on(session, "HEADLESS-1"), "no room after the resolution change")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", default="build/bin/lumiroom")
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--keep", help="folder for the screenshots (kept)")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    if args.keep:
        args.keep = os.path.join(os.path.abspath(args.keep), args.case)
    wlharness.run_test(lambda: CASES[args.case](args))


if __name__ == "__main__":
    main()
