#include "render/GLCadencer.h"

#include "render/GLViewer.h"

#include <algorithm>

TGLCadencer::TGLCadencer(QObject* parent) : QObject(parent) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &TGLCadencer::Tick);
    clock.start();
}

void TGLCadencer::SetEnabled(bool value) {
    if (value == enabled)
        return;
    enabled = value;
    if (enabled) {
        // The clock restarts here: time spent disabled is not passed on.
        lastNs = clock.nsecsElapsed();
        // The first frame after waking is drawn whatever changed: the picture shows the room
        // as it is now, whatever was changed while asleep.
        if (viewer)
            viewer->Invalidate();
        Schedule();
    } else {
        timer.stop();
    }
}

void TGLCadencer::SetSleepLength(int milliseconds) {
    sleepLength = milliseconds;
    if (enabled && timer.isActive())
        Schedule();
}

void TGLCadencer::Schedule() {
    timer.start(std::max(sleepLength, 0));
}

void TGLCadencer::Tick() {
    if (!enabled || inTick)
        return;
    inTick = true;
    const qint64 now = clock.nsecsElapsed();
    const double delta = static_cast<double>(now - lastNs) / 1e9;
    lastNs = now;
    currentTime += delta;
    Q_EMIT Progress(delta, currentTime);
    // A frame whose picture would equal the last one is not drawn: the world goes on stepping.
    if (enabled && viewer)
        viewer->RenderIfChanged();
    inTick = false;
    if (enabled)
        Schedule();
}
