#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

// One named value of the settings file with its default; the default's type (int, bool or
// QString) is the value's type when it is read from the file.
struct TStoredSetting {
    QString Name;
    QVariant Default;
};

// The 26 stored settings in the file's order, with the program's defaults: the rows of
// ConfigSettings(), a colour's opacity right after its colour.
const std::vector<TStoredSetting>& StoredSettings();

// How a restore went.
enum class TRestoreOutcome {
    NoFile,     // no settings file yet: every value has its default
    Loaded,     // the file was read
    Unreadable, // the file was not a settings file; defaults are used, the file was kept aside
};

struct TRestoreResult {
    TRestoreOutcome Outcome = TRestoreOutcome::NoFile;
    QString KeptAs; // with Unreadable: where the old file now lies (empty when it could not move)
    QString Error;  // with Unreadable: what was wrong with it
};

// The settings store: the 26 named values of "Lumiroom.xml" in memory, and the file.
//
// File layout: root element "Configuration", inside it one element "Lumiroom", inside that
// one element per value named as in StoredSettings(), whose text is the value. Integers are
// decimal, booleans "TRUE"/"FALSE", strings as they are.
//
// Writing a value changes memory only; Save() rewrites the whole file. The file is replaced
// atomically (a new file renamed over the old one), so a crash or a full disk leaves either
// the old file or the new one; the new one only once all of it is on the disk. A file that cannot
// be written leaves the values in memory, and the write-failure handler hears about it the first
// time only.
//
// Used on the user-interface thread only.
class TConfigStore {
public:
    explicit TConfigStore(QString fileName);

    const QString& FileName() const { return fileName; }

    // The value with its type; an invalid QVariant for a name the store does not know.
    QVariant ReadValue(const QString& name) const;
    // Replaces the value and its type; a name the store does not know is added.
    void WriteValue(const QString& name, const QVariant& value);

    // The value converted with the file's reading rules: text that is not a whole number
    // gives -1 as an integer; "TRUE"/"YES"/"Y" and "FALSE"/"NO"/"N" in any case, else a
    // non-zero number, give a boolean. Unknown names give -1, false and empty text.
    int ReadInteger(const QString& name) const;
    bool ReadBoolean(const QString& name) const;
    QString ReadString(const QString& name) const;

    // Reads the file into all values; values the file lacks get their defaults. A file that
    // is not well-formed XML, or whose root is not "Configuration", is renamed to
    // "<name>.unreadable" (or "<name>.unreadable-2", ...) so the next save does not destroy
    // it, and every value gets its default.
    TRestoreResult Restore();

    // Writes every value into the file. False when the file could not be written.
    bool Save();
    // Called with a readable message the first time a save fails, never again after that.
    void SetWriteFailureHandler(std::function<void(const QString& message)> handler);
    // Why the most recent save failed; empty after a successful one.
    const QString& LastWriteError() const { return lastWriteError; }

    // The file's reading rules, on their own.
    static int ParseStoredInteger(const QString& text);
    static bool ParseStoredBoolean(const QString& text);

private:
    void ResetToDefaults();
    QByteArray ToXml() const;

    QString fileName;
    std::vector<std::pair<QString, QVariant>> values;
    std::function<void(const QString&)> writeFailureHandler;
    bool writeFailureReported = false;
    QString lastWriteError;
};
