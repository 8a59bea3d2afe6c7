// Choosing the application for an item, against GIO's own command line (`gio mime`) as the
// reference for what the desktop's database says: the type's applications in order, launching
// with one, making one the default.
#include "PlatformFixture.h"

#include "platform/OpenWith.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>

using namespace platformtest;

namespace {

// A type of our own, so that no application of the machine registers for it.
const QString NoteType = QStringLiteral("application/x-lumiroom-note");

QByteArray ApplicationsFolder() {
    const QByteArray folder = qgetenv("XDG_DATA_HOME") + "/applications";
    ::mkdir(folder.constData(), 0755);
    return folder;
}

// Applications of the test in the temporary home's application folder, each a script that
// records its working folder and its arguments, one a line.
class TestApps {
public:
    explicit TestApps(const QByteArray& type = NoteType.toUtf8()) {
        script = folder / "record.sh";
        output = folder / "recorded";
        EXPECT_TRUE(WriteBytes(script,
                               "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; } > \"$0.tmp\" && mv "
                               "\"$0.tmp\" " +
                                   output + "\n",
                               0755));
        Add("lr-alpha.desktop", "Alpha Notes", type);
        Add("lr-beta.desktop", "Beta Notes", type);
        // Registered for the type but hidden from menus (a handler only).
        Add("lr-hidden.desktop", "Hidden Handler", type, "NoDisplay=true\n");
        UpdateDatabase();
    }
    ~TestApps() {
        for (const QByteArray& id : added)
            ::unlink(QByteArray(ApplicationsFolder() + '/' + id).constData());
        UpdateDatabase();
        ::unlink(QByteArray(qgetenv("XDG_CONFIG_HOME") + "/mimeapps.list").constData());
    }
    // What installing an application does: the folder's index of types (mimeinfo.cache), which
    // GIO reads the applications' types from.
    static void UpdateDatabase() {
        QProcess update;
        update.start(QStringLiteral("update-desktop-database"),
                     {QString::fromUtf8(ApplicationsFolder())});
        ASSERT_TRUE(update.waitForFinished(10000)) << "update-desktop-database is missing";
        ASSERT_EQ(update.exitCode(), 0);
    }
    void Add(const QByteArray& id, const QByteArray& name, const QByteArray& type,
             const QByteArray& extra = {}) {
        EXPECT_TRUE(WriteBytes(ApplicationsFolder() + '/' + id,
                               "[Desktop Entry]\nType=Application\nName=" + name +
                                   "\nExec=" + script + " %F\nMimeType=" + type + ";\n" + extra));
        added.push_back(id);
    }
    QList<QByteArray> Recorded(int timeoutMs = 5000) const {
        WaitFor([this] { return Exists(output); }, timeoutMs);
        const QByteArray data = ReadBytes(output);
        ::unlink(output.constData());
        return data.split('\n');
    }
    ScratchFolder folder;
    QByteArray script;
    QByteArray output;
    std::vector<QByteArray> added;
};

// What `gio mime TYPE` says: the default, the registered and the recommended applications.
struct TGioMime {
    QString Default;
    QStringList Registered;
    QStringList Recommended;
};

TGioMime GioMime(const QString& type) {
    QProcess gio;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    gio.setProcessEnvironment(env);
    gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), type});
    EXPECT_TRUE(gio.waitForFinished(10000));
    TGioMime result;
    QStringList* list = nullptr;
    for (const QString& line : QString::fromUtf8(gio.readAllStandardOutput()).split('\n')) {
        if (line.startsWith(QLatin1String("Default application for"))) {
            result.Default = line.section(QStringLiteral(": "), -1).trimmed();
        } else if (line.startsWith(QLatin1String("Registered applications"))) {
            list = &result.Registered;
        } else if (line.startsWith(QLatin1String("Recommended applications"))) {
            list = &result.Recommended;
        } else if (line.startsWith('\t') && list) {
            *list << line.trimmed();
        } else {
            list = nullptr;
        }
    }
    return result;
}

void SetDefaultWithGio(const QString& type, const QString& id) {
    QProcess gio;
    gio.start(QStringLiteral("gio"), {QStringLiteral("mime"), type, id});
    ASSERT_TRUE(gio.waitForFinished(10000));
    ASSERT_EQ(gio.exitCode(), 0) << gio.readAllStandardError().toStdString();
}

QStringList IdsOf(const std::vector<TAppChoice>& apps) {
    QStringList ids;
    for (const TAppChoice& app : apps)
        ids << app.Id;
    return ids;
}

// The order the menu promises, built from gio's three answers: the default, the recommended,
// the rest registered; each once.
QStringList ExpectedOrder(const TGioMime& gio) {
    QStringList ids;
    for (const QStringList& part : {QStringList{gio.Default}, gio.Recommended, gio.Registered})
        for (const QString& id : part)
            if (!id.isEmpty() && !ids.contains(id))
                ids << id;
    return ids;
}

// GIO reads the application folders again a moment after they change (a file monitor).
std::vector<TAppChoice> AppsOnceListed(const QString& type, const QString& id) {
    std::vector<TAppChoice> apps;
    WaitFor([&] {
        apps = AppsForType(type);
        return IdsOf(apps).contains(id);
    });
    return apps;
}

} // namespace

