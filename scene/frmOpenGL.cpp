#include "scene/frmOpenGL.h"

#include "scene/unitX11Window.h"

#include <QGuiApplication>
#include <QScreen>

QPointer<TOpenGLForm> OpenGLForm;

TOpenGLForm::TOpenGLForm(const QString& dir, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), appDir(dir) {
    setObjectName(QStringLiteral("OpenGLForm"));
    setWindowTitle(QStringLiteral("Lumiroom"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    SetDesktopWindowType(this);
    PlaceOnPrimaryWorkArea();
}

TOpenGLForm::~TOpenGLForm() = default;

void TOpenGLForm::ToggleDesktop() {
    if (isVisible()) {
        SetRendering(false);
        hide();
    } else {
        show();
        SetRendering(true);
    }
}

void TOpenGLForm::SetRendering(bool on) {
    rendering = on;
}

void TOpenGLForm::PlaceOnPrimaryWorkArea() {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
}
