/*
 * Turns INI text into an ordered list of sections with their key and value pairs, and answers
 * lookups from that list in memory. Bytes come from a file or from the caller, are cut at
 * MaxFileBytes, become text in DecodeText and are split into sections by Parse; the reading
 * methods then only search the result. Section and key names compare without regard to case, and
 * where a name occurs twice the first one answers. A file that cannot be opened or read leaves the
 * list empty, so lookups give the caller's defaults.
 */
#include "settings/unitIniFile.h"

#include <QFile>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QString TrimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Appends the code point of one valid UTF-8 sequence starting at bytes[i] and returns its
// length, or returns 0 when the bytes there are not valid UTF-8.
int DecodeUtf8Sequence(const QByteArray& bytes, qsizetype i, QString& out) {
    // The cast to unsigned matters: where char is signed, bytes from 0x80 up would be negative and
    // fail every range test below.
    const auto at = [&](qsizetype k) {
        return static_cast<unsigned char>(bytes[k]);
    };
    const unsigned char lead = at(i);
    int length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        else if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    // Only the second byte has the narrowed range; the later ones take 0x80 to 0xBF. Each adds six
    // bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC. Nothing is appended to out before all
    // bytes pass, so after a 0 the caller can still add the byte its own way.
    for (int k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        const unsigned char min = k == 1 ? low : 0x80;
        const unsigned char max = k == 1 ? high : 0xBF;
        if (c < min || c > max)
            return 0;
        codePoint = (codePoint << 6) | (c & 0x3F);
    }
    const char32_t one[1] = {codePoint};
    out += QString::fromUcs4(one, 1);
    return length;
}

// Parses a whole number the way INI integers are written: optional sign, decimal digits, or
// hexadecimal digits after "0x" or "$".
bool ParseInteger(const QString& text, int& value) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) && t.size() > 2) {
        base = 16;
        t.remove(0, 2);
    } else if (t.startsWith(u'$') && t.size() > 1) {
        base = 16;
        t.remove(0, 1);
    }
    if (t.isEmpty())
        return false;
    // Checking each character first keeps out what toLongLong would accept by itself, such as the
    // second sign in "--5".
    for (QChar c : t) {
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hexLetter = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!digit && !hexLetter)
            return false;
    }
    bool ok = false;
    const qlonglong magnitude = t.toLongLong(&ok, base);
    if (!ok)
        return false;
    // The range is tested after the sign is applied, so "-2147483648" is accepted while
    // "2147483648" is not. On any failure value stays untouched.
    const qlonglong signedValue = negative ? -magnitude : magnitude;
    if (signedValue < std::numeric_limits<int>::min() ||
        signedValue > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(signedValue);
    return true;
}

} // namespace

TIniFile::TIniFile(const QString& name) : fileName(name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // What the file holds, up to the limit, in pieces of about its size (at most 64 KiB):
    // read(MaxFileBytes) would set the whole limit aside for every file, and the language
    // reader opens its file afresh for each text it looks up.
    const qint64 pieceSize = std::clamp<qint64>(file.size() + 1, 4096, 64 * 1024);
    QByteArray bytes;
    while (bytes.size() < MaxFileBytes) {
        // A 10000-byte file is read in one piece of up to 10001 bytes, and the next, empty read
        // ends the loop. The qMin keeps the total from passing MaxFileBytes; whatever lies beyond
        // is ignored.
        const QByteArray piece = file.read(qMin<qint64>(pieceSize, MaxFileBytes - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    // An empty piece means either the end of the file or a failed read. After a failure the bytes
    // read so far are dropped, so half a file is never parsed.
    if (file.error() != QFileDevice::NoError)
        return;
    exists = true;
    Parse(DecodeText(bytes));
}

TIniFile TIniFile::FromBytes(const QByteArray& bytes) {
    TIniFile ini;
    ini.exists = true;
    ini.Parse(DecodeText(bytes.left(MaxFileBytes)));
    return ini;
}

QString TIniFile::DecodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                            : QStringConverter::Utf16BE);
        return decoder.decode(bytes.mid(2));
    }
    qsizetype i = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    QString out;
    // Enough for the whole result: no UTF-8 sequence gives more UTF-16 units than it has bytes.
    out.reserve(bytes.size());
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += QChar(char16_t(c));
            ++i;
            continue;
        }
        // Validity is judged per sequence, so one text may mix UTF-8 and Latin-1. For E9 followed
        // by "=", the sequence is invalid; E9 alone becomes U+00E9 and decoding resumes at the
        // "=".
        const int length = DecodeUtf8Sequence(bytes, i, out);
        if (length > 0) {
            i += length;
        } else {
            out += QChar(char16_t(c)); // Latin-1
            ++i;
        }
    }
    return out;
}

