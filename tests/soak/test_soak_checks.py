"""The soak run's checks must see the faults they are there for: a check that never fails proves
nothing. Small fixtures of a desktop folder, a Trash and a layout file, each with one fault."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import soak_checks  # noqa: E402
import soak_churn  # noqa: E402


def record(path, x=0.0, y=0.1, z=0.0, extra=""):
    cells = [
        "1",
        "0",
        "0",
        "0",
        "0",
        "1",
        "0",
        "0",
        "0",
        "0",
        "1",
        "0",
        repr(x),
        repr(y),
        repr(z),
        "1",
    ]
    names = ["Front_%d" % i for i in range(4)] + ["Up_%d" % i for i in range(4)]
    names += ["Right_%d" % i for i in range(4)] + ["Position_%d" % i for i in range(4)]
    attributes = " ".join('%s="%s"' % (n, v) for n, v in zip(names, cells))
    return '  <Item No="1" Path="%s" IconType="0" IconSize="7" %s%s/>\r\n' % (
        path,
        attributes,
        extra,
    )


def layout(*records):
    return (
        '<?xml version="1.0" encoding="iso-8859-1"?>\r\n<Lumiroom_Items>\r\n%s</Lumiroom_Items>\r\n'
        % "".join(records)
    ).encode("latin-1")


class LayoutFileTests(unittest.TestCase):
    def test_paths_come_back_as_the_folder_names_them(self):
        # The writer escapes markup and turns each byte from 128 up into "&#xhh;".
        cases = [
            ("/d/plain.txt", "/d/plain.txt"),
            ("/d/a&amp;b &lt;4&gt;.txt", "/d/a&b <4>.txt"),
            ("/d/quote&apos;1&quot;.txt", "/d/quote'1\".txt"),
            ("/d/&#xC3;&#xA9;t&#xC3;&#xA9;.txt", "/d/\u00e9t\u00e9.txt"),
            ("/d/&#xE6;&#x97;&#xA5;.txt", "/d/\u65e5.txt"),
            ("trash:///", "trash:///"),
        ]
        for written, expected in cases:
            with self.subTest(written=written):
                items = soak_checks.parse_layout(layout(record(written)))
                self.assertEqual([i.path for i in items], [expected])

    def test_places_outside_the_room_or_not_numbers_are_faults(self):
        cases = [
            ((0.0, 0.1, 0.0), True),
            ((9.9, 19.9, -9.9), True),
            ((10.0004, 0.1, 0.0), True),  # rounding of the file
            ((10.5, 0.1, 0.0), False),
            ((0.0, 0.1, -10.2), False),
            ((0.0, -0.5, 0.0), False),
            ((0.0, 20.5, 0.0), False),
        ]
        for (x, y, z), inside in cases:
            with self.subTest(place=(x, y, z)):
                faults = soak_checks.check_room(
                    soak_checks.parse_layout(layout(record("/d/a", x, y, z)))
                )
                self.assertEqual(faults == [], inside, faults)
        broken = layout(record("/d/a").replace('Position_1="0.1"', 'Position_1="nan"'))
        self.assertTrue(soak_checks.check_room(soak_checks.parse_layout(broken)))
        missing = layout(record("/d/a").replace('Up_1="1" ', ""))
        self.assertTrue(soak_checks.check_room(soak_checks.parse_layout(missing)))

    def test_a_file_that_is_no_layout_is_refused(self):
        with self.assertRaises(ValueError):
            soak_checks.parse_layout(b"garbage")


class FolderFixture(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="soak-checks-")
        self.desktop = os.path.join(self.root, "Desktop")
        self.trash = os.path.join(self.root, "Trash")
        os.makedirs(self.desktop)
        self.journal = os.path.join(self.root, "journal")
        self.churn = soak_churn.Churn(self.desktop, self.journal, 7)

    def tearDown(self):
        self.churn.close()
        shutil.rmtree(self.root)

    def ledger(self):
        return soak_checks.Ledger().read(self.journal)

    def trash_it(self, path, record=True):
        """Moves a desktop entry to the Trash as the freedesktop.org Trash lays it out."""
        name = os.path.basename(path)
        os.makedirs(os.path.join(self.trash, "files"), exist_ok=True)
        os.makedirs(os.path.join(self.trash, "info"), exist_ok=True)
        os.rename(path, os.path.join(self.trash, "files", name))
        if record:
            with open(os.path.join(self.trash, "info", name + ".trashinfo"), "w") as f:
                f.write("[Trash Info]\nPath=%s\nDeletionDate=2026-01-01T00:00:00\n" % path)

    def faults(self):
        return soak_checks.check_files(self.ledger(), self.desktop, self.trash)[0]


class LayoutAgainstFolderTests(FolderFixture):
    def test_differences_between_records_and_entries(self):
        a = self.churn.make_file(self.desktop)
        b = self.churn.make_file(self.desktop)
        open(os.path.join(self.desktop, ".hidden"), "w").close()
        open(os.path.join(self.desktop, "backup~"), "w").close()
        gone = os.path.join(self.desktop, "gone.txt")
        cases = [
            ("every entry once", [a, b, "trash:///"], ([], [], [])),
            ("an entry without a record", [a, "trash:///"], ([b], [], [])),
            ("the Trash without a record", [a, b], (["trash:///"], [], [])),
            ("a record of a file that is gone", [a, b, gone, "trash:///"], ([], [gone], [])),
            ("a path recorded twice", [a, b, a, "trash:///"], ([], [], [a])),
        ]
        for label, paths, expected in cases:
            with self.subTest(label):
                items = [soak_checks.LayoutItem(p, {}) for p in paths]
                self.assertEqual(soak_checks.compare_layout(items, self.desktop), expected)


class FileLedgerTests(FolderFixture):
    def test_files_kept_moved_renamed_copied_or_trashed_with_their_record_hold(self):
        kept = self.churn.make_file(self.desktop)
        renamed = self.churn.make_file(self.desktop)
        trashed = self.churn.make_file(self.desktop)
        removed = self.churn.make_file(self.desktop)
        self.churn.make_folder()
        os.rename(renamed, os.path.join(self.desktop, "renamed by the room"))
        shutil.copy(kept, os.path.join(self.desktop, "a copy (2)"))
        self.trash_it(trashed)
        self.churn.remove_entry(removed)
        self.assertTrue(os.path.exists(kept))
        self.assertEqual(self.faults(), [])

    def test_a_lost_file_is_a_fault(self):
        path = self.churn.make_file(self.desktop)
        os.unlink(path)  # not by the churn
        faults = self.faults()
        self.assertEqual(len(faults), 1)
        self.assertIn("lost", faults[0])

    def test_an_overwritten_file_is_a_fault_even_where_a_copy_survives(self):
        a = self.churn.make_file(self.desktop)
        b = self.churn.make_file(self.desktop)
        shutil.copy(b, os.path.join(self.desktop, "copy of b"))
        shutil.copy(a, b)  # b's name now holds a's content: b lives on in its copy
        self.assertEqual(self.faults(), [])
        with open(a, "r+b") as f:  # a damaged in place
            f.seek(len(soak_checks.MARK) + 5)
            f.write(b"XX")
        faults = self.faults()
        self.assertTrue(any("overwritten or damaged" in f for f in faults), faults)

    def test_a_file_in_the_trash_without_its_record_is_a_fault(self):
        path = self.churn.make_file(self.desktop)
        self.trash_it(path, record=False)
        faults = self.faults()
        self.assertTrue(any("trashinfo" in f for f in faults), faults)
        self.assertTrue(any("lost" in f for f in faults), faults)

    def test_files_inside_a_folder_the_churn_deleted_are_not_expected(self):
        self.churn.make_folder()
        folder = [n for n in os.listdir(self.desktop) if n.startswith("folder-")][0]
        self.churn.remove_entry(os.path.join(self.desktop, folder))
        self.assertEqual(self.faults(), [])
        self.assertEqual(os.listdir(self.desktop), [])

    def test_links_are_not_followed_and_a_cut_off_journal_line_is_ignored(self):
        path = self.churn.make_file(self.desktop)
        self.churn.make_link([os.path.basename(path)])
        os.symlink("/", os.path.join(self.desktop, "root-link"))
        with open(self.journal, "ab") as f:
            f.write(b"create 7-999 deadbeef /half")
        self.assertEqual(self.faults(), [])


class ChurnTests(FolderFixture):
    def test_renames_never_replace_an_entry(self):
        a = self.churn.make_file(self.desktop)
        b = self.churn.make_file(self.desktop)
        self.assertFalse(soak_churn.rename_no_replace(a, b))
        self.assertTrue(os.path.exists(a))
        self.assertEqual(self.faults(), [])

    def test_many_steps_leave_the_ledger_true(self):
        for _ in range(300):
            self.churn.step()
        self.assertEqual(self.faults(), [])
        self.assertGreater(self.ledger().steps, 0)


class StateTests(unittest.TestCase):
    def test_fatal_lines_are_told_from_ordinary_warnings(self):
        log = "\n".join(
            [
                'qt.qpa.xcb: Unhandled client message:  "_KDE_WM_CHANGE_STATE"',
                "==12==ERROR: AddressSanitizer: heap-use-after-free on address 0x1",
                "/src/x.cpp:3:5: runtime error: signed integer overflow",
                "QWidget::repaint: Recursive repaint detected",
            ]
        )
        self.assertEqual(len(soak_checks.fatal_lines(log)), 2)

    def test_memory_margin(self):
        mib = 1024
        cases = [
            (200 * mib, 250 * mib, None),
            (200 * mib, 349 * mib, None),
            (200 * mib, 351 * mib, "grew"),
            (1000 * mib, 1400 * mib, None),  # half of a large figure is the margin
            (1000 * mib, 1600 * mib, "grew"),
        ]
        for baseline, later, verdict in cases:
            with self.subTest(baseline=baseline, later=later):
                result = soak_checks.memory_verdict(baseline, later)
                self.assertEqual(result is not None, verdict is not None, result)


if __name__ == "__main__":
    unittest.main()
