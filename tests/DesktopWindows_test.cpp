// The program's windows as a window manager sees them, on an X server of the test's own (Xvfb)
// managed by openbox: a second copy's refusal opens above every window, the first copy's kept
// above the rest included, with the keyboard on its button; and the windows of one size are
// offered neither maximising nor resizing. Runs the built program; skips where Xvfb, openbox or
// the X tools (xprop, xdotool) are missing.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

#include "support/DisplayServers.h"
#include "support/HelperProcess.h"

namespace {

constexpr int kWaitMs = 30000;

class DesktopWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"xprop", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed (scripts/deps installs it)";
        if (!m_x.Running()) GTEST_SKIP() << m_x.WhyNot().toStdString();
        m_windowManager = std::make_unique<Openbox>(m_x);
        if (!m_windowManager->Running()) GTEST_SKIP() << m_windowManager->WhyNot().toStdString();
        m_program = qEnvironmentVariable("TARNWICK_PROGRAM");
        ASSERT_FALSE(m_program.isEmpty()) << "TARNWICK_PROGRAM names the built program";
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(MakeOwnerOnly(m_runtime.path()));
        m_environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
            m_environment.remove(QString::fromLatin1(name));
        m_windowManager->AddTo(m_environment);
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    }

    void TearDown() override {
        for (auto& program : m_programs) {
            program->kill();
            program->waitForFinished(kWaitMs);
        }
    }

    QProcess& StartProgram() {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(m_environment);
        program->start(m_program);
        EXPECT_TRUE(program->waitForStarted(kWaitMs));
        m_programs.push_back(std::move(program));
        return *m_programs.back();
    }

    // What an X tool prints, run on the test's display.
    QString Run(const QString& tool, const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(tool, arguments);
        if (!process.waitForFinished(kWaitMs)) return {};
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // The value of the property `name` of `window` ("-root": the root window) as xprop prints
    // it after its name: "= a, b" for cardinals and atoms, "# a, b" for windows.
    QString Property(const QString& window, const QString& name) const {
        const QStringList target = window == QStringLiteral("-root")
                                       ? QStringList{window}
                                       : QStringList{QStringLiteral("-id"), window};
        const QString line = Run(QStringLiteral("xprop"), target + QStringList{name});
        const qsizetype value = line.indexOf(QRegularExpression(QStringLiteral("[=#] ")));
        return value < 0 ? QString() : line.mid(value + 2);
    }
    QStringList ListProperty(const QString& window, const QString& name) const {
        return Property(window, name).split(QStringLiteral(", "), Qt::SkipEmptyParts);
    }

    // The managed windows, bottom to top.
    QStringList Stacking() const {
        return ListProperty(QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING"));
    }
    QString ActiveWindow() const {
        return Property(QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW"));
    }

    // The first managed window of `program` that `accept` takes, once there is one.
    QString WaitForWindowOf(const QProcess& program,
                            const std::function<bool(const QString&)>& accept = nullptr) const {
        const QString pid = QString::number(program.processId());
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired()) {
            for (const QString& window : Stacking())
                if (Property(window, QStringLiteral("_NET_WM_PID")) == pid &&
                    (!accept || accept(window)))
                    return window;
            QThread::msleep(50);
        }
        return {};
    }

    bool Eventually(const std::function<bool()>& condition) const {
        QDeadlineTimer deadline(kWaitMs);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            QThread::msleep(50);
        }
        return true;
    }

    void PressKeys(const QStringList& keys) const {
        Run(QStringLiteral("xdotool"),
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} +
                keys);
    }

    VirtualX m_x;
    std::unique_ptr<Openbox> m_windowManager;
    QString m_program;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

TEST_F(DesktopWindowsTest, TheRefusalOpensAboveTheFirstCopyWithTheKeyboardOnItsButton) {
    QProcess& first = StartProgram();
    const QString mainWindow = WaitForWindowOf(first);
    ASSERT_FALSE(mainWindow.isEmpty()) << "the first copy's window did not open";
    ASSERT_TRUE(
        ListProperty(mainWindow, QStringLiteral("_NET_WM_STATE")).contains(u"_NET_WM_STATE_ABOVE"))
        << "the first copy's window is kept above the others";

    QProcess& second = StartProgram();
    const QString box = WaitForWindowOf(second);
    ASSERT_FALSE(box.isEmpty()) << "the refusal did not open";
    EXPECT_TRUE(Eventually([&] { return ActiveWindow() == box; }))
        << "active: " << ActiveWindow().toStdString();
    EXPECT_EQ(Stacking().value(Stacking().size() - 1), box)
        << "bottom to top: " << Stacking().join(u' ').toStdString();

    // Space presses the button that has the focus, and only that one.
    PressKeys({QStringLiteral("space")});
    EXPECT_TRUE(WaitForEnd(second, kWaitMs)) << "the refusal's button did not have the keyboard";
    EXPECT_EQ(second.exitCode(), 2) << "a refused copy ends as a failure";
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(Stacking(), QStringList{mainWindow});
}

TEST_F(DesktopWindowsTest, TheWindowsOfOneSizeAreOfferedNeitherMaximisingNorResizing) {
    QProcess& program = StartProgram();
    const QString mainWindow = WaitForWindowOf(program);
    ASSERT_FALSE(mainWindow.isEmpty()) << "the window did not open";
    ASSERT_TRUE(Eventually([&] { return ActiveWindow() == mainWindow; }));
    // The system menu from the keyboard on the focused button (取消), then its About item.
    PressKeys({QStringLiteral("shift+F10"), QStringLiteral("a")});
    const QString about = WaitForWindowOf(program, [&](const QString& window) {
        return window != mainWindow && Property(window, QStringLiteral("_NET_WM_WINDOW_TYPE")) !=
                                           QStringLiteral("_NET_WM_WINDOW_TYPE_POPUP_MENU");
    });
    ASSERT_FALSE(about.isEmpty()) << "the About box did not open";

    struct Case {
        const char* name;
        QString window;
    };
    const Case cases[] = {{"main window", mainWindow}, {"About box", about}};
    for (const Case& c : cases) {
        const QStringList actions =
            ListProperty(c.window, QStringLiteral("_NET_WM_ALLOWED_ACTIONS"));
        EXPECT_TRUE(actions.contains(u"_NET_WM_ACTION_CLOSE")) << c.name;
        EXPECT_TRUE(actions.contains(u"_NET_WM_ACTION_MOVE")) << c.name;
        for (const char* offered : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                    "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(actions.contains(QString::fromLatin1(offered)))
                << c.name << " offers " << offered;
    }
    PressKeys({QStringLiteral("Escape")});
    ASSERT_TRUE(Eventually([&] { return !Stacking().contains(about); }));
    PressKeys({QStringLiteral("Escape")});
    EXPECT_TRUE(WaitForEnd(program, kWaitMs));
}

}  // namespace
