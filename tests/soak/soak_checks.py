"""What the soak run checks, as functions of files on the disk and of the churn's ledger.

Nothing here starts a process or touches the display: the soak driver (soak.py) calls these
at every check, and test_soak_checks.py feeds them small fixtures.
"""

import hashlib
import math
import os
import re

# Every file the churn writes starts with this line: MARK, its id, a newline. The rest is
# random text or bytes. A file that carries the mark but not the content the ledger recorded
# for its id was overwritten or damaged.
MARK = b"lumiroom-soak "

# The room spans x and z from -10 to 10 and y from 0 (floor) to 20 (ceiling).
ROOM_HALF_WIDTH = 10.0
ROOM_HEIGHT = 20.0
# Rounding of the numbers in the file.
ROOM_EPSILON = 1e-3

TRASH_KEY = "trash:///"


def file_header(item_id):
    return MARK + item_id.encode() + b"\n"


def read_id(data):
    """The churn id a file's bytes carry, or None when they carry none."""
    if not data.startswith(MARK):
        return None
    end = data.find(b"\n", len(MARK))
    if end < 0:
        return None
    return data[len(MARK) : end].decode("ascii", "replace")


def digest(data):
    return hashlib.sha256(data).hexdigest()


# --- The layout file ---------------------------------------------------------------------------

_ITEM = re.compile(rb"<Item\b([^>]*?)/?>", re.S)
_ATTRIBUTE = re.compile(rb'([A-Za-z_][\w.-]*)\s*=\s*"([^"]*)"')
_REFERENCE = re.compile(rb"&(#x[0-9A-Fa-f]+|#[0-9]+|amp|lt|gt|quot|apos);")
_NAMED = {b"amp": b"&", b"lt": b"<", b"gt": b">", b"quot": b'"', b"apos": b"'"}


def _unescape(value):
    # The file is declared ISO-8859-1, and the writer turns bytes 128 to 255 into "&#xhh;":
    # a reference below 256 is one byte of the path's own (UTF-8) bytes.
    def one(match):
        ref = match.group(1)
        if ref.startswith(b"#x"):
            code = int(ref[2:], 16)
        elif ref.startswith(b"#"):
            code = int(ref[1:])
        else:
            return _NAMED[ref]
        if code < 256:
            return bytes([code])
        return chr(code).encode("utf-8")

    return _REFERENCE.sub(one, value)


class LayoutItem:
    def __init__(self, path, attributes):
        self.path = path  # the record's "Path": a local path, or trash:///
        self.attributes = attributes

    def number(self, name):
        text = self.attributes.get(name)
        if text is None:
            return None
        try:
            return float(text.replace(",", "."))
        except ValueError:
            return None

    def position(self):
        return tuple(self.number("Position_%d" % i) for i in range(3))


def parse_layout(data):
    """The records of a layout file's bytes, in file order. Raises ValueError when the bytes do
    not look like a layout file at all (no declaration, no root)."""
    if not data.lstrip(b"\xef\xbb\xbf").startswith(b"<?xml"):
        raise ValueError("the file does not start with an XML declaration")
    items = []
    for match in _ITEM.finditer(data):
        attributes = {}
        for name, value in _ATTRIBUTE.findall(match.group(1)):
            attributes.setdefault(
                name.decode("ascii"), _unescape(value).decode("utf-8", "surrogateescape")
            )
        items.append(LayoutItem(attributes.get("Path"), attributes))
    if not items and b"<Lumiroom_Items" not in data and data.count(b"<") > 1:
        raise ValueError("the file holds no layout root")
    return items


def check_room(items):
    """Faults of the records' places: every number of the matrix is a finite number, and every
    item lies inside the room."""
    faults = []
    names = ["Front_%d" % i for i in range(4)] + ["Up_%d" % i for i in range(4)]
    names += ["Right_%d" % i for i in range(4)] + ["Position_%d" % i for i in range(4)]
    for item in items:
        bad = [n for n in names if item.number(n) is None or not math.isfinite(item.number(n))]
        if bad:
            faults.append(
                "%s: matrix cells %s are missing or not numbers" % (item.path, ", ".join(bad))
            )
            continue
        x, y, z = item.position()
        limit = ROOM_HALF_WIDTH + ROOM_EPSILON
        if abs(x) > limit or abs(z) > limit or y < -ROOM_EPSILON or y > ROOM_HEIGHT + ROOM_EPSILON:
            faults.append("%s: at (%.3f, %.3f, %.3f), outside the room" % (item.path, x, y, z))
    return faults


def listed_names(folder):
    """The desktop folder's entries the room shows: not hidden (a leading '.'), not backups
    (a trailing '~')."""
    try:
        names = os.listdir(folder)
    except FileNotFoundError:
        return []
    return sorted(n for n in names if not n.startswith(".") and not n.endswith("~"))


def compare_layout(items, folder):
    """Differences between the records and the desktop folder: records of paths that are not
    there, entries without a record, paths recorded twice. Returns (missing, extra, twice):
    missing are entries of the folder without a record, extra records without an entry."""
    recorded = [item.path for item in items]
    seen = set()
    twice = sorted({p for p in recorded if p in seen or seen.add(p)})
    expected = {os.path.join(folder, n) for n in listed_names(folder)} | {TRASH_KEY}
    recorded_set = set(recorded)
    missing = sorted(expected - recorded_set)
    extra = sorted(recorded_set - expected)
    return missing, extra, twice


