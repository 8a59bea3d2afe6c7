// The frame loop of the 3D desktop: stepping, pacing, sleeping and overlays.
#include "scene/frmOpenGL.h"

#include "physics/NewtonMousePick.h"
#include "physics/NewtonRoom.h"
#include "physics/unitNewtonImport.h"
#include "render/GLCanvas.h"
#include "render/GLSprite.h"
#include "render/GLText.h"
#include "render/GLViewer.h"
#include "scene/unitIconItem.h"
#include "scene/unitRoomPointer.h"
#include "settings/unitSceneColor.h"

#include <QMouseEvent>
#include <QWindow>
#include <algorithm>
#include <cmath>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void TOpenGLForm::GLCadencerProgress(double deltaTime, double) {
    if (World)
        NewtonUpdate(World.get(), static_cast<float>(deltaTime));
    if (Pointer)
        Pointer->Frame();

    if (GL_TitleSprite->Visible() && Pointer) {
        const QPoint at = Pointer->MousePos;
        float y = at.y() + 32.0f;
        if (height() < at.y() + 32 + GL_TitleSprite->Height)
            y = at.y() - 16.0f;
        // The whole caption stays inside the window sideways (its position is its centre).
        const float half = GL_TitleSprite->Width / 2;
        float x = float(at.x());
        if (float(width()) >= GL_TitleSprite->Width)
            x = std::clamp(x, half, float(width()) - half);
        GL_TitleSprite->SetPosition(x, y, 0);
    }

    if (IconItems) {
        TMatrix4 matrix;
        for (int i = IconItems->Count() - 1; i >= 0; --i) {
            TIconItem* item = IconItems->GetItem(i);
            if (!item->Body)
                continue;
            KeepInRoom(item->Body, item->IconSize, item->ItemHeight(), matrix);
            item->GLObject->SetMatrix(matrix.data());
        }
    }
}

void TOpenGLForm::Timer1Timer() {
    // Nothing the user holds (a dragged item, a band) is put to sleep.
    const bool holding = Pointer && Pointer->Holding();
    const double quietLimit = std::max(0, Config.RanderingAutoSleep);
    if (holding)
        LastActivity = Now();
    else if (Now() - LastActivity > quietLimit && PictureShownSinceWake())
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
    if (on) {
        LastActivity = Now();
        if (!GLCadencer.Enabled() && GLSceneViewer)
            picturesAtWake = GLSceneViewer->PicturesDrawn();
        ResumeTick();
    } else if (GLCadencer.Enabled()) {
        ScheduleLayoutSave(); // the items have come to rest: a good moment to keep their places
        PauseTick();
        ReturnFreeMemory();
    }
    GLCadencer.SetEnabled(on);
    if (GLSceneViewer)
        GLSceneViewer->setEnabled(on);
}

void TOpenGLForm::ReturnFreeMemory() {
#ifdef __GLIBC__
    // What loading, decoding and items that came and went have freed stays with the process
    // until given back; a resident program gives it back whenever it falls asleep.
    malloc_trim(0);
#endif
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
    if (!Pointer || !Pointer->SelectBoxActive)
        return;
    const TSelectBox& SelectBox = Pointer->SelectBox;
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
