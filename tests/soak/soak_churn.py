"""The second process of a soak run: it churns the desktop folder while the room is driven.

At random intervals it makes files with unique known contents (each starts with a mark and its
id, soak_checks.file_header), folders holding a few such files, symbolic links (to entries of
the folder, now and then to nothing or to the folder itself), renames entries and deletes them.
Every step is written to a journal before the next one, so the checker knows what the churn
itself did:

    create ID SHA256 PATH     a file was made whole (written under a hidden name, then renamed)
    remove ID PATH            the churn deleted a file carrying ID (one copy of it)
    folder PATH | link PATH   a folder or a link was made
    rename OLD -> NEW         an entry was renamed (never over an existing name)

The churn never overwrites: renames refuse a taken name (renameat2 with RENAME_NOREPLACE), and
new files take names nothing has.
"""

import ctypes
import errno
import os
import random
import time

import soak_checks

_libc = ctypes.CDLL(None, use_errno=True)
_AT_FDCWD = -100
_RENAME_NOREPLACE = 1

# Names of every shape the room must keep apart and write into its layout file: spaces,
# markup characters, quotes, accents, other scripts, a name with no extension, a dot inside.
NAME_SHAPES = [
    "note-{n}.txt",
    "data {n}.dat",
    "plain-{n}",
    "a&b <{n}>.txt",
    "quote'{n}\".txt",
    "\u00e9t\u00e9-{n}.txt",
    "\u65e5\u672c\u8a9e-{n}.txt",
    "many.dots.{n}.tar.txt",
    "#hash;semi {n}.txt",
    "percent%20{n}.txt",
]


def rename_no_replace(old, new):
    """Renames old to new unless new exists; False when new is taken or old is gone."""
    result = _libc.renameat2(
        _AT_FDCWD, os.fsencode(old), _AT_FDCWD, os.fsencode(new), _RENAME_NOREPLACE
    )
    if result == 0:
        return True
    err = ctypes.get_errno()
    if err in (errno.EEXIST, errno.ENOENT, errno.ENOTEMPTY, errno.ENOTDIR, errno.EISDIR):
        return False
    if err in (errno.EINVAL, errno.ENOSYS):  # a file system without the flag
        if os.path.lexists(new):
            return False
        try:
            os.rename(old, new)
            return True
        except OSError:
            return False
    raise OSError(err, os.strerror(err), old)


