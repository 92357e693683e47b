#pragma once
// An action run at the pace its receiver can follow: at once when nothing holds it back, else
// once when the pause after its last run ends, however many requests came in between. What the
// action does is always done with the state as it is when it runs, so the newest state always
// arrives and none in between is queued. The action itself says how long the pause after it
// lasts.

#include <QBasicTimer>
#include <QObject>
#include <functional>

// One frame of a 60 Hz display: the shortest pause of the view's repaints and of what it
// reports to assistive technology.
inline constexpr int kFrameMs = 16;

class PacedAction final : public QObject {
public:
    explicit PacedAction(std::function<void()> action, QObject* parent = nullptr);

    // Runs the action now, or when the pause ends.
    void Request();
    // Runs the action now when a request is waiting for the pause to end; the action starts its
    // pause anew. For a receiver that must be up to date before something else happens.
    void Flush();
    // From inside the action: nothing runs for `milliseconds` from now.
    void Pause(int milliseconds, Qt::TimerType type = Qt::PreciseTimer);
    bool Pausing() const { return m_pause.isActive(); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void Run();

    std::function<void()> m_action;
    QBasicTimer m_pause;
    bool m_requested = false;
};
