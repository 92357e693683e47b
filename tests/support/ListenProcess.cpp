/*
 * Runs the listen program for a test, reads its two output streams and tells how it ended; a
 * pseudoterminal lets a test type as a user would. Both line readers go through LineOf, which
 * selects the stream anew around each wait. ListeningPort uses up one line of standard error, so
 * it must come before other reads of that stream.
 */
#include "support/ListenProcess.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>

ListenProcess::ListenProcess(const QStringList& arguments, const QString& input,
                             const QString& outputReader) {
    if (!input.isEmpty()) m_process.setStandardInputFile(input);
    if (outputReader.isEmpty()) {
        m_process.start(ListenProgramPath(), arguments);
    } else {
        // The program is $0 and its arguments are $@, so they need no quoting, while outputReader
        // is shell text. PIPESTATUS passes on the program's status instead of the reader's. A
        // program ended by signal 15 shows here as exit status 143, not as a signal, because bash
        // itself ends normally.
        m_process.start(QStringLiteral("bash"),
                        QStringList{QStringLiteral("-c"),
                                    QStringLiteral("\"$0\" \"$@\" | ") + outputReader +
                                        QStringLiteral("; exit \"${PIPESTATUS[0]}\""),
                                    ListenProgramPath()} +
                            arguments);
    }
    m_process.waitForStarted();
}

ListenProcess::~ListenProcess() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

std::string ListenProcess::LineOf(QProcess::ProcessChannel channel, int timeoutMs) {
    m_process.setReadChannel(channel);
    QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        // Reached only when no whole line is buffered, so this is the unfinished last line, or
        // empty.
        if (m_process.state() == QProcess::NotRunning) return m_process.readAll().toStdString();
        if (deadline.hasExpired()) return {};
        // Waits for either stream; what comes on the other one is kept for its own reads.
        m_process.waitForReadyRead(
            static_cast<int>(std::min<qint64>(deadline.remainingTime(), 100)));
        m_process.setReadChannel(channel);
    }
    QByteArray line = m_process.readLine();
    line.chop(1);
    return line.toStdString();
}

std::string ListenProcess::OutputLine(int timeoutMs) {
    return LineOf(QProcess::StandardOutput, timeoutMs);
}

std::string ListenProcess::ErrorLine(int timeoutMs) {
    return LineOf(QProcess::StandardError, timeoutMs);
}

std::uint16_t ListenProcess::ListeningPort() {
    const std::string line = ErrorLine();
    const std::size_t colon = line.rfind(':');
    if (line.rfind("listening on ", 0) != 0 || colon == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::strtoul(line.c_str() + colon + 1, nullptr, 10));
}

bool ListenProcess::WaitForEnd(int timeoutMs) {
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
}

int ListenProcess::ExitStatus() const {
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

// After a crash exit QProcess holds the signal number as the exit code: a program ended by SIGTERM
// gives 15 here and -1 from ExitStatus.
int ListenProcess::EndSignal() const {
    return m_process.exitStatus() == QProcess::CrashExit ? m_process.exitCode() : 0;
}

// Does not wait, so it gives the complete rest only after WaitForEnd has returned true.
std::string ListenProcess::RestOfOutput() {
    m_process.setReadChannel(QProcess::StandardOutput);
    return m_process.readAll().toStdString();
}

void ListenProcess::Signal(int signal) {
    ::kill(static_cast<pid_t>(m_process.processId()), signal);
}

QString ListenProgramPath() {
    return QStringLiteral(TARNWICK_LISTEN_PROGRAM);
}

QString RecordClientPath() {
    return QStringLiteral(TARNWICK_RECORD_CLIENT);
}

QString RecordClientScript() {
    return QStringLiteral(TARNWICK_RECORD_CLIENT_PY);
}

Pseudoterminal::Pseudoterminal() {
    // O_NOCTTY keeps the terminal from becoming the test program's controlling terminal.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return;
    const char* name = ::ptsname(master);
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || !name) {
        ::close(master);
        return;
    }
    m_deviceName = QString::fromLocal8Bit(name);
    // Nothing reads the master side but the test's own typing would come back on it.
    termios settings{};
    if (::tcgetattr(master, &settings) == 0) {
        settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(master, TCSANOW, &settings);
    }
    // From a successful open on, m_master owns the descriptor and closes it; only a failed open
    // leaves that to this function.
    if (!m_master.open(master, QIODevice::WriteOnly | QIODevice::Unbuffered,
                       QFileDevice::AutoCloseHandle))
        ::close(master);
}

// A short write counts as failure. The terminal still gathers input by lines, so a reader gets the
// text once a newline or the end-of-file character follows.
bool Pseudoterminal::Type(const std::string& text) {
    return m_master.write(text.data(), static_cast<qint64>(text.size())) ==
           static_cast<qint64>(text.size());
}
