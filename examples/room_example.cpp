// Draws the desktop room with a few items, lit and shadowed, animated by the cadencer.
//   room_example              a window of 1280 x 800
//   room_example --grab F     renders one frame, saves it to F and exits
#include "RoomScene.h"

#include "render/GLCadencer.h"
#include "render/GLCanvas.h"
#include "render/GLSprite.h"
#include "render/GLText.h"
#include "render/GLViewer.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const qsizetype grabAt = args.indexOf(QStringLiteral("--grab"));
    // A missing option gives -1 and a trailing "--grab" has no argument after it; both leave the
    // name empty, which opens the window instead of grabbing.
    const QString grabFile = grabAt > 0 && grabAt + 1 < args.size() ? args[grabAt + 1] : QString();

    TRoomScene room;
    int n = 0;
    // Places 15 boxes, x from -6 to 6 and z from -5 to 3. Where row + col is divisible by 3 the
    // box is a cube. The y value is half the box's height: 0.8 for a 1.6 cube, 0.05 for a 0.1
    // plate.
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 5; ++col, ++n)
            room.AddIcon(MakeSampleIcon(n), 1.6f, (row + col) % 3 == 0,
                         QVector3D(-6.0f + col * 3.0f, (row + col) % 3 == 0 ? 0.8f : 0.05f,
                                   -5.0f + row * 4.0f));
    room.Graph.GL_TitleSprite->Material.FrontProperties.Diffuse = QVector4D(1, 1, 1, 1);
    room.Graph.GL_TitleSprite->SetPosition(640, 60, 0);
    room.Graph.GL_TitleSprite->SetVisible(true);

    // Declared after the room, so it is destroyed first, while the scene and camera it was given
    // still exist. The cadencer, declared later, goes before the viewer for the same reason.
    TGLSceneViewer viewer;
    viewer.setWindowTitle(QStringLiteral("Lumiroom scene library"));
    viewer.SetScene(&room.Scene);
    viewer.SetCamera(room.Graph.GL_Camera);
    viewer.resize(1280, 800);
    // Connected ahead of the grab branch, so the handler is in place for both modes. The fill is
    // drawn at alpha 0.2, then alpha returns to 1 for an opaque outline.
    QObject::connect(&viewer, &TGLSceneViewer::PostRender, [](TGLCanvas& canvas) {
        const std::vector<QPointF> box = {{900, 500}, {1100, 500}, {1100, 650}, {900, 650}};
        canvas.SetPenColor(QColor(0, 0, 255));
        canvas.SetPenAlpha(0.2f);
        canvas.FillPolygon(box);
        canvas.SetPenAlpha(1.0f);
        canvas.LineLoop(box);
    });

    if (!grabFile.isEmpty()) {
        const bool saved = viewer.Grab().save(grabFile);
        std::fprintf(stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(grabFile));
        // Success needs both a written file and a viewer that reports no failure; a saved picture
        // alone is not enough.
        return saved && !viewer.Failed() ? 0 : 1;
    }

    TGLCadencer cadencer;
    cadencer.SetViewer(&viewer);
    cadencer.SetSleepLength(15);
    QObject::connect(&cadencer, &TGLCadencer::Progress, [&](double delta, double) {
        for (int i = 0; i < room.Graph.GL_NewtonObjects->Count(); ++i) {
            TGLBaseSceneObject* icon = room.Graph.GL_NewtonObjects->Child(i);
            // Scaling by delta keeps the speed independent of the frame rate. Children 0, 3, 6 and
            // so on stand still; for child 2 a delta of 0.015 adds 0.6.
            icon->SetTurnAngle(icon->TurnAngle() + static_cast<float>(delta * 20 * (i % 3)));
        }
    });
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        room.Graph.GL_FPSText->SetText(
            QStringLiteral("FPS: %1").arg(viewer.FramesPerSecond(), 0, 'f', 1));
        // Reset after reading, so the next text covers only the frames since this tick.
        viewer.ResetPerformanceMonitor();
        // Turned by the timer rather than the cadencer: 3 every 300 ms, about 10 a second.
        room.Graph.GL_URLDummyCube->SetTurnAngle(room.Graph.GL_URLDummyCube->TurnAngle() + 3);
    });
    timer.start(300);
    viewer.show();
    cadencer.SetEnabled(true);
    return QApplication::exec();
}
