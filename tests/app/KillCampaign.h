#pragma once

// What the kill campaign's writer saves and how the campaign reads it back: the files, the
// contents of each round, and the round a file holds (0 when it is missing, -1 when it is
// damaged or mixes rounds).
#include "platform/AutoStart.h"
#include "scene/unitLayout.h"
#include "settings/unitConfigStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>

#include <vector>

namespace lumiroom::killcampaign {

constexpr int ItemsPerArrangement = 40;

inline QString RoundName(long long round) {
    return QStringLiteral("Round-%1").arg(round);
}
inline QString ArrangementFile(const QString& folder) {
    return folder + QStringLiteral("/Items.xml");
}
inline QString SettingsFile(const QString& folder) {
    return folder + QStringLiteral("/Lumiroom.xml");
}
inline QString ProfileFile(const QString& folder) {
    return folder + QStringLiteral("/Profiles/Evening.xml");
}
inline QString ThemeRoot(const QString& folder) {
    return folder + QStringLiteral("/Theme");
}
inline QString ThemeFolder(const QString& folder, long long round) {
    return ThemeRoot(folder) + QLatin1Char('/') + RoundName(round);
}
inline QString AutoStartProgram(long long round) {
    return QStringLiteral("/opt/%1/lumiroom").arg(RoundName(round));
}

inline std::vector<TLayoutEntry> Arrangement(long long round) {
    std::vector<TLayoutEntry> items;
    for (int i = 0; i < ItemsPerArrangement; ++i) {
        TLayoutEntry entry;
        entry.Path =
            QStringLiteral("/home/user/Desktop/%1/item-%2").arg(RoundName(round)).arg(i).toUtf8();
        entry.Layout.IconType = std::uint8_t(i % 2);
        entry.Layout.Matrix[12] = float(i % 7);
        entry.Layout.Matrix[14] = float(i / 7);
        items.push_back(entry);
    }
    return items;
}

// The number in "Round-<n>" inside text, or -1.
inline long long RoundIn(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral("Round-(\\d+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

inline long long ArrangementRound(const QString& file) {
    QFile in(file);
    if (!in.exists())
        return 0;
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    TLayoutDocument document;
    if (!document.FromBytes(in.readAll()) || document.Count() != ItemsPerArrangement)
        return -1;
    const QByteArray* first = document.Element(0).Attribute("Path");
    const long long round = first ? RoundIn(QString::fromUtf8(*first)) : -1;
    const std::vector<TLayoutEntry> expected = Arrangement(round);
    for (int i = 0; i < ItemsPerArrangement; ++i) {
        const QByteArray* path = document.Element(i).Attribute("Path");
        if (!path || *path != expected[size_t(i)].Path)
            return -1;
    }
    return round;
}

// Read from a copy: a damaged settings file is moved aside by the reader, which must not
// happen to the campaign's evidence.
inline long long SettingsRound(const QString& file, const QString& scratch) {
    if (!QFileInfo::exists(file))
        return 0;
    QFile::remove(scratch);
    if (!QFile::copy(file, scratch))
        return -1;
    TConfigStore store(scratch);
    if (store.Restore().Outcome != TRestoreOutcome::Loaded)
        return -1;
    return RoundIn(store.ReadString(QStringLiteral("Theme")));
}

inline long long AutoStartRound() {
    QFile in(AutoStartEntryPath());
    if (!in.exists())
        return 0;
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    const long long round = RoundIn(QString::fromUtf8(in.readAll()));
    return round > 0 && AutoStartState(AutoStartProgram(round)) == TAutoStartState::On ? round : -1;
}

// The files of the theme package the writer installs: name and contents.
inline std::vector<std::pair<QByteArray, QByteArray>> ThemePackageFiles() {
    QByteArray picture(192 * 1024, '\0');
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7919) ^ (i >> 9)); // packs poorly, like a picture
    return {{"theme.ini", "[All]\nImage=back.bmp\n[Floor]\nImage=floor.bmp\n"},
            {"back.bmp", picture},
            {"floor.bmp", picture.left(48 * 1024)}};
}

} // namespace lumiroom::killcampaign
