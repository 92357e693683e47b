/*
 * Stands in for a person at message boxes and pumps Qt events in short slices until a condition or
 * a deadline is met.
 */
#include "support/ScriptedUser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

void ScriptedUser::ShowMessageBox(const MessageBoxRequest& request) {
    // Recorded before the callback, which can thus find its own box in `shown`; a box nested
    // inside it raises `open` to 2.
    shown.push_back(request);
    ++open;
    if (whileOpen) whileOpen(request);
    --open;
}

bool RunEventsUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        // Asks once more, as the condition may have come true since the loop's test.
        if (deadline.hasExpired()) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents leaves deleteLater() deletions pending, so they are delivered explicitly
        // for conditions that wait on an object's destruction.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    return true;
}

void RunEventsFor(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
}
