// The questions a terminal user asks the window program, --help and --version: which arguments
// ask them, and the real program answering them on standard output with status 0, before any
// window system is reached or the single copy is claimed.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "app/TerminalQuestions.h"
#include "support/HelperProcess.h"

namespace {

TerminalQuestion QuestionOf(std::initializer_list<const char*> arguments) {
    std::vector<const char*> argv{"tarnwick"};
    argv.insert(argv.end(), arguments);
    return FindTerminalQuestion(static_cast<int>(argv.size()), argv.data());
}

TEST(TerminalQuestions, OnlyHelpAndVersionAskTheFirstOfThemDecides) {
    struct Case {
        std::initializer_list<const char*> arguments;
        TerminalQuestion question;
    };
    const Case cases[] = {
        {{}, TerminalQuestion::None},
        {{"--help"}, TerminalQuestion::Usage},
        {{"-h"}, TerminalQuestion::Usage},
        {{"--version"}, TerminalQuestion::Version},
        {{"--restart-marker={B5C0A0E2-0000-4000-8000-000000000001}"}, TerminalQuestion::None},
        {{"192.168.1.20", "6802"}, TerminalQuestion::None},
        {{"--helpme", "-help", "--HELP", "-v", "-V", "--version=2", "help"},
         TerminalQuestion::None},
        {{"--port", "6802", "--version"}, TerminalQuestion::Version},
        {{"--version", "--help"}, TerminalQuestion::Version},
        {{"-h", "--version"}, TerminalQuestion::Usage},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* argument : c.arguments) line += std::string(argument) + ' ';
        EXPECT_EQ(QuestionOf(c.arguments), c.question) << line;
    }
}

TEST(TerminalQuestions, AnAnswerThatCannotBeWrittenEndsWithStatusOne) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "/dev/full cannot be opened";
    EXPECT_EQ(Answer(TerminalQuestion::Usage, full), 1);
    std::fclose(full);
}

class RealProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_program = qEnvironmentVariable("TARNWICK_PROGRAM");
        ASSERT_FALSE(m_program.isEmpty()) << "TARNWICK_PROGRAM names the built program";
        ASSERT_TRUE(m_runtime.isValid());
        ASSERT_TRUE(MakeOwnerOnly(m_runtime.path()));
    }

    // Runs the program with `arguments` where no window system can be reached and no desktop
    // answers, so that a window the program tried to open would end it with status 1 and a
    // message, and where the lock of the single copy would be made in a directory of the test's.
    QProcess& Run(const QStringList& arguments) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(
            QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
            QStringLiteral("unix:path=") + m_runtime.filePath(QStringLiteral("none")));
        m_process.setProcessEnvironment(environment);
        m_process.start(m_program, arguments);
        EXPECT_TRUE(m_process.waitForStarted());
        EXPECT_TRUE(WaitForEnd(m_process));
        return m_process;
    }

    QString RuntimeEntries() const {
        return QDir(m_runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ');
    }

    QString m_program;
    QTemporaryDir m_runtime;
    QProcess m_process;
};

TEST_F(RealProgramTest, HelpPrintsTheUsageAndEndsWithoutWindowOrLock) {
    for (const QString& option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        QProcess& program = Run({QStringLiteral("--restart-marker=x"), option});
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << option.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << option.toStdString();
        const QString usage = QString::fromUtf8(program.readAllStandardOutput());
        EXPECT_TRUE(usage.startsWith(QStringLiteral("Usage: tarnwick\n"))) << usage.toStdString();
        EXPECT_TRUE(usage.contains(QStringLiteral("-h, --help"))) << usage.toStdString();
        EXPECT_TRUE(usage.contains(QStringLiteral("--version"))) << usage.toStdString();
        EXPECT_EQ(usage.toStdString(), std::string(AnswerTo(TerminalQuestion::Usage)));
        EXPECT_EQ(program.readAllStandardError().toStdString(), "") << option.toStdString();
        EXPECT_EQ(RuntimeEntries().toStdString(), "") << "the single copy was claimed";
    }
}

TEST_F(RealProgramTest, VersionPrintsTheProjectsVersion) {
    const QString version = qEnvironmentVariable("TARNWICK_VERSION");
    ASSERT_FALSE(version.isEmpty()) << "TARNWICK_VERSION names the project's version";
    QProcess& program = Run({QStringLiteral("--version")});
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(program.readAllStandardOutput()),
              QStringLiteral("tarnwick ") + version + u'\n');
    EXPECT_EQ(program.readAllStandardError().toStdString(), "");
    EXPECT_EQ(RuntimeEntries().toStdString(), "");
}

// The same environment without a question: the program goes on to the window system, finds
// none, and says so; the answers above did not get that far.
TEST_F(RealProgramTest, AnyOtherArgumentGoesOnToTheWindow) {
    QProcess& program = Run({QStringLiteral("--helpme"), QStringLiteral("-v")});
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
    EXPECT_TRUE(program.readAllStandardError().contains("platform plugin"));
}

}  // namespace
