// tarnwick-listen running the client under test and giving the verdict, as a CI job runs it:
// `tarnwick-listen --expect-records FILE -- CLIENT ... {port}`. One table of clients, in C (built
// with the tests) and in Python, each through the real program: the correct ones pass, and each
// way of getting it wrong fails with its report.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <string>
#include <vector>

#include "support/ListenProcess.h"

namespace {

struct VerdictCase {
    const char* how;
    int status;
    // The lines on standard error that start with the program's name, with `E` standing for
    // the file of expected records.
    std::vector<std::string> report;
};

std::string Replaced(std::string line, const std::string& file) {
    for (std::size_t at = line.find('E'); at != std::string::npos; at = line.find('E', at)) {
        // Only a standalone E: " E " or " E\"".
        if (at > 0 && line[at - 1] == ' ' && (at + 1 == line.size() || line[at + 1] == ' ')) {
            line.replace(at, 1, file);
            at += file.size();
        } else {
            ++at;
        }
    }
    return line;
}

const VerdictCase kCases[] = {
    {"together", 0, {}},
    {"pieces", 0, {}},
    {"reconnecting", 0, {}},
    {"staying", 0, {}},
    {"one-record",
     1,
     {"record 2 is missing: E has \"bob:world\"",
      "once the client had exited, 1 record had come of the 2 that E lists"}},
    {"extra",
     1,
     {"record 3 is one more than E lists: \"carol:!\"",
      "once the client had exited, 3 records had come of the 2 that E lists"}},
    {"wrong-text",
     1,
     {"record 2 is \"bob:wrld\" where E has \"bob:world\"",
      "once the client had exited, 2 records had come of the 2 that E lists"}},
    {"wrong-order",
     1,
     {"record 1 is \"bob:world\" where E has \"alice:hello\"",
      "once the client had exited, 2 records had come of the 2 that E lists"}},
    {"no-nul",
     1,
     {"record 2, \"bob:world\", is not well formed (notes: second_not_ended, incomplete)",
      "once the client had exited, 2 records had come of the 2 that E lists (1 not well formed)"}},
    {"exits-3",
     1,
     {"the client exited with status 3",
      "once the client had exited, 2 records had come of the 2 that E lists"}},
    {"never-connects",
     1,
     {"record 1 is missing: E has \"alice:hello\"",
      "once the client had exited, 0 records had come of the 2 that E lists"}},
    {"hangs",
     1,
     {"the client was still running; it was killed",
      "at the timeout, 2 records had come of the 2 that E lists"}},
};

// The lines of `program`'s standard error that the program wrote about the verdict.
std::vector<std::string> Report(ListenProcess& program) {
    std::vector<std::string> report;
    for (std::string line = program.ErrorLine(1000); !line.empty(); line = program.ErrorLine(1000))
        if (line.rfind("tarnwick-listen: ", 0) == 0) report.push_back(line.substr(17));
    return report;
}

class ListenVerdict : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_expected = m_dir.filePath(QStringLiteral("expected.txt")).toStdString();
        std::ofstream(m_expected) << "alice:hello\nbob:world\n";
    }

    // A client that hangs is ended at a short timeout, unless `longTimeout`.
    QStringList Command(const QString& how, const QStringList& client, const char* port,
                        bool longTimeout = false) const {
        const bool hangs = how == QStringLiteral("hangs") && !longTimeout;
        return QStringList{QStringLiteral("--expect-records"), QString::fromStdString(m_expected),
                           QStringLiteral("--timeout"),
                           hangs ? QStringLiteral("2") : QStringLiteral("60"),
                           QStringLiteral("--")} +
               client + QStringList{how, QStringLiteral("localhost"), QString::fromLatin1(port)};
    }

    QTemporaryDir m_dir;
    std::string m_expected;
};

TEST_F(ListenVerdict, EachClientPassesOnlyWhenExactlyTheExpectedRecordsCame) {
    const struct {
        const char* language;
        QStringList command;
        const char* port;
    } clients[] = {
        {"C", {RecordClientPath()}, "{port}"},
        {"Python", {QStringLiteral("python3"), RecordClientScript()}, "{port}"},
        // The port from the environment rather than the arguments.
        {"Python, TARNWICK_PORT", {QStringLiteral("python3"), RecordClientScript()}, "env"},
    };
    for (const auto& client : clients) {
        for (const VerdictCase& c : kCases) {
            SCOPED_TRACE(std::string(client.language) + ": " + c.how);
            ListenProcess program(Command(QString::fromLatin1(c.how), client.command, client.port));
            ASSERT_TRUE(program.WaitForEnd());
            EXPECT_EQ(program.ExitStatus(), c.status);
            std::vector<std::string> expected;
            for (const std::string& line : c.report) expected.push_back(Replaced(line, m_expected));
            EXPECT_EQ(Report(program), expected);
            if (c.status == 0) {
                EXPECT_EQ(program.RestOfOutput(), "alice:hello\nbob:world\n");
            }
        }
    }
}

TEST_F(ListenVerdict, AClientThatCannotBeStartedFailsWithTheSystemsReason) {
    ListenProcess program({QStringLiteral("--expect-records"), QString::fromStdString(m_expected),
                           QStringLiteral("--"), m_dir.filePath(QStringLiteral("no-such-client")),
                           QStringLiteral("{port}")});
    ASSERT_TRUE(program.WaitForEnd());
    EXPECT_EQ(program.ExitStatus(), 1);
    EXPECT_EQ(Report(program), (std::vector<std::string>{
                                   "record 1 is missing: " + m_expected + " has \"alice:hello\"",
                                   "the client could not be started: No such file or directory",
                                   "once the client had exited, 0 records had come of the 2 that " +
                                       m_expected + " lists"}));
}

// SIGTERM and SIGINT to the program go to the client too: both end.
TEST_F(ListenVerdict, AnEndingSignalGoesToTheClientToo) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ListenProcess program(
            Command(QStringLiteral("hangs"), {RecordClientPath()}, "{port}", true));
        long client = 0;
        while (client == 0) {
            const std::string line = program.ErrorLine();
            if (line.empty()) break;
            if (line.rfind("record_client: ", 0) == 0) client = std::stol(line.substr(15));
        }
        ASSERT_NE(client, 0);
        program.Signal(signal);
        ASSERT_TRUE(program.WaitForEnd());
        EXPECT_EQ(program.EndSignal(), signal);
        // Gone, or a zombie waiting for whoever inherited it.
        QFile status(QStringLiteral("/proc/%1/stat").arg(client));
        bool ended = !status.open(QIODevice::ReadOnly);
        for (int wait = 0; !ended && wait < 100; ++wait) {
            const QByteArray fields = status.readAll();
            ended = fields.isEmpty() ||
                    fields.mid(fields.lastIndexOf(')') + 1).trimmed().startsWith('Z');
            status.close();
            if (!ended) {
                ::usleep(50000);
                ended = !status.open(QIODevice::ReadOnly);
            }
        }
        EXPECT_TRUE(ended);
    }
}

}  // namespace
