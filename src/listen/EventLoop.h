#pragma once
// The terminal program's event loop: Qt Core's, which also delivers the socket layer's
// notifications. Besides the command line, the only place in the program that speaks to Qt.

#include <chrono>
#include <functional>
#include <memory>

class QCoreApplication;
class QSocketNotifier;
class QTimer;

class EventLoop {
public:
    // Makes the application object; Qt may take its own options from the command line.
    EventLoop(int& argc, char** argv);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs events until Quit, and returns the status Quit gave. After a Quit that came before,
    // returns at once.
    int Run();
    // Ends Run (or the Run to come) with `status`. The first call decides.
    void Quit(int status);

    // Calls `ready` whenever `fd` has something to read, for as long as the watch lives.
    class ReadWatch {
    public:
        ~ReadWatch();
        ReadWatch(const ReadWatch&) = delete;
        ReadWatch& operator=(const ReadWatch&) = delete;
        // Calls `ready` no more, also from inside it; the descriptor may be closed then.
        void Stop();

    private:
        friend class EventLoop;
        explicit ReadWatch(QSocketNotifier* notifier) : m_notifier(notifier) {}
        QSocketNotifier* m_notifier;
    };
    std::unique_ptr<ReadWatch> WatchReadable(int fd, std::function<void()> ready);

    // Calls `due` every `interval`, for as long as the returned timer lives.
    class Repeat {
    public:
        ~Repeat();
        Repeat(const Repeat&) = delete;
        Repeat& operator=(const Repeat&) = delete;

    private:
        friend class EventLoop;
        explicit Repeat(QTimer* timer) : m_timer(timer) {}
        QTimer* m_timer;
    };
    std::unique_ptr<Repeat> Every(std::chrono::milliseconds interval, std::function<void()> due);

    // Calls `due` once, at `deadline` on the steady clock (from the loop, soon, when it has
    // passed); replaces the call an earlier At set up.
    void At(std::chrono::steady_clock::time_point deadline, std::function<void()> due);

private:
    // The timer runs in steps of at most a day, which its interval can hold.
    void StartStep();
    void StepDone();

    std::unique_ptr<QCoreApplication> m_application;
    std::unique_ptr<QTimer> m_timer;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<void()> m_due;
    bool m_quit = false;
    int m_status = 0;
};
