#!/usr/bin/env python3
"""Grabs the root window of $DISPLAY over and over, for timing a program's start.

    grab_frames.py [--interval S] [--max S] [--stop FILE] [--ignore WxH+X+Y]...
                   OUT_DIR START_FILE

Each grab is a raw picture (width x height, 4 bytes a pixel: blue, green, red, undefined), read
by ImageMagick as "bgra:" with -size WxH -depth 8 -alpha off. Rectangles given with --ignore (a part of the
picture that changes by itself, such as a turning title) are painted black in every grab. A
grab equal to the one before is not written again. OUT_DIR/frames.txt gets one line per grab,
"SECONDS FILE": the moment the grab began, counted from the program's start, and the picture.

Python and libX11 take a while to load on a busy machine, so the caller starts this first and
waits for OUT_DIR/size.txt ("WxH"): the grabber is then ready. The caller then writes the
program's start (seconds since the epoch) into START_FILE, through a temporary name and a
rename, and starts the program; grabbing begins at once. With --once the start is not waited
for: one picture is grabbed (OUT_DIR/00001.bgra) and the grabber ends.

It stops --max seconds after the start, or after one more grab once the --stop file exists
(the caller makes it when the program has gone quiet).

Only the Python standard library and libX11 (through ctypes) are used: one process grabs every
frame, with no process start per frame.
"""
import argparse
import ctypes
import ctypes.util
import hashlib
import os
import sys
import time


class XImage(ctypes.Structure):
    # The start of Xlib's XImage, up to the fields read here.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_char)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


def rectangle(text):
    """WxH+X+Y as (x, y, w, h)."""
    size, _, place = text.partition("+")
    w, _, h = size.partition("x")
    x, _, y = place.partition("+")
    try:
        return int(x), int(y), int(w), int(h)
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a rectangle WxH+X+Y: {text}")


def blacken(data, width, height, rectangles):
    """Paints the rectangles black in a picture of 4 bytes a pixel."""
    if not rectangles:
        return data
    picture = bytearray(data)
    for x, y, w, h in rectangles:
        x0, x1 = max(0, x), min(width, x + w)
        if x0 >= x1:
            continue
        for row in range(max(0, y), min(height, y + h)):
            begin = (row * width + x0) * 4
            picture[begin:begin + (x1 - x0) * 4] = bytes((x1 - x0) * 4)
    return bytes(picture)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--interval", type=float, default=0.1)
    parser.add_argument("--max", type=float, default=60.0)
    parser.add_argument("--stop", default="")
    parser.add_argument("--ignore", action="append", default=[], type=rectangle)
    parser.add_argument("--once", action="store_true")
    parser.add_argument("out_dir")
    parser.add_argument("start_file", nargs="?", default="")
    args = parser.parse_args()
    out_dir = args.out_dir

    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XDefaultScreen.argtypes = [ctypes.c_void_p]
    xlib.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xlib.XGetImage.restype = ctypes.POINTER(XImage)
    xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                               ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xlib.XFree.argtypes = [ctypes.c_void_p]

    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("grab_frames: cannot open display " + os.environ.get("DISPLAY", "(unset)"))
    root = xlib.XDefaultRootWindow(display)
    screen = xlib.XDefaultScreen(display)
    width, height = xlib.XDisplayWidth(display, screen), xlib.XDisplayHeight(display, screen)
    all_planes, z_pixmap = 0xFFFFFFFF, 2
    size_file = os.path.join(out_dir, "size.txt")
    with open(size_file + ".new", "w") as f:
        f.write(f"{width}x{height}\n")
    os.rename(size_file + ".new", size_file)

    if args.once:
        start_file = os.path.join(out_dir, "start")
        with open(start_file, "w") as f:
            f.write(f"{time.time()}\n")
    else:
        start_file = args.start_file
    waited = time.time()
    while not os.path.exists(start_file):
        if time.time() - waited > 120:
            sys.exit("grab_frames: the program was not started within 120 s")
        time.sleep(0.002)
    with open(start_file) as f:
        start = float(f.read())

    index = open(os.path.join(out_dir, "frames.txt"), "w", buffering=1)
    last_digest, last_name = None, None
    count = 0
    stopping = False
    while True:
        began = time.time()
        elapsed = began - start
        if elapsed > args.max:
            break
        image = xlib.XGetImage(display, root, 0, 0, width, height, all_planes, z_pixmap)
        if not image:
            sys.exit("grab_frames: XGetImage failed")
        img = image.contents
        bits, line = img.bits_per_pixel, img.bytes_per_line
        if bits != 32:
            sys.exit(f"grab_frames: {bits} bits a pixel; a 24-bit screen is needed")
        data = ctypes.string_at(img.data, line * height)
        # Xlib's XDestroyImage is a macro (a function pointer in the image): free its data and
        # the structure directly, as the default destroyer does.
        xlib.XFree(img.data)
        xlib.XFree(image)
        if line != width * 4:
            rows = [data[y * line:y * line + width * 4] for y in range(height)]
            data = b"".join(rows)
        data = blacken(data, width, height, args.ignore)
        digest = hashlib.blake2b(data, digest_size=16).digest()
        if digest != last_digest:
            count += 1
            last_name = f"{count:05d}.bgra"
            with open(os.path.join(out_dir, last_name), "wb") as f:
                f.write(data)
            last_digest = digest
        index.write(f"{elapsed:.3f} {last_name}\n")
        if args.once or stopping:
            break
        # The grab after the request to stop is the last.
        stopping = bool(args.stop) and os.path.exists(args.stop)
        pause = args.interval - (time.time() - began)
        if pause > 0:
            time.sleep(pause)


if __name__ == "__main__":
    main()
