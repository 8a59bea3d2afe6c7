// The frame loop of the 3D desktop: stepping, pacing, sleeping and overlays.
#include "scene/frmOpenGL.h"

#include "render/GLCanvas.h"
#include "render/GLText.h"
#include "render/GLViewer.h"
#include "scene/unitRoomPointer.h"
#include "settings/unitSceneColor.h"

#include <QMouseEvent>
#include <QWindow>
#include <cmath>

void TOpenGLForm::GLCadencerProgress(double deltaTime, double) {
    room->Step(deltaTime);
}

void TOpenGLForm::Timer1Timer() {
    if (room->SleepDue(PictureShownSinceWake()))
        SetRendering(false);
    if (GL_FPSText->Visible())
        GL_FPSText->SetText(QString::asprintf("FPS: %.1f", GLSceneViewer->FramesPerSecond()));
    GLSceneViewer->ResetPerformanceMonitor();
    // The web address turns by itself on the wall, where nothing it does shows elsewhere: with
    // all else at rest only its corner of the picture is drawn again.
    GLSceneViewer->ChangeOnly(GL_URLDummyCube, [this] {
        GL_URLDummyCube->SetTurnAngle(GL_URLDummyCube->TurnAngle() + 3.0f);
    });
}

bool TOpenGLForm::PictureShownSinceWake() const {
    if (!GLSceneViewer || GLSceneViewer->PicturesDrawn() > picturesAtWake)
        return true;
    const QWindow* shown = window()->windowHandle();
    return !GLSceneViewer->isVisible() || !shown || !shown->isExposed();
}

void TOpenGLForm::SetRendering(bool on) {
    room->SetAwake(on);
}

void TOpenGLForm::RoomAwake(bool on) {
    if (on) {
        if (!GLCadencer.Enabled() && GLSceneViewer)
            picturesAtWake = GLSceneViewer->PicturesDrawn();
        ResumeTick();
    } else if (GLCadencer.Enabled()) {
        PauseTick();
    }
    GLCadencer.SetEnabled(on);
    if (GLSceneViewer)
        GLSceneViewer->setEnabled(on);
}

void TOpenGLForm::PauseTick() {
    // Only a running tick pauses (a form being destroyed, or a test ticking by hand, has
    // stopped it for good).
    if (!Timer1.isActive())
        return;
    Timer1.stop();
    tickPausedAsleep = true;
    tickPausedAt = Now();
}

void TOpenGLForm::ResumeTick() {
    if (!tickPausedAsleep)
        return;
    tickPausedAsleep = false;
    const double missed = std::floor((Now() - tickPausedAt) * 1000.0 / Timer1.interval());
    if (missed > 0)
        GL_URLDummyCube->SetTurnAngle(GL_URLDummyCube->TurnAngle() +
                                      static_cast<float>(3.0 * missed));
    // The next frame-rate reading covers the time awake, not the sleep.
    if (GLSceneViewer)
        GLSceneViewer->ResetPerformanceMonitor();
    Timer1.start();
}

bool TOpenGLForm::Rendering() const {
    return GLCadencer.Enabled();
}

void TOpenGLForm::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    FormMouseMove();
}

void TOpenGLForm::FormMouseMove() {
    SetRendering(true);
}

void TOpenGLForm::GLSceneViewerPostRender(TGLCanvas& canvas) {
    DrawFocusMark(canvas);
    const TRoomPointer& pointer = *room->Pointer;
    if (!pointer.SelectBoxActive)
        return;
    const TSelectBox& SelectBox = pointer.SelectBox;
    const TSceneColor& colour = Config.SelectBoxColor;
    canvas.SetPenColor(SceneColorToQColor(colour));
    canvas.SetPenAlpha(colour.Alpha);
    const std::vector<QPointF> corners = {
        QPointF(SelectBox.Left, SelectBox.Top), QPointF(SelectBox.Right, SelectBox.Top),
        QPointF(SelectBox.Right, SelectBox.Bottom), QPointF(SelectBox.Left, SelectBox.Bottom)};
    canvas.FillPolygon(corners);
    canvas.SetPenAlpha(1.0f);
    canvas.LineLoop(corners);
}