class Churn:
    def __init__(self, desktop, journal_path, seed, low=8, high=40):
        self.desktop = desktop
        self.random = random.Random(seed)
        self.seed = seed
        self.low = low
        self.high = high
        self.counter = 0
        self.journal = open(journal_path, "ab", buffering=0)
        self.counts = {"create": 0, "folder": 0, "link": 0, "rename": 0, "remove": 0, "failed": 0}

    def close(self):
        self.journal.close()

    def note(self, text):
        self.journal.write(text.encode("utf-8", "surrogateescape") + b"\n")

    def next_id(self):
        self.counter += 1
        return "%d-%d" % (self.seed, self.counter)

    def fresh_name(self, folder, shape=None):
        for _ in range(100):
            self.counter += 1
            name = (shape or self.random.choice(NAME_SHAPES)).format(n=self.counter)
            if not os.path.lexists(os.path.join(folder, name)):
                return name
        raise RuntimeError("no free name in " + folder)

    def make_file(self, folder):
        """A file with unique content, written under a hidden name and renamed into place, so the
        room (and anything it copies) never sees it half written."""
        item_id = self.next_id()
        r = self.random
        if r.random() < 0.5:
            body = "".join(
                r.choice("abcdefghij klmnop\n") for _ in range(r.randint(0, 2000))
            ).encode()
        else:
            body = bytes(r.getrandbits(8) for _ in range(r.randint(0, 6000)))
        data = soak_checks.file_header(item_id) + body
        name = self.fresh_name(folder)
        temporary = os.path.join(folder, ".soak-%s.part" % item_id)
        with open(temporary, "wb") as f:
            f.write(data)
        path = os.path.join(folder, name)
        if not rename_no_replace(temporary, path):
            os.unlink(temporary)
            self.counts["failed"] += 1
            return None
        self.note("create %s %s %s" % (item_id, soak_checks.digest(data), path))
        self.counts["create"] += 1
        return path

    def make_folder(self):
        name = self.fresh_name(self.desktop, "folder-{n}")
        path = os.path.join(self.desktop, name)
        temporary = os.path.join(self.desktop, ".soak-folder-%d" % self.counter)
        os.mkdir(temporary)
        self.note("folder %s" % path)
        for _ in range(self.random.randint(0, 3)):
            self.make_file(temporary)
        if rename_no_replace(temporary, path):
            self.counts["folder"] += 1
            # The files inside were noted under the temporary name; their ids are what counts.
        else:
            self.remove_entry(temporary)
            self.counts["failed"] += 1

    def make_link(self, entries):
        name = self.fresh_name(self.desktop, "link-{n}")
        chance = self.random.random()
        if entries and chance < 0.85:
            target = self.random.choice(entries)
        elif chance < 0.9:
            target = "."  # a loop: the desktop folder inside itself
        else:
            target = "nothing-%d" % self.counter  # a dangling link
        path = os.path.join(self.desktop, name)
        try:
            os.symlink(target, path)
        except FileExistsError:
            self.counts["failed"] += 1
            return
        self.note("link %s -> %s" % (path, target))
        self.counts["link"] += 1

    def rename_entry(self, entries):
        if not entries:
            return
        old = os.path.join(self.desktop, self.random.choice(entries))
        if os.path.isdir(old) and not os.path.islink(old):
            new_name = self.fresh_name(self.desktop, "folder-{n}")
        elif os.path.islink(old):
            new_name = self.fresh_name(self.desktop, "link-{n}")
        else:
            new_name = self.fresh_name(self.desktop)
        new = os.path.join(self.desktop, new_name)
        if rename_no_replace(old, new):
            self.note("rename %s -> %s" % (old, new))
            self.counts["rename"] += 1
        else:
            self.counts["failed"] += 1

    def remove_file(self, path):
        """Deletes one file, journalling the id it carried; False when it was gone already."""
        try:
            with open(path, "rb") as f:
                item_id = soak_checks.read_id(f.read(256))
        except OSError:
            item_id = None
        try:
            os.unlink(path)
        except FileNotFoundError:
            return False
        if item_id is not None:
            self.note("remove %s %s" % (item_id, path))
        return True

    def remove_entry(self, path):
        """Deletes a file, a link or a whole folder; every file's id is journalled once it is
        gone."""
        if os.path.islink(path) or not os.path.isdir(path):
            if os.path.islink(path):
                try:
                    os.unlink(path)
                    return True
                except FileNotFoundError:
                    return False
            return self.remove_file(path)
        for folder, subfolders, files in os.walk(path, topdown=False):
            for name in files:
                self.remove_file(os.path.join(folder, name))
            for name in subfolders:
                sub = os.path.join(folder, name)
                try:
                    if os.path.islink(sub):
                        os.unlink(sub)
                    else:
                        os.rmdir(sub)
                except OSError:
                    pass
        try:
            os.rmdir(path)
        except OSError:
            # Something new came into it meanwhile (the room pasted into it? it cannot), or it
            # went away: try again next time.
            return False
        return True

    def step(self):
        """One churn step; returns how long to wait before the next (seconds)."""
        entries = [n for n in os.listdir(self.desktop) if not n.startswith(".")]
        r = self.random
        crowded = len(entries) > self.high
        sparse = len(entries) < self.low
        if crowded:
            weights = {"create": 0, "folder": 0, "link": 0, "rename": 1, "remove": 8}
        elif sparse:
            weights = {"create": 6, "folder": 2, "link": 1, "rename": 1, "remove": 0}
        else:
            weights = {"create": 5, "folder": 1, "link": 1, "rename": 3, "remove": 4}
        op = r.choices(list(weights), list(weights.values()))[0]
        if op == "create":
            self.make_file(self.desktop)
        elif op == "folder":
            self.make_folder()
        elif op == "link":
            self.make_link(entries)
        elif op == "rename":
            self.rename_entry(entries)
        elif op == "remove" and entries:
            if self.remove_entry(os.path.join(self.desktop, r.choice(entries))):
                self.counts["remove"] += 1
            else:
                self.counts["failed"] += 1
        if crowded:
            return r.uniform(0.02, 0.2)
        return r.expovariate(1.5) if r.random() < 0.9 else r.uniform(2.0, 5.0)

    def seed_desktop(self, count):
        for _ in range(count):
            self.make_file(self.desktop)
        self.make_folder()
        self.make_link([n for n in os.listdir(self.desktop) if not n.startswith(".")])


def run(desktop, journal_path, seed, pause_request, paused, stop, counts_out):
    """The churn process's body: steps until stop is set; while pause_request is set it finishes
    its step, sets paused and waits."""
    churn = Churn(desktop, journal_path, seed)
    churn.counter = 1000000  # names and ids apart from those the seeding made
    while not stop.is_set():
        if pause_request.is_set():
            paused.set()
            while pause_request.is_set() and not stop.is_set():
                time.sleep(0.05)
            paused.clear()
            continue
        try:
            wait = churn.step()
        except OSError as error:
            churn.counts["failed"] += 1
            churn.note("error %s" % error)
            wait = 0.1
        for key, value in churn.counts.items():
            counts_out[key] = value
        deadline = time.monotonic() + min(wait, 5.0)
        while time.monotonic() < deadline and not pause_request.is_set() and not stop.is_set():
            time.sleep(min(0.05, max(0.0, deadline - time.monotonic())))
    churn.close()
    paused.set()