void TIniFile::Parse(const QString& text) {
    Section* current = nullptr;
    qsizetype pos = 0;
    const qsizetype size = text.size();
    while (pos < size) {
        qsizetype end = pos;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const QString line = TrimBlanks(QStringView(text).mid(pos, end - pos));
        pos = end;
        if (pos < size && text[pos] == u'\r')
            ++pos;
        if (pos < size && text[pos] == u'\n')
            ++pos; // "\n" alone or the second half of "\r\n"

        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header without its bracket runs to the end of the line: "[General" still opens
            // "General". Text after the bracket is ignored.
            qsizetype close = line.indexOf(u']');
            if (close < 0)
                close = line.size();
            sections.push_back(Section{TrimBlanks(QStringView(line).mid(1, close - 1)), {}});
            // Taken anew after each push_back, since growing the list may move its elements.
            current = &sections.back();
            continue;
        }
        // The first "=" splits the line, so "a=b=c" gives key "a" and value "b=c". Lines before
        // the first header, without "=" or starting with it are skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (current == nullptr || equals <= 0)
            continue;
        const QString key = TrimBlanks(QStringView(line).left(equals));
        if (key.isEmpty())
            continue;
        QString value = TrimBlanks(QStringView(line).mid(equals + 1));
        // One matching pair of quotes is removed after trimming, which lets a value keep outer
        // blanks. The size test stops a lone quote from counting as both ends.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        current->entries.emplace_back(key, value);
    }
}

const TIniFile::Section* TIniFile::FindSection(const QString& name) const {
    for (const Section& section : sections) {
        if (SameName(section.name, name))
            return &section;
    }
    return nullptr;
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(section) != nullptr;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    const Section* found = FindSection(section);
    if (found == nullptr)
        return keys;
    // The list is built as names each followed by a terminator, plus one final terminator;
    // a name that would not fit whole is left out together with everything after it.
    qsizetype used = 1;
    QSet<QString> seen;
    for (const auto& entry : found->entries) {
        const QString folded = entry.first.toCaseFolded();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        // Size is counted in UTF-8 bytes plus the terminator: "ab" and "c" bring used from 1 to 4,
        // then 6. Repeated names were skipped above and cost nothing.
        const qsizetype bytes = entry.first.toUtf8().size() + 1;
        if (used + bytes > MaxKeyListBytes)
            break;
        used += bytes;
        keys.append(entry.first);
    }
    return keys;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    const Section* found = FindSection(section);
    if (found == nullptr)
        return defaultValue;
    for (const auto& entry : found->entries) {
        if (!SameName(entry.first, key))
            continue;
        // A key that is present with an empty value returns that empty text, not the default.
        QString value = entry.second;
        if (value.size() > MaxValueLength) {
            qsizetype cut = MaxValueLength;
            if (value[cut - 1].isHighSurrogate())
                --cut; // never leave half a character behind
            value.truncate(cut);
        }
        return value;
    }
    return defaultValue;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    int value = 0;
    // A missing key reads as empty text, which ParseInteger refuses, so missing and malformed
    // numbers both give the default.
    if (ParseInteger(ReadString(section, key, QString()), value))
        return value;
    return defaultValue;
}

QStringList TIniFile::Sections() const {
    QStringList names;
    for (const Section& section : sections) {
        // Repeated sections are listed once, in the spelling of the first, which is also the one
        // FindSection returns.
        if (!names.contains(section.name, Qt::CaseInsensitive))
            names.append(section.name);
    }
    return names;
}
