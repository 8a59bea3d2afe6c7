// Opening items for real: the default handler gets the file's exact bytes as one argument, a
// launcher entry runs only when the user may execute it, properties fall back to our dialog.
#include "PlatformFixture.h"

#include "platform/ShellVerbs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>
#include <thread>

using namespace platformtest;

namespace {

// A program that records its first argument, registered as the default handler of plain text
// in the temporary home.
class RecorderApp {
public:
    // Sets up three files that work together: the script, a desktop entry whose Exec line runs it,
    // and a mimeapps.list that makes the entry the default for text/plain. A later RecorderApp
    // writes the same two registration files again, so the most recent one gets the launches.
    RecorderApp() {
        script = folder / "recorder.sh";
        output = folder / "recorded";
        // The script writes to a .tmp file beside itself and then renames it, so a waiting test
        // never reads a half-written record. printf '%s' adds no newline, which lets the tests
        // compare the argument byte for byte.
        EXPECT_TRUE(WriteBytes(
            script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" " + output + "\n",
            0755));
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
        ::mkdir(QByteArray(dataHome + "/applications").constData(), 0755);
        EXPECT_TRUE(WriteBytes(dataHome + "/applications/lr-recorder.desktop",
                               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script +
                                   " %f\nMimeType=text/plain;\n"));
        EXPECT_TRUE(WriteBytes(configHome + "/mimeapps.list",
                               "[Default Applications]\ntext/plain=lr-recorder.desktop;\n"));
    }
    // Waits for the record, reads it and deletes it, so the next call waits for the next launch
    // instead of seeing this one. After a timeout there is no file to read, and tests that expect
    // no launch compare against that empty result.
    QByteArray Recorded(int timeoutMs = 5000) const {
        WaitFor([this] { return Exists(output); }, timeoutMs);
        const QByteArray data = ReadBytes(output);
        ::unlink(output.constData());
        return data;
    }
    ScratchFolder folder;
    QByteArray script;
    QByteArray output;
};

} // namespace

TEST(OpenItem, DefaultHandlerGetsAwkwardNamesUnchanged) {
    RecorderApp recorder;
    ScratchFolder desktop;
    // The second name begins like an option and holds quotes, a variable and backticks, which a
    // shell would act on if the path were pasted into a command line. The third has a newline and
    // the lone byte 0xE9, which is not valid UTF-8, so a trip through QString would change it.
    const QByteArray names[] = {"plain.txt", "-rf \"quoted\" $HOME `x`.txt",
                                "new\nline caf\xe9.txt"};
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(WriteBytes(desktop / name, "text\n"));
        ASSERT_TRUE(OpenItem(*ShellItemIdFromPath(desktop / name)));
        EXPECT_EQ(recorder.Recorded(), desktop / name);
    }
    EXPECT_FALSE(OpenItem(*ShellItemIdFromPath(desktop / "missing.txt")));

    // The launch effect opens its item from a worker thread.
    bool opened = false;
    // join() comes before opened is read, so the flag needs no lock. The file is names[0], still
    // there from the loop, and its earlier record was already taken by Recorded().
    std::thread worker([&] { opened = OpenItem(*ShellItemIdFromPath(desktop / names[0])); });
    worker.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(recorder.Recorded(), desktop / names[0]);
}