TEST(OpenWith, TheTypesApplicationsAreGiosInOrderDefaultFirst) {
    TestApps apps;
    SetDefaultWithGio(NoteType, QStringLiteral("lr-beta.desktop"));
    WaitFor([] {
        return AppsForType(NoteType).size() >= 3 &&
               AppsForType(NoteType).front().Id == QLatin1String("lr-beta.desktop");
    });
    const TGioMime gio = GioMime(NoteType);
    ASSERT_EQ(gio.Default, QStringLiteral("lr-beta.desktop"));
    const std::vector<TAppChoice> listed = AppsForType(NoteType);
    EXPECT_EQ(IdsOf(listed), ExpectedOrder(gio));
    // Every application of the test, the hidden handler too: it handles the type.
    EXPECT_EQ(QStringList(IdsOf(listed)).filter(QStringLiteral("lr-")).size(), 3);
    const auto beta = std::find_if(listed.begin(), listed.end(), [](const TAppChoice& app) {
        return app.Id == QLatin1String("lr-beta.desktop");
    });
    ASSERT_NE(beta, listed.end());
    EXPECT_EQ(beta->Name, QStringLiteral("Beta Notes"));

    // A type the machine knows, whatever applications it has for it.
    const QString text = QStringLiteral("text/plain");
    EXPECT_EQ(IdsOf(AppsForType(text)), ExpectedOrder(GioMime(text)));
    EXPECT_TRUE(AppsForType(QString()).empty());
}

TEST(OpenWith, EveryShownApplicationIsInTheChoosersListSortedByName) {
    TestApps apps;
    AppsOnceListed(NoteType, QStringLiteral("lr-beta.desktop"));
    const std::vector<TAppChoice> all = AllApps();
    QStringList ids = IdsOf(all);
    EXPECT_TRUE(ids.contains(QStringLiteral("lr-alpha.desktop")));
    EXPECT_TRUE(ids.contains(QStringLiteral("lr-beta.desktop")));
    EXPECT_FALSE(ids.contains(QStringLiteral("lr-hidden.desktop")));
    EXPECT_LT(ids.indexOf(QStringLiteral("lr-alpha.desktop")),
              ids.indexOf(QStringLiteral("lr-beta.desktop")));
    EXPECT_EQ(ids.removeDuplicates(), 0);
}

TEST(OpenWith, TheApplicationGetsTheFilesAndStartsInTheHomeFolder) {
    TestApps apps;
    AppsOnceListed(NoteType, QStringLiteral("lr-alpha.desktop"));
    ScratchFolder desktop;
    const QByteArray first = desktop / "two words.note";
    const QByteArray second = desktop / "-x $HOME.note";
    ASSERT_TRUE(WriteBytes(first, "a"));
    ASSERT_TRUE(WriteBytes(second, "b"));
    QString problem;
    ASSERT_TRUE(OpenWithApp(QStringLiteral("lr-alpha.desktop"), {first, second}, &problem))
        << problem.toStdString();
    const QList<QByteArray> recorded = apps.Recorded();
    ASSERT_GE(recorded.size(), 3);
    EXPECT_EQ(recorded[0], QFile::encodeName(lumiroom::test::CurrentHome()->Root()));
    EXPECT_EQ(recorded[1], first);
    EXPECT_EQ(recorded[2], second);

    EXPECT_FALSE(OpenWithApp(QStringLiteral("lr-not-installed.desktop"), {first}, &problem));
    EXPECT_TRUE(problem.contains(QLatin1String("lr-not-installed.desktop")))
        << problem.toStdString();
}

TEST(OpenWith, MakingTheDefaultIsWhatGioReportsAfterwards) {
    TestApps apps;
    AppsOnceListed(NoteType, QStringLiteral("lr-beta.desktop"));
    SetDefaultWithGio(NoteType, QStringLiteral("lr-beta.desktop"));
    QString problem;
    ASSERT_TRUE(SetDefaultAppForType(QStringLiteral("lr-alpha.desktop"), NoteType, &problem))
        << problem.toStdString();
    EXPECT_EQ(GioMime(NoteType).Default, QStringLiteral("lr-alpha.desktop"));
    ASSERT_TRUE(WaitFor([] {
        const std::vector<TAppChoice> listed = AppsForType(NoteType);
        return !listed.empty() && listed.front().Id == QLatin1String("lr-alpha.desktop");
    }));
    EXPECT_FALSE(
        SetDefaultAppForType(QStringLiteral("lr-not-installed.desktop"), NoteType, &problem));
    EXPECT_FALSE(problem.isEmpty());
}

TEST(OpenWith, AFilesTypeComesFromItsNameOrItsBytes) {
    ScratchFolder folder;
    ASSERT_TRUE(WriteBytes(folder / "notes.txt", "plain words\n"));
    ASSERT_TRUE(WriteBytes(folder / "no-extension", "%PDF-1.4\n"));
    EXPECT_EQ(ItemContentType(folder / "notes.txt"), QStringLiteral("text/plain"));
    EXPECT_EQ(ItemContentType(folder / "no-extension"), QStringLiteral("application/pdf"));
    EXPECT_EQ(ItemContentType(folder.Path()), QStringLiteral("inode/directory"));
    EXPECT_TRUE(ItemContentType(folder / "missing").isEmpty());
    EXPECT_FALSE(ContentTypeDescription(QStringLiteral("text/plain")).isEmpty());
}
