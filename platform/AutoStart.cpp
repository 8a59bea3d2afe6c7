/*
 * Switches the program's start at log-in on and off by writing or removing one desktop entry, and
 * tells from that entry whether it starts a given program. Nothing is cached: each query reads the
 * entry from disk again, so changes made by other programs show at once. Writing passes the path
 * through two layers, Exec quoting and then string-value escaping. Reading undoes them in the
 * opposite order, so the two directions must be changed together or an entry written here would no
 * longer be recognised.
 */
#include "platform/AutoStart.h"
#include "platform/FileOps.h"
#include "platform/UiText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A relative or empty XDG_CONFIG_HOME is ignored, as the base directory specification asks, and
// the default under the home folder is used.
QString ConfigHome() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.startsWith(QLatin1Char('/')))
        return config;
    return QDir::homePath() + QStringLiteral("/.config");
}

// Undoes the escapes of a desktop-file string value: \s \n \t \r \\.
QString UnescapeStringValue(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape and stays as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Taking the second character here keeps an escaped backslash from starting another
        // escape: two backslashes and an n give one backslash and an n, not a line break.
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // An unknown escape keeps its backslash, so the Exec quoting rules applied later still
            // see it.
            out += c;
            out += next;
        }
    }
    return out;
}

// Blanks stay unescaped. Blanks at the ends survive the trimming in ReadEntry only because
// QuoteExecArgument has put quotes around them.
QString EscapeStringValue(const QString& value) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

// found tells a missing Exec key from one with an empty value.
struct EntryValues {
    bool found = false;
    QString exec;
    bool hidden = false;
};

// The Exec= and Hidden= keys of the [Desktop Entry] group, or nullopt when the file cannot be read.
std::optional<EntryValues> ReadEntry(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    EntryValues values;
    bool inGroup = false;
    bool haveExec = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The name must match exactly; keys of other groups, such as desktop actions with an
            // Exec of their own, are skipped.
            inGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inGroup || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // The first Exec counts and later ones are ignored, while for Hidden the last one wins.
        if (key == QLatin1String("Exec") && !haveExec) {
            values.exec = value;
            values.found = haveExec = true;
        } else if (key == QLatin1String("Hidden")) {
            values.hidden = value == QLatin1String("true");
        }
    }
    return values;
}

} // namespace

QString AutoStartEntryPath() {
    return ConfigHome() + QStringLiteral("/autostart/lumiroom.desktop");
}

// A path /opt/a$b first becomes "/opt/a\$b" in quotes; the string-value layer then doubles the
// backslash, so the file holds "/opt/a\\$b".
QString QuoteExecArgument(const QString& argument) {
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%'); // a literal percent sign is written twice
        quoted += c;
    }
    quoted += QLatin1Char('"');
    return EscapeStringValue(quoted);
}

std::optional<QStringList> SplitExecLine(const QString& value) {
    // The string-value layer comes off first, so the loop sees only the Exec quoting.
    const QString line = UnescapeStringValue(value);
    QStringList args;
    QString current;
    // Kept apart from current being empty, so that a pair of quotes with nothing between them
    // still yields an empty argument.
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            // Inside quotes a backslash escapes only these four characters; before any other it is
            // an ordinary character and is kept.
            if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                const QChar next = line.at(i + 1);
                if (next == QLatin1Char('"') || next == QLatin1Char('`') ||
                    next == QLatin1Char('$') || next == QLatin1Char('\\')) {
                    current += next;
                    ++i;
                    continue;
                }
            }
            if (c == QLatin1Char('"')) {
                quoted = false;
                continue;
            }
            current += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            // A quote in the middle of an argument does not start a new one: ab"c d" gives the
            // single argument abc d.
            quoted = true;
            inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    // A quote that was never closed makes the whole line malformed.
    if (quoted)
        return std::nullopt;
    if (inArg)
        args << current;
    // Only the doubled percent sign is undone; field codes such as %U stay in the arguments as
    // text.
    for (QString& arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

TAutoStartState AutoStartState(const QString& programPath) {
    const QString path = AutoStartEntryPath();
    if (!QFileInfo::exists(path))
        return TAutoStartState::Off;
    const std::optional<EntryValues> entry = ReadEntry(path);
    if (!entry)
        return TAutoStartState::Unreadable;
    if (!entry->found || entry->hidden)
        return TAutoStartState::OtherEntry;
    // The program's path, quoted or not: a bare path may hold blanks of its own.
    if (UnescapeStringValue(entry->exec) == programPath)
        return TAutoStartState::On;
    // Exactly one argument is accepted: an entry that runs the program with an option counts as
    // OtherEntry.
    const std::optional<QStringList> args = SplitExecLine(entry->exec);
    return args && args->size() == 1 && args->front() == programPath ? TAutoStartState::On
                                                                     : TAutoStartState::OtherEntry;
}

std::optional<bool> ReadAutoStart(const QString& programPath) {
    const TAutoStartState state = AutoStartState(programPath);
    if (state == TAutoStartState::Unreadable)
        return std::nullopt;
    // Off and OtherEntry both read as false here; callers that must tell them apart use
    // AutoStartState.
    return state == TAutoStartState::On;
}

bool WriteAutoStart(bool on, const QString& programPath, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QString path = AutoStartEntryPath();
    if (!on) {
        QFile entry(path);
        // An entry that is already absent counts as success. Whatever stands at the path is
        // removed, even an entry that starts another program.
        if (!entry.exists() || entry.remove())
            return true;
        return fail(UiText("msgFileCannotBeRemoved", "%1 cannot be removed: %2")
                        .arg(path, entry.errorString()));
    }
    const QString folder = QFileInfo(path).path();
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return fail(UiText("msgFolderCannotBeMade", "the folder %1 cannot be made").arg(folder));
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Lumiroom\n"
                                        "Comment=Your desktop as a 3D room\n"
                                        "Exec=") +
                         QuoteExecArgument(programPath) +
                         QStringLiteral("\n"
                                        "Icon=lumiroom\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    QString reason;
    if (!WriteFileWhole(path, text.toUtf8(), &reason))
        return fail(UiText("msgFileCannotBeWritten", "%1 cannot be written: %2").arg(path, reason));
    return true;
}
