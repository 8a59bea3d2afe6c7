#pragma once

// Small helpers shared by the settings tests: files in a temporary folder, pictures.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace settingstest {

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// A small picture in one colour; the format follows the file's extension.
inline void WritePicture(const QString& path, QColor color = Qt::darkYellow, QSize size = {8, 4}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

} // namespace settingstest

#include "settings/unitConfigScene.h"
#include "settings/unitSceneColor.h"

#include <ostream>

inline void PrintTo(const TSceneColor& c, std::ostream* os) {
    *os << "(" << c.Red << ", " << c.Green << ", " << c.Blue << ", " << c.Alpha << ")";
}

inline void PrintTo(const TLightPlace& p, std::ostream* os) {
    *os << "(x " << p.X << ", z " << p.Z << ")";
}
