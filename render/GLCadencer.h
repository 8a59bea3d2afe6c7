#pragma once
// The frame cadencer: while enabled, emits Progress(elapsed seconds, time) over and over
// on the UI thread through the event loop, waiting SleepLength milliseconds before each
// call (not at all at -1 or 0), and after each call redraws its viewer when the picture
// changed (TGLSceneViewer::RenderIfChanged); the first call after enabling always redraws.
// Its clock stands still while disabled, so the first call after enabling passes a short time.
//
//   TGLCadencer cadencer;
//   cadencer.SetViewer(viewer);
//   cadencer.SetSleepLength(30);
//   connect(&cadencer, &TGLCadencer::Progress, this, &Form::GLCadencerProgress);
//   cadencer.SetEnabled(true);

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

// The viewer is held by QPointer, which needs the whole class.
#include "render/GLViewer.h"

class TGLCadencer : public QObject {
    Q_OBJECT
public:
    explicit TGLCadencer(QObject* parent = nullptr);

    bool Enabled() const { return enabled; }
    void SetEnabled(bool value);
    int SleepLength() const { return sleepLength; }
    void SetSleepLength(int milliseconds);
    void SetViewer(TGLSceneViewer* value) { viewer = value; }
    TGLSceneViewer* Viewer() const { return viewer; }
    // Seconds of enabled time so far.
    double CurrentTime() const { return currentTime; }

Q_SIGNALS:
    void Progress(double deltaTime, double newTime);

private:
    void Tick();
    void Schedule();

    QTimer timer;
    QElapsedTimer clock;
    QPointer<TGLSceneViewer> viewer;
    double currentTime = 0;
    qint64 lastNs = 0;
    int sleepLength = 0;
    bool enabled = false;
    bool inTick = false;
};
