#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Automatic start at log-in: the XDG autostart entry $XDG_CONFIG_HOME/autostart/lumiroom.desktop,
// whose Exec= holds the program's full path in double quotes.

// The entry's path.
QString AutoStartEntryPath();
// What the entry says about one program file.
enum class TAutoStartState {
    Off,        // there is no entry
    On,         // the entry starts programPath, quoted or not
    OtherEntry, // an entry that starts something else, or is switched off with Hidden=true
    Unreadable, // an entry exists but cannot be read
};
TAutoStartState AutoStartState(const QString& programPath);
// On exactly in the state On; nullopt when the entry exists but cannot be read.
std::optional<bool> ReadAutoStart(const QString& programPath);
// Writes the entry (on; atomically, replacing any other entry) or removes it (off). False when
// that fails, with the reason in *error when error is given.
bool WriteAutoStart(bool on, const QString& programPath, QString* error = nullptr);

// Quotes one argument for an Exec= line by the Desktop Entry rules (double quotes, with
// `"`, `` ` ``, `$` and `\` escaped), then escapes it as a desktop-file string value.
QString QuoteExecArgument(const QString& argument);
// Splits an Exec= value (as stored in the file) into its arguments; nullopt when malformed.
std::optional<QStringList> SplitExecLine(const QString& value);
