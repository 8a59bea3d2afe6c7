#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

// The 3D desktop: a borderless window over the work area of one monitor,
// below every ordinary window, that shows the room.
class TOpenGLForm : public QWidget {
    Q_OBJECT

public:
    // `appDir` is the program's folder with a trailing "/".
    explicit TOpenGLForm(const QString& appDir, QWidget* parent = nullptr);
    ~TOpenGLForm() override;

    // Hides a visible desktop (and stops its frame loop) or shows a hidden one
    // (and wakes it).
    void ToggleDesktop();

    // Stops (false) or resumes (true) the frame loop and the viewer.
    void SetRendering(bool on);
    bool Rendering() const { return rendering; }

    // Moves the window over the primary screen's work area.
    void PlaceOnPrimaryWorkArea();

private:
    QString appDir;
    bool rendering = false;
};

// The 3D desktop form while it exists.
extern QPointer<TOpenGLForm> OpenGLForm;
