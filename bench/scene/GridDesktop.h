#pragma once

// The real 3D desktop over a desktop folder of plain files resting on the floor, for the
// benchmarks that need the whole room: the files, the "Items.xml" that places them, and the
// form shown at 1280 x 800 with its frame loop running.
#include "render/GLViewer.h"
#include "scene/frmOpenGL.h"
#include "scene/unitIconItem.h"
#include "scene/unitLayout.h"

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

// Makes `count` files under root/desktop, file i resting at place(i) with the given edge length,
// and shows the room over them from root/app/. `prepare` may set the form up before it is
// shown. Null, with a message, when the room did not come up with every item (no display).
inline std::unique_ptr<TOpenGLForm>
ShowGridDesktop(const QString& root, int count, float size,
                const std::function<QVector3D(int)>& place,
                const std::function<void(TOpenGLForm&)>& prepare = {}) {
    const QString desktop = root + QStringLiteral("/desktop");
    const QString appDir = root + QStringLiteral("/app/");
    QDir().mkpath(desktop);
    QDir().mkpath(appDir);
    TLayoutDocument layout;
    for (int i = 0; i < count; ++i) {
        const QString path = desktop + QLatin1Char('/') + GridFileName(i);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return nullptr;
        }
        file.write("item\n");
        TItemLayout at;
        at.IconSize = size;
        const QVector3D p = place(i);
        at.Matrix[12] = p.x();
        at.Matrix[13] = p.y();
        at.Matrix[14] = p.z();
        layout.WriteLayout(LayoutKey(path), at);
    }
    if (!layout.SaveToFile(appDir + QStringLiteral("Items.xml")).Ok)
        return nullptr;

    auto form = std::make_unique<TOpenGLForm>(appDir, nullptr, nullptr, QFile::encodeName(desktop));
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
