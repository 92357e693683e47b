// The program's start-up in real processes: the helper TarnwickStartup runs the application
// object through RunApplication with a scripted user and a fake host, and reports what was shown.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <optional>
#include <vector>

#include "support/DisplayServers.h"
#include "support/HelperProcess.h"

namespace {

// Launches a helper executable as a child process and judges it from outside, by the prefixed
// lines on its standard error, its standard output and its exit code. Start launches a child and
// keeps it in the fixture, Run also closes its input, waits for its end and collects the reports,
// and WaitForReport reads a running child up to a wanted line. Environment variables choose the
// scripted behaviour, and a held child goes on until its input is closed. The children of one test
// share a runtime directory unless the test removes it from their environment, so a second copy
// can find the first.
const QString kReport = QStringLiteral("report: ");
const QString kWindow = QStringLiteral("window");
// The number is the exit code as well: Run builds the same text from the child's real exit code
// and compares it with the last report.
const QString kEnded = QStringLiteral("ended 0");
const QString kEndedSocketsFailed = QStringLiteral("ended 1");
const QString kEndedAlreadyRunning = QStringLiteral("ended 2");
const QString kTheApp = QStringLiteral("application theApp");
// The caption is empty, so the bar follows directly on the space after the type, just as Box
// writes it for an empty caption.
const QString kRefused = QStringLiteral("box Information |禁止开启相同程序!");

// Type "Warning" with caption "Renamed" gives "box Warning Renamed|" followed by the text. The bar
// shows where the caption ends, even when it is empty.
QString Box(const QString& type, const QString& caption, const QString& text) {
    return QStringLiteral("box ") + type + u' ' + caption + u'|' + text;
}

// The reports among the lines of `errorOutput`, without their prefix.
QStringList Reports(const QByteArray& errorOutput) {
    QStringList reports;
    // Lines without the prefix, such as the toolkit's own warnings, are dropped, and so is the
    // empty piece after the last line end. The tests can therefore compare the whole list.
    for (const QString& line : QString::fromUtf8(errorOutput).split(u'\n'))
        if (line.startsWith(kReport)) reports << line.mid(kReport.size());
    return reports;
}

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        // An XDG runtime directory has to be open to its owner alone, so this is settled before a
        // child is given the path.
        ASSERT_TRUE(MakeOwnerOnly(m_runtime.path()));
        ASSERT_TRUE(m_elsewhere.isValid());
    }
    void TearDown() override {
        // A test that fails half-way can leave a held child waiting for its input. Killing and
        // then waiting makes sure that none still uses the temporary directories when they are
        // removed; for a child that has ended, both calls do nothing.
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished(30000);
        }
    }

    // The caller's environment is the base, so the search path and the display settings carry
    // over. The runtime directory is replaced by the test's own, which keeps a copy running in the
    // user's session from being found, and the names in `set` get the value "1".
    QProcessEnvironment Environment(const QStringList& set) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        for (const QString& name : set) environment.insert(name, QStringLiteral("1"));
        return environment;
    }

    // A given `environment` is used as it is and `set` is then ignored, so a caller who needs both
    // passes Environment(set) with its changes.
    QProcess& Start(const QStringList& set, const QStringList& arguments = {},
                    const QString& program = HelperPath(QStringLiteral("TarnwickStartup")),
                    std::optional<QProcessEnvironment> environment = std::nullopt) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment ? *environment : Environment(set));
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(30000));
        // The vector holds pointers, so the reference returned here stays valid when later calls
        // make the vector grow.
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    // Runs a copy to its end and returns its reports; the process's exit status is the one
    // its last report gives.
    QStringList Run(const QStringList& set, const QStringList& arguments = {},
                    const QString& program = HelperPath(QStringLiteral("TarnwickStartup")),
                    std::optional<QProcessEnvironment> environment = std::nullopt) {
        QProcess& process = Start(set, arguments, program, environment);
        // End of input is what releases a child that waits for it; without this the wait below
        // would run into its limit.
        process.closeWriteChannel();
        EXPECT_TRUE(WaitForEnd(process, 60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        m_lastOutput = process.readAllStandardOutput();
        const QStringList reports = Reports(process.readAllStandardError());
        // With no reports at all the index is -1, for which value() gives an empty string, so the
        // comparison fails and nothing is read out of range.
        EXPECT_EQ(QStringLiteral("ended %1").arg(process.exitCode()),
                  reports.value(reports.size() - 1));
        return reports;
    }

    // Reads reports of a running copy until `wanted` comes; false when it does not.
    static bool WaitForReport(QProcess& process, const QString& wanted) {
        // canReadLine, readLine and waitForReadyRead work on the selected channel. It stays
        // selected afterwards, so a test that goes on to read standard output has to switch.
        process.setReadChannel(QProcess::StandardError);
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            // Buffered lines are taken before the state is looked at, so the last reports of a
            // child that has already ended are still found. Lines that do not match are used up:
            // wait for reports in the order they come.
            if (process.canReadLine()) {
                if (QString::fromUtf8(process.readLine()).trimmed() == kReport + wanted)
                    return true;
            } else if (process.state() == QProcess::NotRunning) {
                return false;
            } else {
                process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            }
        }
        return false;
    }

    // A copy of the helper under another file name, in another folder.
    QString RenamedCopy(const QString& fileName) {
        const QString copy = QDir(m_elsewhere.path()).filePath(fileName);
        // QFile::copy does not overwrite, so a second request for the same name within a test gets
        // the file the first one made.
        if (!QFileInfo::exists(copy)) {
            EXPECT_TRUE(QFile::copy(HelperPath(QStringLiteral("TarnwickStartup")), copy));
            EXPECT_TRUE(
                QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        }
        return copy;
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_elsewhere;
    // Declared after both directories and so destroyed before them.
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QByteArray m_lastOutput;
};

TEST_F(StartupTest, RunsTheWindowAndWritesTheAddressLine) {
    EXPECT_EQ(Run({}), (QStringList{kTheApp, kWindow, kEnded}));
    // Compared as raw bytes, since the sequence is not valid UTF-8. The literal is split after
    // \x20 because a hex escape takes in all the hex digits that follow: joined, \x20192 would be
    // read as one number.
    EXPECT_EQ(m_lastOutput, QByteArray("\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20"
                                       "192.168.1.20\x2F\x6E"));
}

// A script that starts the window and reads the address line gets it while the window runs,
// though standard output is a pipe and the line has no line end.
TEST_F(StartupTest, TheAddressLineReachesAPipeWhileTheWindowRuns) {
    QProcess& copy = Start({QStringLiteral("TARNWICK_TEST_HOLD_WINDOW")});
    ASSERT_TRUE(WaitForReport(copy, kWindow));
    const QByteArray line(
        "\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20"
        "192.168.1.20\x2F\x6E");
    // WaitForReport left standard error selected, and waitForReadyRead would otherwise wait for
    // that channel.
    copy.setReadChannel(QProcess::StandardOutput);
    // What has already arrived is taken first: waitForReadyRead reports only new data and would
    // sit out the deadline if the whole line were in the buffer.
    QByteArray written = copy.readAllStandardOutput();
    QDeadlineTimer deadline(10000);
    while (written.size() < line.size() && copy.waitForReadyRead(deadline.remainingTime()))
        written += copy.readAllStandardOutput();
    EXPECT_EQ(written, line);
    EXPECT_EQ(copy.state(), QProcess::Running);
    copy.closeWriteChannel();
    ASSERT_TRUE(WaitForEnd(copy));
    EXPECT_EQ(copy.exitCode(), 0);
}

// F1 asks the desktop's URL handler for the manual page, whatever the program's file is called:
// on an X server, where the toolkit hands addresses to xdg-open, a stand-in for it, first on
// the path, writes down what it was given.
TEST_F(StartupTest, F1AsksTheDesktopForTheManualPage) {
    const VirtualX x;
    if (!x.Running()) GTEST_SKIP() << x.WhyNot().toStdString();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile handler(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(handler.open(QIODevice::WriteOnly));
    const QString asked = bin.filePath(QStringLiteral("asked"));
    // The script writes "asked.part" and then renames it, so once "asked" exists it is complete.
    // Each argument gets a line of its own, so an extra one would show in the comparison.
    handler.write(
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
            .arg(asked)
            .toUtf8());
    // Linux refuses to execute a file that is still open for writing, so the script is closed
    // before the helper can start it.
    handler.close();
    ASSERT_TRUE(handler.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    QProcessEnvironment environment = Environment({QStringLiteral("TARNWICK_TEST_PRESS_F1")});
    // The session's own displays are taken out first, so that the helper cannot open its window on
    // the desktop of whoever runs the tests.
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    x.AddTo(environment);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("PATH"),
                       bin.path() + u':' + environment.value(QStringLiteral("PATH")));
    EXPECT_EQ(Run({}, {}, RenamedCopy(QStringLiteral("Other Name.bin")), environment),
              (QStringList{kTheApp, kWindow, kEnded}));
    QFile given(asked);
    // Run returns when the helper has ended, but the handler is a process of its own and may still
    // be writing, so its file is waited for.
    QDeadlineTimer deadline(30000);
    while (!given.exists() && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_TRUE(given.open(QIODevice::ReadOnly)) << "xdg-open was not started";
    EXPECT_EQ(given.readAll(), QByteArray("man:tarnwick(1)\n"));
}

TEST_F(StartupTest, SecondCopyIsRefusedUnderAnyNameAndWithAnyArguments) {
    QProcess& first = Start({QStringLiteral("TARNWICK_TEST_HOLD_WINDOW")});
    // The attempts start only once the first copy shows its window. Earlier, the copies would race
    // and either could be the one refused.
    ASSERT_TRUE(WaitForReport(first, kWindow));

    const QString renamed = RenamedCopy(QStringLiteral("Other Name.bin"));
    struct Attempt {
        QString program;
        QStringList arguments;
    };
    // The same file, the same program under another name and folder, and that one with arguments:
    // none of these differences may get a second copy past the first.
    const Attempt attempts[] = {
        {HelperPath(QStringLiteral("TarnwickStartup")), {}},
        {renamed, {}},
        {renamed, {QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--x")}},
    };
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE((attempt.program + u' ' + attempt.arguments.join(u' ')).toStdString());
        EXPECT_EQ(Run({}, attempt.arguments, attempt.program),
                  (QStringList{kTheApp, kRefused, kEndedAlreadyRunning}));
        EXPECT_TRUE(m_lastOutput.isEmpty());
    }

    EXPECT_EQ(first.state(), QProcess::Running);
    first.closeWriteChannel();
    EXPECT_TRUE(WaitForReport(first, kEnded));
    ASSERT_TRUE(WaitForEnd(first));
    EXPECT_EQ(first.exitCode(), 0);
}

TEST_F(StartupTest, RefusedUntilTheFirstProcessHasEnded) {
    QProcess& first = Start({QStringLiteral("TARNWICK_TEST_LINGER")});
    ASSERT_TRUE(WaitForReport(first, kEnded));  // its window has closed; the process lives on

    EXPECT_EQ(Run({}), (QStringList{kTheApp, kRefused, kEndedAlreadyRunning}));

    // The end of input ends the lingering process. The run after it opens its window, so nothing
    // the first process leaves behind keeps a new copy out.
    first.closeWriteChannel();
    ASSERT_TRUE(WaitForEnd(first));
    EXPECT_EQ(Run({}), (QStringList{kTheApp, kWindow, kEnded}));
}

// Without a session runtime directory the program keeps its name in its own directory in /tmp.
TEST_F(StartupTest, WithoutARuntimeDirectoryTheGuardIsInTheProgramsDirectoryInTmp) {
    const QString lock =
        QStringLiteral("/tmp/tarnwick-%1/{F6011180-07C2-4963-A957-2A119740CD27}").arg(geteuid());
    // A copy of the program running outside the tests holds it: nothing to learn here then.
    if (QFileInfo::exists(lock)) {
        const int fd = open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
        // The lock is tried without waiting: getting it means that no process holds the file, and
        // closing the descriptor gives it up again. A file that cannot be opened counts as held,
        // and the test is skipped.
        const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) close(fd);
        if (!free) GTEST_SKIP() << "a running copy holds " << lock.toStdString();
        // The leftover is removed so that the check at the end can only pass on a file made by
        // this run.
        ASSERT_TRUE(QFile::remove(lock));
    }
    QProcessEnvironment environment = Environment({});
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    EXPECT_EQ(Run({}, {}, HelperPath(QStringLiteral("TarnwickStartup")), environment),
              (QStringList{kTheApp, kWindow, kEnded}));
    EXPECT_TRUE(QFileInfo(lock).isFile());
}

TEST_F(StartupTest, SocketLibraryFailureIsTheOnlyThingShown) {
    struct Case {
        QString program;
        QString caption;
    };
    // The caption is the program's file name without its extension: "Renamed.exe" gives "Renamed".
    const Case cases[] = {
        {HelperPath(QStringLiteral("TarnwickStartup")), QStringLiteral("TarnwickStartup")},
        {RenamedCopy(QStringLiteral("Renamed.exe")), QStringLiteral("Renamed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(Run({QStringLiteral("TARNWICK_TEST_SOCKETS_FAIL")}, {}, c.program),
                  (QStringList{kTheApp,
                               Box(QStringLiteral("Warning"), c.caption,
                                   QStringLiteral("Windows 套接字初始化失败。")),
                               kEndedSocketsFailed}));
        EXPECT_TRUE(m_lastOutput.isEmpty());
    }
}

// Offscreen nothing can show the manual, as on a desktop without a URL handler.
TEST_F(StartupTest, HelpThatNothingCanShowSaysSo) {
    // The failed help costs one box after the window has opened; the program still ends with 0.
    EXPECT_EQ(Run({QStringLiteral("TARNWICK_TEST_PRESS_F1")}),
              (QStringList{kTheApp, kWindow,
                           Box(QStringLiteral("Warning"), QStringLiteral("TarnwickStartup"),
                               QStringLiteral("启动帮助失败。")),
                           kEnded}));
}

// An English desktop gets the start-up's messages in English, the refusal of a second copy
// included; the diagnostic line keeps its bytes.
TEST_F(StartupTest, TheStartUpMessagesSpeakTheDesktopsLanguage) {
    struct Case {
        QString lang;
        QString refused;
        QString socketsFailed;
        QString helpFailed;
    };
    const Case cases[] = {
        {QStringLiteral("en_US.UTF-8"), QStringLiteral("Tarnwick is already running."),
         QStringLiteral("Socket initialization failed."), QStringLiteral("Failed to launch help.")},
        {QStringLiteral("zh_CN.UTF-8"), QStringLiteral("禁止开启相同程序!"),
         QStringLiteral("Windows 套接字初始化失败。"), QStringLiteral("启动帮助失败。")},
    };
    const QString caption = QStringLiteral("TarnwickStartup");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang.toStdString());
        const auto environment = [&](const QStringList& set) {
            QProcessEnvironment withLanguage = Environment(set);
            withLanguage.insert(QStringLiteral("LANG"), c.lang);
            return withLanguage;
        };
        const QString helper = HelperPath(QStringLiteral("TarnwickStartup"));
        QProcess& first =
            Start({}, {}, helper, environment({QStringLiteral("TARNWICK_TEST_HOLD_WINDOW")}));
        ASSERT_TRUE(WaitForReport(first, kWindow));
        EXPECT_EQ(Run({}, {}, helper, environment({})),
                  (QStringList{kTheApp, Box(QStringLiteral("Information"), QString(), c.refused),
                               kEndedAlreadyRunning}));
        // The first copy has to be gone before the next runs, which would otherwise be refused and
        // never reach the socket or help message.
        first.closeWriteChannel();
        ASSERT_TRUE(WaitForEnd(first));

        EXPECT_EQ(Run({}, {}, helper, environment({QStringLiteral("TARNWICK_TEST_SOCKETS_FAIL")})),
                  (QStringList{kTheApp, Box(QStringLiteral("Warning"), caption, c.socketsFailed),
                               kEndedSocketsFailed}));
        EXPECT_EQ(Run({}, {}, helper, environment({QStringLiteral("TARNWICK_TEST_PRESS_F1")})),
                  (QStringList{kTheApp, kWindow,
                               Box(QStringLiteral("Warning"), caption, c.helpFailed), kEnded}));
        EXPECT_EQ(m_lastOutput, QByteArray("\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20"
                                           "192.168.1.20\x2F\x6E"));
    }
}

TEST_F(StartupTest, LeavesNothingInTheHomeFolder) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = Environment({});
    environment.insert(QStringLiteral("HOME"), home.path());
    // These variables would send files elsewhere. Without them the standard places lie below HOME,
    // where the search finds what was written.
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        environment.remove(QString::fromLatin1(name));

    EXPECT_EQ(Run({}, {}, HelperPath(QStringLiteral("TarnwickStartup")), environment),
              (QStringList{kTheApp, kWindow, kEnded}));
    QStringList left;
    // Hidden entries are included because such folders usually begin with a dot, as .config and
    // .cache do.
    QDirIterator entries(home.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) left << entries.next();
    EXPECT_EQ(left, QStringList());
}

}  // namespace
