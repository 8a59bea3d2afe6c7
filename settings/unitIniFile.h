#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// A read-only INI file: "[Section]" lines and "Key=Value" lines, as theme descriptions
// ("theme.ini") and language files are written.
//
// Reading rules, the same for every user of the class:
// - Section and key names are compared without regard to letter case; when a section or
//   a key appears more than once, the first one wins (later duplicates are never seen).
// - Names and values are trimmed of spaces and tabs; a value wrapped in a matching pair of
//   double or single quotes loses them. Lines starting with ';' or '#' are comments.
// - A value is read up to MaxValueLength characters; the key list of a section holds the
//   names that fit, whole and each with a terminator, into MaxKeyListBytes bytes of UTF-8.
// - Files are UTF-8 (a byte-order mark is skipped); a byte that is not part of valid UTF-8
//   is read as Latin-1, so files saved in a legacy 8-bit code page still load. Files with a
//   UTF-16 byte-order mark are read as UTF-16.
// - Only the first MaxFileBytes bytes of a file are read.
//
// The whole file is parsed once on construction; later changes on disk are not seen.
class TIniFile {
public:
    static constexpr int MaxValueLength = 2047;
    static constexpr int MaxKeyListBytes = 16384;
    static constexpr qint64 MaxFileBytes = 8 * 1024 * 1024;

    TIniFile() = default;
    // Reads fileName; a missing or unreadable file gives an empty INI (Exists() false).
    explicit TIniFile(const QString& fileName);
    static TIniFile FromBytes(const QByteArray& bytes);

    // True when the file could be read.
    bool Exists() const { return exists; }
    const QString& FileName() const { return fileName; }

    // True when a "[section]" header is present, even with no keys under it.
    bool SectionExists(const QString& section) const;
    // The key names of a section in file order, each name once (see the key list limit).
    QStringList ReadSection(const QString& section) const;
    // The value of a key; defaultValue when the section or the key is missing. A key that is
    // present with an empty value gives the empty text.
    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // The value as a whole number (decimal, or hexadecimal after "0x" or "$"), defaultValue
    // when the key is missing or its value is not a whole number that fits 32 bits.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // The section names in file order, each name once.
    QStringList Sections() const;

    // Decodes INI text with the rules above (exposed for the language reader and tests).
    static QString DecodeText(const QByteArray& bytes);

private:
    struct Section {
        QString name;
        std::vector<std::pair<QString, QString>> entries;
    };

    void Parse(const QString& text);
    const Section* FindSection(const QString& name) const;

    QString fileName;
    bool exists = false;
    std::vector<Section> sections;
};
