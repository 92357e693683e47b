/*
 * Request runs the action at once unless a pause is on; then it only sets a flag, which the timer
 * or Flush turns into a single run. The action starts the pause by calling Pause, so without that
 * call nothing is held back.
 */
#include "platform/controls/PacedAction.h"

#include <QTimerEvent>
#include <utility>

PacedAction::PacedAction(std::function<void()> action, QObject* parent)
    : QObject(parent), m_action(std::move(action)) {}

void PacedAction::Request() {
    if (m_pause.isActive()) {
        m_requested = true;
        return;
    }
    Run();
}

void PacedAction::Flush() {
    if (!m_requested) return;
    m_pause.stop();
    Run();
}

void PacedAction::Pause(int milliseconds, Qt::TimerType type) {
    m_pause.start(milliseconds, type, this);
}

void PacedAction::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_pause.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // A QBasicTimer repeats until stopped. It is stopped before the run, because the action may
    // start the next pause.
    m_pause.stop();
    if (m_requested) Run();
}

void PacedAction::Run() {
    // Cleared before the action runs, so that a request made during it, once it has called Pause,
    // is kept for the pause's end.
    m_requested = false;
    m_action();
}
