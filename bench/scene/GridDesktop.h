#pragma once

// A desktop folder of plain files resting on the floor, for the benchmarks that need the whole
// room: the files and the "Items.xml" that places them, with the room without a window over
// them (MakeGridRoom) or the real 3D desktop form showing it (ShowGridDesktop).
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitLayout.h"
#include "support/RoomOnDisk.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>
#include <QVector3D>

#include <cstdio>
#include <functional>
#include <memory>

namespace lumiroom::bench {

inline QString GridFileName(int i) {
    return QString::asprintf("item-%03d.txt", i);
}

// Makes `count` files in the room's desktop folder, file i resting at place(i) with the given
// edge length in its "Items.xml". False, with a message, when they cannot be written.
inline bool MakeGridFiles(lumiroom::test::TRoomOnDisk& disk, int count, float size,
                          const std::function<QVector3D(int)>& place) {
    std::vector<std::pair<QString, TItemLayout>> places;
    places.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        if (!disk.Touch(GridFileName(i), "item\n")) {
            fprintf(stderr, "cannot write %s\n", qPrintable(disk.desktop));
            return false;
        }
        const QVector3D p = place(i);
        places.emplace_back(GridFileName(i),
                            lumiroom::test::UprightLayoutAt(p.x(), p.y(), p.z(), 0, size));
    }
    return disk.WriteLayout(places);
}

// The room without a window over such a grid under root, loaded and run for two seconds of frames
// (its own view is 1280 x 800). Null, with a message, when it did not come up with every item.
inline std::unique_ptr<lumiroom::test::TRoomOnDisk>
MakeGridRoom(const QString& root, int count, float size,
             const std::function<QVector3D(int)>& place) {
    auto disk = std::make_unique<lumiroom::test::TRoomOnDisk>(root);
    if (!MakeGridFiles(*disk, count, size, place))
        return nullptr;
    disk->Start();
    disk->room->Config.RanderingAutoSleep = 3600;
    disk->RunFrames(2.0); // as the shown room runs its first seconds
    if (disk->room->IconItems->Count() < count) {
        fprintf(stderr, "the room did not come up with %d items\n", count);
        return nullptr;
    }
    return disk;
}

// The same grid shown by the real 3D desktop form at 1280 x 800 with its frame loop running, for
// the benchmarks of the window (drawing, launching, Qt's events). `prepare` may set the form up
// before it is shown. Null, with a message, when the room did not come up with every item (no
// display).
inline std::unique_ptr<TOpenGLForm>
ShowGridDesktop(const QString& root, int count, float size,
                const std::function<QVector3D(int)>& place,
                const std::function<void(TOpenGLForm&)>& prepare = {}) {
    lumiroom::test::TRoomOnDisk disk(root);
    if (!MakeGridFiles(disk, count, size, place))
        return nullptr;
    auto form = std::make_unique<TOpenGLForm>(disk.appDir, nullptr, nullptr,
                                              QFile::encodeName(disk.desktop));
    form->Config.RanderingAutoSleep = 3600;
    if (prepare)
        prepare(*form);
    form->setGeometry(0, 0, 1280, 800);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()) || form->IconItems->Count() < count) {
        fprintf(stderr, "the desktop did not come up with %d items (run under xvfb-run)\n", count);
        return nullptr;
    }
    form->setGeometry(0, 0, 1280, 800);
    QTest::qWait(2000); // settle, and draw a few frames
    return form;
}

// Where a point of the room lies in the form's view (pixels, origin top-left).
inline QPoint ScreenOf(const TOpenGLForm& form, QVector3D world) {
    const TGLSceneViewer* v = form.GLSceneViewer.get();
    const QVector3D ndc = (v->ProjectionMatrix() * v->ViewMatrix()).map(world);
    return QPoint(int((ndc.x() + 1) / 2 * v->width()), int((1 - ndc.y()) / 2 * v->height()));
}

} // namespace lumiroom::bench
