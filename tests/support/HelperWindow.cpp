/*
 * Runs a helper's steps inside the main window's loop and carries their status out through a
 * captured variable.
 */
#include "support/HelperWindow.h"

#include <QApplication>
#include <cstdio>

int HelperFailure(const char* what) {
    std::printf("error %s\n", what);
    // Flushed because standard output to a pipe is buffered in blocks.
    std::fflush(stdout);
    return 1;
}

int RunWindowOnFreePort(int argc, char** argv,
                        const std::function<int(MainWindowSession&, std::uint16_t port)>& steps) {
    // QApplication reads this as it is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int result = 0;
    MainWindowSession session;
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        result = port == 0 ? HelperFailure("start") : steps(session, port);
    });
    return result;
}