TEST(OpenItem, LauncherEntriesRunOnlyWhenExecutableAndTrusted) {
    RecorderApp recorder;
    ScratchFolder desktop;
    // The fixed argument "launched" tells the two outcomes apart: running the Exec line records
    // that word, while opening the entry as plain text would record the path of the .desktop file.
    const QByteArray entry =
        "[Desktop Entry]\nType=Application\nName=Run me\nExec=" + recorder.script + " launched\n";
    const QByteArray launcher = desktop / "trusted.desktop";
    ASSERT_TRUE(WriteBytes(launcher, entry, 0755));

    // Not trusted yet: the check names the command to ask about, and opening runs nothing.
    EXPECT_EQ(CheckOpen(*ShellItemIdFromPath(launcher)).UntrustedCommand,
              QString::fromUtf8(recorder.script + " launched"));
    QString problem;
    EXPECT_FALSE(OpenItem(*ShellItemIdFromPath(launcher), &problem));
    EXPECT_TRUE(problem.contains("trusted.desktop")) << problem.toStdString();
    // The comparison is with the word rather than with an empty record, because it is the Exec
    // line that must not run. When nothing is recorded, this check takes the full 1500 ms.
    EXPECT_NE(recorder.Recorded(1500), QByteArray("launched"));

    ASSERT_TRUE(TrustLauncher(launcher));
    EXPECT_TRUE(CheckOpen(*ShellItemIdFromPath(launcher)).UntrustedCommand.isEmpty());
    ASSERT_TRUE(OpenItem(*ShellItemIdFromPath(launcher)));
    EXPECT_EQ(recorder.Recorded(), QByteArray("launched"));

    // A changed launcher loses the trust it had.
    ASSERT_TRUE(WriteBytes(launcher, entry + "Comment=changed\n", 0755));
    // The Exec line and the 0755 mode are the same as before and just a Comment line was added, so
    // trust covers more of the file than its command.
    EXPECT_FALSE(IsTrustedLauncher(launcher));
    EXPECT_FALSE(OpenItem(*ShellItemIdFromPath(launcher)));

    ASSERT_TRUE(WriteBytes(desktop / "untrusted.desktop", entry, 0644));
    // Trust is granted first so that the missing execute bit is the one thing left to stop the
    // launch. The result of OpenItem is not checked, since the rule here concerns the Exec line
    // alone.
    ASSERT_TRUE(TrustLauncher(desktop / "untrusted.desktop"));
    OpenItem(*ShellItemIdFromPath(desktop / "untrusted.desktop"));
    EXPECT_NE(recorder.Recorded(1500), QByteArray("launched"))
        << "an entry without the execute bit must not run its Exec= line";

    // A link entry opens its target with the target's handler.
    ASSERT_TRUE(WriteBytes(desktop / "note.txt", "n"));
    // The link entry is never passed to TrustLauncher, yet it opens. The record must be the path
    // of note.txt, not that of to-note.desktop, which shows that the target was resolved before
    // its handler started.
    ASSERT_TRUE(WriteBytes(desktop / "to-note.desktop",
                           "[Desktop Entry]\nType=Link\nName=Note\nURL=" +
                               ShellItemIdFromPath(desktop / "note.txt")->Uri() + "\n"));
    ASSERT_TRUE(OpenItem(*ShellItemIdFromPath(desktop / "to-note.desktop")));
    EXPECT_EQ(recorder.Recorded(), desktop / "note.txt");
}

// What cannot be opened says why before anything starts; a launcher's source is never shown
// instead of its missing program.
TEST(OpenItem, WhatCannotBeOpenedSaysWhy) {
    RecorderApp recorder; // plain text has a handler; the other types have none here
    ScratchFolder desktop;
    ASSERT_TRUE(WriteBytes(desktop / "missing-program.desktop",
                           "[Desktop Entry]\nType=Application\nName=Gone\n"
                           "Exec=lumiroom-no-such-program --flag %f\n",
                           0755));
    ASSERT_TRUE(WriteBytes(desktop / "not-executable.desktop",
                           "[Desktop Entry]\nType=Application\nName=Gone\n"
                           "Exec=lumiroom-no-such-program\n",
                           0644));
    // The explicit length is needed because the data starts with a zero byte; built from the bare
    // literal, the QByteArray would be empty.
    ASSERT_TRUE(WriteBytes(desktop / "data.lumiroom-unknown-type", QByteArray("\x00\x01\x02", 3)));
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"missing-program.desktop", "lumiroom-no-such-program"},
        {"not-executable.desktop", "lumiroom-no-such-program"},
        {"data.lumiroom-unknown-type", "No program"},
        {"never-was.txt", "no longer exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShellItemIdPtr id = ShellItemIdFromPath(desktop / c.name);
        // CheckOpen gives the reason without opening anything, and OpenItem must then fail with
        // the same text, so a caller may show either one. The last case, never-was.txt, is
        // deliberately not created.
        const QString problem = CheckOpen(*id).Problem;
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << problem.toStdString();
        QString opened;
        EXPECT_FALSE(OpenItem(*id, &opened));
        EXPECT_EQ(opened, problem);
    }
    // One wait after the loop covers the four cases, as a launch from any of them would have left
    // its record in the same output file.
    EXPECT_TRUE(recorder.Recorded(1000).isEmpty()) << "a launcher was opened as text";
}

