// The diagnostic line on a terminal, in a pipe and in a file, written by a helper process through
// the real host's standard output.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <string>

#include "support/HelperProcess.h"

extern char** environ;

namespace {

const std::string kLine =
    "\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20"
    "192.168.1.20\x2F\x6E";

enum class Output { Terminal, Pipe, File };
enum class End { Killed, Normal };

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void Reset(int fd = -1) {
        if (m_fd >= 0) close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

// Whatever `fd` holds now, without waiting; stops at the end of the stream, and at EIO, which a
// terminal's controlling side reports once the other side is closed.
std::string ReadWhatIsThere(int fd) {
    std::string bytes;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLIN | POLLHUP))) return bytes;
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
}

// Reads `fd` until `text` has come; false when the stream ends or nothing comes for long.
bool WaitFor(int fd, const std::string& text) {
    std::string seen;
    QDeadlineTimer deadline(30000);
    while (seen.find(text) == std::string::npos) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(deadline.remainingTime())) <= 0) return false;
        char buffer[256];
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(count));
    }
    return true;
}

// The helper running with its standard output on `output`, standard input and error on pipes
// of the test.
class LineWriter {
public:
    explicit LineWriter(Output output) : m_kind(output) {
        int input[2];
        int errors[2];
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) return;
        m_input.Reset(input[1]);
        m_errors.Reset(errors[0]);
        Fd childInput(input[0]);
        Fd childErrors(errors[1]);
        Fd childOutput;
        switch (output) {
            case Output::Terminal: {
                m_output.Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
                if (m_output.get() < 0 || grantpt(m_output.get()) != 0 ||
                    unlockpt(m_output.get()) != 0)
                    return;
                childOutput.Reset(open(ptsname(m_output.get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
                break;
            }
            case Output::Pipe: {
                int lines[2];
                if (pipe2(lines, O_CLOEXEC) != 0) return;
                m_output.Reset(lines[0]);
                childOutput.Reset(lines[1]);
                break;
            }
            case Output::File: {
                QByteArray path = QFile::encodeName(
                    QDir::temp().filePath(QStringLiteral("tarnwick-line-XXXXXX")));
                m_output.Reset(mkostemp(path.data(), O_CLOEXEC));
                if (m_output.get() < 0) return;
                unlink(path.constData());
                childOutput.Reset(dup(m_output.get()));
                break;
            }
        }
        if (childOutput.get() < 0) return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childErrors.get(), STDERR_FILENO);
        const std::string path = HelperPath(QStringLiteral("DiagnosticLine")).toStdString();
        char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
        if (posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~LineWriter() {
        if (m_pid > 0) Finish(End::Killed);
    }

    bool Started() const { return m_pid > 0; }
    bool WaitUntilWritten() { return WaitFor(m_errors.get(), "written\n"); }

    // What has reached the output so far.
    std::string Shown() {
        if (m_kind != Output::File) return ReadWhatIsThere(m_output.get());
        std::string bytes;
        char buffer[256];
        ssize_t count;
        while ((count = pread(m_output.get(), buffer, sizeof buffer,
                              static_cast<off_t>(m_fileRead))) > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
            m_fileRead += static_cast<std::size_t>(count);
        }
        return bytes;
    }

    // Ends the helper; true when it ended as asked.
    bool Finish(End how) {
        if (how == End::Killed)
            kill(m_pid, SIGKILL);
        else
            m_input.Reset();
        int status = 0;
        const pid_t ended = waitpid(m_pid, &status, 0);
        m_pid = -1;
        if (ended < 0) return false;
        return how == End::Killed ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
                                  : WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    Output m_kind;
    pid_t m_pid = -1;
    Fd m_input;
    Fd m_errors;
    Fd m_output;
    std::size_t m_fileRead = 0;
};

// The line reaches whatever standard output is while the program runs, so that a script that
// starts the window reads the address at once, and nothing of it is left behind at the end, nor
// lost when the program is killed.
TEST(DiagnosticLine, ATerminalAPipeAndAFileShowItAtOnce) {
    struct Case {
        const char* name;
        Output output;
        End end;
    };
    const Case cases[] = {
        {"terminal, killed", Output::Terminal, End::Killed},
        {"terminal, ending normally", Output::Terminal, End::Normal},
        {"pipe, ending normally", Output::Pipe, End::Normal},
        {"pipe, killed", Output::Pipe, End::Killed},
        {"file, ending normally", Output::File, End::Normal},
        {"file, killed", Output::File, End::Killed},
    };
    for (const Case& c : cases) {
        LineWriter writer(c.output);
        ASSERT_TRUE(writer.Started()) << c.name;
        ASSERT_TRUE(writer.WaitUntilWritten()) << c.name;
        EXPECT_EQ(writer.Shown(), kLine) << c.name;
        ASSERT_TRUE(writer.Finish(c.end)) << c.name;
        EXPECT_EQ(writer.Shown(), "") << c.name;
    }
}

}  // namespace
