#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Automatic start at log-in: the XDG autostart entry $XDG_CONFIG_HOME/autostart/lumiroom.desktop,
// whose Exec= holds the program's full path in double quotes.

// The entry's path.
QString AutoStartEntryPath();
// On when the entry exists and its Exec= is programPath, quoted or not (and the entry is not
// switched off with Hidden=true). nullopt when the entry exists but cannot be read.
std::optional<bool> ReadAutoStart(const QString& programPath);
// Writes the entry (on) or removes it (off). False when that fails.
bool WriteAutoStart(bool on, const QString& programPath);

// Quotes one argument for an Exec= line by the Desktop Entry rules (double quotes, with
// `"`, `` ` ``, `$` and `\` escaped), then escapes it as a desktop-file string value.
QString QuoteExecArgument(const QString& argument);
// Splits an Exec= value (as stored in the file) into its arguments; nullopt when malformed.
std::optional<QStringList> SplitExecLine(const QString& value);
