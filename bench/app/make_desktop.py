#!/usr/bin/env python3
"""Fills a desktop folder with COUNT items, the same ones on every call.

    make_desktop.py FOLDER COUNT

The mix of a busy desktop, as for 300 items: 200 text files, 40 PNG pictures, 20 folders,
20 launchers (.desktop files) and 20 symbolic links; other counts keep these shares. Pictures
are 256 x 192 gradients, each with its own colours; links point at text files and folders of
the same desktop (relative, so the folder can be copied). FOLDER must be empty or missing.
"""
import os
import struct
import sys
import zlib


def png(width, height, pixel):
    """A PNG file's bytes; pixel(x, y) gives (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # no filter
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def picture(index):
    base = ((index * 73) % 256, (index * 151) % 256, (index * 211) % 256)

    def pixel(x, y):
        stripe = 40 if ((x + index * 7) // 16 + y // 16) % 2 else 0
        return (min(255, (base[0] + x) % 256 + stripe // 2), (base[1] + y) % 256,
                max(0, (base[2] + (x + y) // 2) % 256 - stripe))

    return png(256, 192, pixel)


def mix(count):
    """The number of each kind of item: text, pictures, folders, launchers, links."""
    pictures = round(count * 40 / 300)
    folders = launchers = links = round(count * 20 / 300)
    return count - pictures - folders - launchers - links, pictures, folders, launchers, links


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    folder, count = sys.argv[1], int(sys.argv[2])
    os.makedirs(folder, exist_ok=True)
    if os.listdir(folder):
        sys.exit(f"make_desktop: {folder} is not empty")
    texts, pictures, folders, launchers, links = mix(count)

    for i in range(1, texts + 1):
        with open(os.path.join(folder, f"note {i:04d}.txt"), "w") as f:
            f.write(f"Note {i}\n" + "Some words of a note on the desktop.\n" * (1 + i % 7))
    for i in range(1, pictures + 1):
        with open(os.path.join(folder, f"picture {i:04d}.png"), "wb") as f:
            f.write(picture(i))
    for i in range(1, folders + 1):
        inner = os.path.join(folder, f"folder {i:04d}")
        os.mkdir(inner)
        for j in range(1, 4):
            with open(os.path.join(inner, f"file {j}.txt"), "w") as f:
                f.write(f"File {j} of folder {i}\n")
    for i in range(1, launchers + 1):
        path = os.path.join(folder, f"launcher-{i:04d}.desktop")
        with open(path, "w") as f:
            f.write("[Desktop Entry]\nType=Application\n"
                    f"Name=Launcher {i}\nExec=true\nIcon=utilities-terminal\nTerminal=false\n")
        os.chmod(path, 0o755)
    for i in range(1, links + 1):
        # Every third link goes to a folder (when there is one), the others to text files.
        if folders and i % 3 == 0:
            target = f"folder {1 + (i - 1) % folders:04d}"
        else:
            target = f"note {1 + (i - 1) % max(texts, 1):04d}.txt"
        os.symlink(target, os.path.join(folder, f"link {i:04d}"))


if __name__ == "__main__":
    main()