// Opened programs start in the user's home folder, not in the folder the room was started from.
TEST(OpenItem, ProgramsStartInTheHomeFolder) {
    ScratchFolder scripts;
    const QByteArray script = scripts / "where.sh";
    const QByteArray output = scripts / "where";
    ASSERT_TRUE(
        WriteBytes(script, "#!/bin/sh\npwd > \"$0.tmp\" && mv \"$0.tmp\" " + output + "\n", 0755));
    ScratchFolder desktop;
    ASSERT_TRUE(WriteBytes(desktop / "where.desktop",
                           "[Desktop Entry]\nType=Application\nName=Where\nExec=" + script + "\n",
                           0755));
    ASSERT_TRUE(TrustLauncher(desktop / "where.desktop"));
    const QString before = QDir::currentPath();
    // Moves the process to a folder other than home, since the test would prove nothing if the two
    // were the same. The current folder belongs to the whole process, so it is put back before the
    // assertion on opened can leave the test.
    ASSERT_TRUE(QDir::setCurrent(QString::fromUtf8(scripts.Path())));
    const bool opened = OpenItem(*ShellItemIdFromPath(desktop / "where.desktop"));
    QDir::setCurrent(before);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(WaitFor([&] { return Exists(output); }, 5000));
    // HOME may lead through symbolic links, so the expected path is resolved first. realpath
    // allocates the buffer when given a null second argument, hence the free() at the end.
    char* home = ::realpath(qgetenv("HOME").constData(), nullptr);
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(ReadBytes(output).trimmed(), QByteArray(home));
    ::free(home);
}

TEST(OpenWebAddress, OnlyWebAndMailAddresses) {
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "not a url", "",
                            "https://", "ftp://example.org/"})
        EXPECT_FALSE(OpenWebAddress(QString::fromLatin1(url))) << url;
    EXPECT_FALSE(RunCommandLine(QString(), {}));
    // A program that cannot be started must show in the return value, just like an empty command.
    EXPECT_FALSE(RunCommandLine(QStringLiteral("/nonexistent/program"), {QStringLiteral("x")}));
}

TEST(ShowProperties, FallsBackToOurOwnDialog) {
    ScratchFolder desktop;
    // The content is exactly 11 bytes long, which the Size label is checked against below.
    ASSERT_TRUE(WriteBytes(desktop / "report.txt", "eleven byte"));
    ASSERT_TRUE(ShowProperties({ShellItemIdFromPath(desktop / "report.txt")}));
    QDialog* dialog = nullptr;
    // Finds the dialog by object name among the visible top-level widgets, because ShowProperties
    // returns just a success flag and no pointer to it.
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QStringLiteral("PropertiesDialog") && widget->isVisible())
                dialog = qobject_cast<QDialog*>(widget);
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Name"))->text(),
              QStringLiteral("report.txt"));
    // Only the number and the space after it are compared, which leaves the wording of the unit
    // free.
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("Size"))
                    ->text()
                    .startsWith(QStringLiteral("11 ")));
    // Location is the containing folder with a trailing slash, not the path of the file itself.
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("Location"))->text(),
              QString::fromUtf8(desktop.Path() + '/'));
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("Modified")));
    dialog->close();
    EXPECT_FALSE(ShowProperties({}));
}
