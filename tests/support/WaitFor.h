#pragma once

// Waiting for the event loop in GoogleTest tests. (QTest's QTRY_* macros report
// through QTest's own runner, which these tests do not use: a timeout there
// crashes instead of failing.)
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <functional>

namespace lumiroom::test {

// Runs the event loop until `condition` holds or `timeoutMs` pass; returns the
// condition's last value.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace lumiroom::test
