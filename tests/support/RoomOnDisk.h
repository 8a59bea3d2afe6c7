#pragma once

// The room without a window, over a desktop folder and a program folder made by the test or
// benchmark: the fixture of every test and benchmark of the room itself. Only the tests of the
// window (its place on the desktop, its menus and keys, Qt's events, the launch effect) make a
// form.
#include "render/GLRenderer.h"
#include "scene/unitIconItem.h"
#include "scene/unitLayout.h"
#include "scene/unitRoom.h"
#include "scene/unitRoomPointer.h"
#include "settings/unitAppFolders.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <QVector3D>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumiroom::test {

// An upright item of the type and size at a place.
inline TItemLayout UprightLayoutAt(float x, float y, float z, std::uint8_t type = 0,
                                   float size = 1.1f) {
    TItemLayout layout;
    layout.IconType = type;
    layout.IconSize = size;
    layout.Matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    return layout;
}

// A room over a desktop folder and a program folder of its own under `root`, both emptied first.
// Plain, for tests and benchmarks alike; the room is made by Make() or Start().
class TRoomOnDisk {
public:
    explicit TRoomOnDisk(const QString& root)
        : appDir(root + QStringLiteral("/room-app/")),
          desktop(root + QStringLiteral("/room-desktop")) {
        QDir(appDir).removeRecursively();
        QDir(desktop).removeRecursively();
        QDir().mkpath(appDir);
        QDir().mkpath(desktop);
    }

    // A file of the desktop folder; false when it cannot be written.
    bool Touch(const QString& name, const QByteArray& bytes = "x") {
        QFile f(desktop + QLatin1Char('/') + name);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // Makes the room (errors are collected, the clock is the test's while `now` is set) without
    // loading it.
    void Make() {
        TRoomServices services;
        services.Folders = TAppFolders::Portable(appDir);
        services.ShowError = [this](const QString& message) {
            errors << message;
        };
        services.Clock = [this] {
            return now ? *now : TRoom::SteadyNow();
        };
        services.DesktopFolder = QFile::encodeName(desktop);
        room = std::make_unique<TRoom>(std::move(services));
    }
    // Makes the room and loads it: settings, the layout "Items" and every item of the folder.
    void Start() {
        Make();
        room->Load();
    }
    // Runs the room's frames, 60 a second.
    void RunFrames(double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i)
            room->Step(1.0 / 60.0);
    }
    TIconItem* ItemNamed(const QString& name) const {
        for (int i = 0; i < room->IconItems->Count(); ++i)
            if (room->IconItems->GetItem(i)->Path == desktop + QLatin1Char('/') + name)
                return room->IconItems->GetItem(i);
        return nullptr;
    }
    void Select(const std::vector<TIconItem*>& items) {
        room->Pointer->ClearSelection();
        for (TIconItem* item : items)
            room->Pointer->AddToSelection(item);
    }
    // Where a point of the room lies in the room's own view (pixels, origin top-left), as its
    // picture shows it now.
    QPoint ScreenOf(const QVector3D& world) const {
        const QSize size = room->View().ViewSize();
        TGLFrame frame;
        RecordFrame(room->GLScene1, room->GL_Camera, size, frame);
        const QVector3D ndc = (frame.Projection * frame.View).map(world);
        return QPoint(int((ndc.x() + 1) / 2 * size.width()),
                      int((1 - ndc.y()) / 2 * size.height()));
    }
    QVector3D PositionOf(const TIconItem* item) const {
        const TMatrix4 m = item->GetMatrix();
        return {m[12], m[13], m[14]};
    }
    // Writes "Items.xml" with these places of files of the desktop folder ("trash": the Trash);
    // false when it cannot be written.
    bool WriteLayout(const std::vector<std::pair<QString, TItemLayout>>& places) {
        std::vector<TLayoutEntry> entries;
        for (const auto& [name, layout] : places)
            entries.push_back({name == QLatin1String("trash")
                                   ? QByteArray("trash:///")
                                   : LayoutKey(desktop + QLatin1Char('/') + name),
                               layout});
        TLayoutDocument doc;
        return doc.SaveLayout(appDir + QStringLiteral("Items.xml"), entries).Ok;
    }
    QByteArray ItemsXml() const {
        QFile f(appDir + QStringLiteral("Items.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString appDir;
    QString desktop;
    QStringList errors;
    // The room's clock while set.
    std::optional<double> now;
    std::unique_ptr<TRoom> room;
};

} // namespace lumiroom::test
