// Runs the program's real start-up (the application object, RunApplication) with a scripted user
// and a fake host, and reports on standard error, one "report: " line each, every message box
// ("box <type in hex> <caption>|<text>"), the main window once it is shown ("window"), and the
// end of RunApplication ("ended <code>"). Standard output is the program's own.
//
// Set in the environment:
//   TARNWICK_TEST_SOCKETS_FAIL   the socket layer does not start: its epoll sets cannot be made
//   TARNWICK_TEST_PRESS_F1       F1 is pressed in the main window before it is closed
//   TARNWICK_TEST_HOLD_WINDOW    the main window stays open until standard input ends
//   TARNWICK_TEST_LINGER         after RunApplication the process waits for standard input to end
// Arguments are handed to RunApplication unchanged.

#include <unistd.h>

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "app/TarnwickApp.h"
#include "platform/app/Application.h"
#include "platform/base/ResourceModule.h"
#include "support/EpollFault.h"
#include "support/FakeHost.h"
#include "support/ScriptedUser.h"
#include "ui/Resources.h"

namespace {

void Report(const QString& line) {
    std::fprintf(stderr, "report: %s\n", line.toUtf8().constData());
    std::fflush(stderr);
}

bool IsSet(const char* name) {
    return qEnvironmentVariableIsSet(name);
}

void WaitForEndOfInput() {
    char byte;
    while (read(0, &byte, 1) > 0) {
    }
}

QWidget* ShownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow()) return widget;
    return nullptr;
}

// Runs once the toolkit has started: watches for the main window and plays the person in front
// of it.
void WatchForMainWindow() {
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        QWidget* window = ShownMainWindow();
        if (!window) return;
        timer->stop();
        Report(QStringLiteral("window"));
        if (IsSet("TARNWICK_TEST_PRESS_F1")) {
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window)) Report(QStringLiteral("window not active"));
            QTest::keyClick(window, Qt::Key_F1);
        }
        if (!IsSet("TARNWICK_TEST_HOLD_WINDOW")) {
            window->close();
            return;
        }
        auto* input = new QSocketNotifier(0, QSocketNotifier::Read, window);
        QObject::connect(input, &QSocketNotifier::activated, window, [input, window] {
            char byte;
            if (read(0, &byte, 1) > 0) return;
            input->setEnabled(false);
            window->close();
        });
    });
    timer->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchForMainWindow)

extern "C" int epoll_create1(int flags) noexcept {
    return EpollCreateOrFail(flags);
}

int main(int argc, char** argv) {
    ScriptedUser user;
    user.whileOpen = [](const MessageBoxRequest& box) {
        Report(QStringLiteral("box %1 %2|%3")
                   .arg(QString::fromLatin1(
                       QMetaEnum::fromType<QMessageBox::Icon>().valueToKey(box.icon)))
                   .arg(box.caption, box.text));
    };
    FakeHost host;
    host.addresses = {FakeHost::Address(192, 168, 1, 20)};
    host.passStandardOutput = true;
    FailEpollSets(IsSet("TARNWICK_TEST_SOCKETS_FAIL"));

    SetResourceModule(&TarnwickResources());
    Report(QStringLiteral("application %1")
               .arg(CurrentApplication() == &theApp ? QStringLiteral("theApp")
                                                    : QStringLiteral("other")));
    const int code = RunApplication(argc, argv);
    Report(QStringLiteral("ended %1").arg(code));
    if (IsSet("TARNWICK_TEST_LINGER")) WaitForEndOfInput();
    return code;
}
