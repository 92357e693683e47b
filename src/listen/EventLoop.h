#pragma once
// The terminal program's event loop: Qt Core's, which also delivers the socket layer's
// notifications. The only place in the program that speaks to Qt.

#include <chrono>
#include <functional>
#include <memory>

class QCoreApplication;
class QSocketNotifier;
class QTimer;

class CEventLoop {
public:
    // Makes the application object; Qt may take its own options from the command line.
    CEventLoop(int& argc, char** argv);
    ~CEventLoop();
    CEventLoop(const CEventLoop&) = delete;
    CEventLoop& operator=(const CEventLoop&) = delete;

    // Runs events until Quit, and returns the status Quit gave. After a Quit that came before,
    // returns at once.
    int Run();
    // Ends Run (or the Run to come) with `status`. The first call decides.
    void Quit(int status);

    // Calls `ready` whenever `fd` has something to read, for as long as the watch lives.
    class CReadWatch {
    public:
        ~CReadWatch();
        CReadWatch(const CReadWatch&) = delete;
        CReadWatch& operator=(const CReadWatch&) = delete;

    private:
        friend class CEventLoop;
        explicit CReadWatch(QSocketNotifier* notifier) : m_pNotifier(notifier) {}
        QSocketNotifier* m_pNotifier;
    };
    std::unique_ptr<CReadWatch> WatchReadable(int fd, std::function<void()> ready);

    // Calls `due` once, at `deadline` on the steady clock (from the loop, soon, when it has
    // passed); replaces the call an earlier At set up.
    void At(std::chrono::steady_clock::time_point deadline, std::function<void()> due);

private:
    // The timer runs in steps of at most a day, which its interval can hold.
    void StartStep();
    void StepDone();

    std::unique_ptr<QCoreApplication> m_pApplication;
    std::unique_ptr<QTimer> m_pTimer;
    std::chrono::steady_clock::time_point m_deadline;
    std::function<void()> m_due;
    bool m_bQuit = false;
    int m_nStatus = 0;
};