# --- Files ---------------------------------------------------------------------------------------


class Ledger:
    """What the churn did, read from its journal: one line per step, "create ID SHA256 PATH" or
    "remove ID PATH". A line cut off (the churn was stopped while writing) is ignored."""

    def __init__(self):
        self.created = {}  # id -> sha256 of its whole content
        self.removed = set()  # ids the churn itself deleted (at least one copy)
        self.steps = 0

    def read(self, journal_path):
        self.__init__()
        try:
            with open(journal_path, "rb") as journal:
                lines = journal.read().split(b"\n")
        except FileNotFoundError:
            return self
        for line in lines[:-1]:  # the last piece has no newline yet, or is empty
            self.apply(line.decode("utf-8", "surrogateescape"))
        return self

    def apply(self, line):
        words = line.split(" ", 3)
        if len(words) >= 3 and words[0] == "create":
            self.created[words[1]] = words[2]
            self.steps += 1
        elif len(words) >= 2 and words[0] == "remove":
            self.removed.add(words[1])
            self.steps += 1
        elif words and words[0] in ("folder", "link", "rename"):
            self.steps += 1


def scan_files(root):
    """Every regular file below root (symbolic links are neither followed nor read): a list of
    (path, bytes read)."""
    found = []
    for folder, subfolders, files in os.walk(root, followlinks=False):
        subfolders[:] = [s for s in subfolders if not os.path.islink(os.path.join(folder, s))]
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            try:
                with open(path, "rb") as f:
                    found.append((path, f.read()))
            except (FileNotFoundError, NotADirectoryError, IsADirectoryError, PermissionError):
                continue
    return found


def trash_records(trash):
    """Trash/files entries that have no info/<name>.trashinfo record, and those that do, as
    (without, with) sets of entry names."""
    files = os.path.join(trash, "files")
    info = os.path.join(trash, "info")
    try:
        entries = set(os.listdir(files))
    except FileNotFoundError:
        return set(), set()
    try:
        records = {n[: -len(".trashinfo")] for n in os.listdir(info) if n.endswith(".trashinfo")}
    except FileNotFoundError:
        records = set()
    return entries - records, entries & records


def check_files(ledger, desktop, trash):
    """Faults of the churn's files: every file the churn made and did not delete itself is in
    the desktop folder (at any depth, under any name) or in the Trash with its record, with the
    content it was made with; no file carries a churn id with other content.

    Returns (faults, figures): figures counts the files found in each place."""
    faults = []
    where = {}  # id -> places it was found whole
    figures = {"desktop": 0, "trash": 0, "foreign": 0}
    without_record, _ = trash_records(trash)
    places = [("desktop", desktop, None), ("trash", os.path.join(trash, "files"), without_record)]
    for place, root, unrecorded in places:
        for path, data in scan_files(root):
            item_id = read_id(data)
            if item_id is None:
                figures["foreign"] += 1
                continue
            expected = ledger.created.get(item_id)
            if expected is None:
                faults.append("%s carries the id %s, which the churn never wrote" % (path, item_id))
                continue
            if digest(data) != expected:
                faults.append(
                    "%s (id %s) does not hold what the churn wrote: overwritten or damaged "
                    "(%d bytes now)" % (path, item_id, len(data))
                )
                continue
            if unrecorded is not None:
                top = os.path.relpath(path, root).split(os.sep)[0]
                if top in unrecorded:
                    faults.append(
                        "%s is in the Trash without its info/%s.trashinfo record" % (path, top)
                    )
                    continue
            figures[place] += 1
            where.setdefault(item_id, set()).add(place)
    lost = sorted(i for i in ledger.created if i not in ledger.removed and i not in where)
    for item_id in lost:
        faults.append(
            "the file with id %s is lost: neither on the desktop nor in the Trash" % item_id
        )
    return faults, figures


# --- The program's state -------------------------------------------------------------------------

FATAL_PATTERNS = re.compile(
    r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|WARNING: ThreadSanitizer|runtime error:|"
    r"Segmentation fault|terminate called|Aborted|Fatal:|QFATAL|double free|corrupted"
)


def fatal_lines(log_text):
    """Lines of the program's output that tell of a crash or a sanitizer's report."""
    return [line for line in log_text.splitlines() if FATAL_PATTERNS.search(line)]


def status_kib(pid, field):
    """VmRSS, VmHWM ... of a process in KiB, or None when it has ended."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        return None
    return None


def memory_verdict(baseline_kib, later_kib, ratio=0.5, floor_kib=150 * 1024):
    """Whether the resident memory after the warm-up grew beyond its margin: more than
    max(floor, ratio x baseline) above the baseline. Returns a fault text or None."""
    if baseline_kib is None or later_kib is None:
        return None
    margin = max(floor_kib, int(baseline_kib * ratio))
    if later_kib > baseline_kib + margin:
        return (
            "resident memory grew from %.0f MiB after the warm-up to %.0f MiB (margin %.0f MiB)"
            % (
                baseline_kib / 1024,
                later_kib / 1024,
                margin / 1024,
            )
        )
    return None
