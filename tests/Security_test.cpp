// What the program must never do: send a byte to a client, answer on an address it was not told
// to listen on, let another user take or block its single-instance guard, or leave files
// behind outside the user's runtime directory.

#include <arpa/inet.h>
#include <grp.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/HelperProcess.h"
#include "support/LoopbackClient.h"
#include "support/MainWindowSession.h"
#include "support/ReferenceDisplayText.h"
#include "ui/Resource.h"
#include "ui/TarnwickDlg.h"

namespace {

// What a client sees from the server within `ms`: nothing, the end of the stream, or bytes.
enum class Seen { Nothing, EndOfStream, Failed, Bytes };

Seen Observe(int fd, int ms) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, ms) == 0) return Seen::Nothing;
    char byte;
    const ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return Seen::Bytes;
    if (n == 0) return Seen::EndOfStream;
    return errno == EAGAIN ? Seen::Nothing : Seen::Failed;
}

// Segments with payload that ever reached this end of the connection (the end of the stream
// carries none).
std::uint32_t DataSegmentsReceived(int fd) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return ~0U;
    return info.tcpi_data_segs_in;
}

TEST(Security, TheServerNeverSendsAByteToAClient) {
    MainWindowSession session;
    std::unique_ptr<LoopbackClient> displaced;
    std::unique_ptr<LoopbackClient> stopped;
    std::unique_ptr<LoopbackClient> closed;
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort();
        ASSERT_NE(port, 0);
        const auto connect = [&] {
            const std::size_t boxes = session.user.shown.size();
            auto client = std::make_unique<LoopbackClient>(port);
            EXPECT_TRUE(RunEventsUntil([&] { return session.user.shown.size() > boxes; }));
            RunEventsFor(100);
            return client;
        };
        const auto sendAndWait = [&](LoopbackClient& client, std::u16string_view second) {
            ASSERT_TRUE(client.Send(RecordBytes(u"who", second)));
            ASSERT_TRUE(RunEventsUntil([&] {
                return session.dlg().m_strReceived->toStdU16String() ==
                       u"who:" + std::u16string(second);
            }));
        };

        displaced = connect();
        EXPECT_EQ(Observe(displaced->Descriptor(), 200), Seen::Nothing) << "accepted";
        sendAndWait(*displaced, u"first");
        session.WithAboutOpen([&](QWidget*) { sendAndWait(*displaced, u"about"); });
        EXPECT_EQ(Observe(displaced->Descriptor(), 200), Seen::Nothing) << "read and shown";

        stopped = connect();
        sendAndWait(*stopped, u"second");
        displaced->Send(RecordBytes(u"left", u"the slot"));
        EXPECT_EQ(Observe(displaced->Descriptor(), 200), Seen::Nothing) << "displaced";
        session.Click(IDC_STOP_SERVER);
        EXPECT_EQ(Observe(stopped->Descriptor(), 2000), Seen::EndOfStream) << "Stop";

        session.SetPortText(QString::number(port).toStdU16String());
        session.Click(IDC_START_SERVER);
        ASSERT_TRUE(session.IsListening());
        closed = connect();
        sendAndWait(*closed, u"third");
    });
    session.DestroyWindowObject();
    EXPECT_EQ(Observe(closed->Descriptor(), 2000), Seen::EndOfStream) << "window closed";
    EXPECT_EQ(Observe(displaced->Descriptor(), 200), Seen::Nothing) << "displaced, after";
    for (const LoopbackClient* client : {displaced.get(), stopped.get(), closed.get()})
        EXPECT_EQ(DataSegmentsReceived(client->Descriptor()), 0u);
}

TEST(Security, BoundTo127_0_0_2ItIsNotReachableAt127_0_0_1) {
    MainWindowSession session;
    session.Run([&] {
        const std::uint16_t port = session.StartOnFreePort(0x7F000002);
        ASSERT_NE(port, 0);
        LoopbackClient elsewhere(port, "127.0.0.1");
        EXPECT_FALSE(elsewhere.Connected());
        RunEventsFor(200);
        EXPECT_TRUE(session.user.shown.empty());

        LoopbackClient there(port, "127.0.0.2");
        EXPECT_TRUE(there.Connected());
        EXPECT_TRUE(RunEventsUntil([&] { return session.user.shown.size() == 1; }));
    });
}

// The single-instance guard against a second account. Needs root, to run the holder program as
// 'nobody' (and as a third account that 'nobody' tries to disturb).
class OtherUserTest : public ::testing::Test {
protected:
    static constexpr uid_t kNobody = 65534;
    static constexpr uid_t kThirdUser = 65533;

    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
        ASSERT_TRUE(m_rootRuntime.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(m_rootRuntime.path()).constData(), 0700), 0);
        // The holder program where other users may run it: the build tree need not be theirs.
        ASSERT_TRUE(m_programs.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(m_programs.path()).constData(), 0755), 0);
        m_holder = QDir(m_programs.path()).filePath(QStringLiteral("LockHolder"));
        ASSERT_TRUE(QFile::copy(HelperPath(QStringLiteral("LockHolder")), m_holder));
        ASSERT_EQ(::chmod(QFile::encodeName(m_holder).constData(), 0755), 0);
    }
    void TearDown() override {
        for (auto& process : m_processes) {
            process->kill();
            process->waitForFinished(30000);
        }
        for (const QString& directory : m_madeInTmp) QDir(directory).removeRecursively();
    }

    // A runtime directory of `uid`'s own.
    QString RuntimeOf(uid_t uid) {
        auto directory = std::make_unique<QTemporaryDir>();
        EXPECT_TRUE(directory->isValid());
        const QByteArray path = QFile::encodeName(directory->path());
        EXPECT_EQ(::chown(path.constData(), uid, uid), 0);
        EXPECT_EQ(::chmod(path.constData(), 0700), 0);
        m_otherRuntimes.push_back(std::move(directory));
        return m_otherRuntimes.back()->path();
    }

    // Starts the holder for `name` as `uid`, with `runtime` as its runtime directory (none:
    // unset); returns the process once it has said what it got.
    QProcess& Hold(uid_t uid, const QString& name, const QString& runtime, QString& said) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (runtime.isEmpty()) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent"));
        process->setProcessEnvironment(environment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (uid != 0) {
            process->setChildProcessModifier([uid] {
                const gid_t gid = uid;
                if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                    ::setresuid(uid, uid, uid) != 0)
                    ::_exit(126);
            });
        }
        process->start(m_holder, {name});
        EXPECT_TRUE(process->waitForStarted(30000));
        said = ReadLine(*process);
        m_processes.push_back(std::move(process));
        return *m_processes.back();
    }

    static QString FreshName() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

    QTemporaryDir m_rootRuntime;
    QTemporaryDir m_programs;
    QString m_holder;
    std::vector<std::unique_ptr<QTemporaryDir>> m_otherRuntimes;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    QStringList m_madeInTmp;
};

TEST_F(OtherUserTest, AnotherUserCanNeitherTakeNorBlockTheName) {
    const QString name = FreshName();
    QString said;
    Hold(0, name, m_rootRuntime.path(), said);
    ASSERT_EQ(said, QStringLiteral("held"));

    // Pointed at root's runtime directory, 'nobody' cannot even look in: no lock at all.
    Hold(kNobody, name, m_rootRuntime.path(), said);
    EXPECT_EQ(said, QStringLiteral("failed no-directory"));
    // In its own, the name is its own: root's copy does not block it.
    Hold(kNobody, name, RuntimeOf(kNobody), said);
    EXPECT_EQ(said, QStringLiteral("held"));
    // And root's copy still holds the name for root.
    Hold(0, name, m_rootRuntime.path(), said);
    EXPECT_EQ(said, QStringLiteral("exists"));

    // The other way round: a name 'nobody' holds first does not block root.
    const QString second = FreshName();
    Hold(kNobody, second, RuntimeOf(kNobody), said);
    ASSERT_EQ(said, QStringLiteral("held"));
    Hold(0, second, m_rootRuntime.path(), said);
    EXPECT_EQ(said, QStringLiteral("held"));
}

// Without a session runtime directory the guard lives in /tmp/tarnwick-<uid>. Another user who
// makes that directory first cannot block the program there: it finds the directory not its own
// and starts without a guard, and puts nothing into it.
TEST_F(OtherUserTest, AnotherUsersDirectoryInPlaceOfTheFallbackIsNotUsed) {
    const QString fallback = QStringLiteral("/tmp/tarnwick-%1").arg(kThirdUser);
    if (QFileInfo::exists(fallback)) GTEST_SKIP() << fallback.toStdString() << " exists already";
    m_madeInTmp << fallback;
    QProcess squatter;
    squatter.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
            ::setresuid(kNobody, kNobody, kNobody) != 0)
            ::_exit(126);
    });
    squatter.start(QStringLiteral("mkdir"),
                   {QStringLiteral("-m"), QStringLiteral("0777"), fallback});
    ASSERT_TRUE(squatter.waitForFinished(30000));
    ASSERT_EQ(squatter.exitCode(), 0);

    const QString name = FreshName();
    QString said;
    Hold(kThirdUser, name, QString(), said);
    EXPECT_EQ(said, QStringLiteral("failed no-directory"));
    EXPECT_EQ(QDir(fallback).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

// Every file and folder under `root`, with its path relative to it.
QStringList Tree(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) entries << QDir(root).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

TEST(Security, ARunOfTheWindowCreatesNoFileOutsideTheRuntimeDirectory) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QDir root(scratch.path());
    const QStringList places = {QStringLiteral("home"),   QStringLiteral("tmp"),
                                QStringLiteral("config"), QStringLiteral("cache"),
                                QStringLiteral("data"),   QStringLiteral("state"),
                                QStringLiteral("runtime")};
    for (const QString& place : places) ASSERT_TRUE(root.mkdir(place));
    ASSERT_EQ(
        ::chmod(QFile::encodeName(root.filePath(QStringLiteral("runtime"))).constData(), 0700), 0);
    const QStringList before = Tree(root.path());

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(HelperPath(QStringLiteral("WindowRun")), {});
    ASSERT_TRUE(run.waitForStarted(30000));
    EXPECT_EQ(ReadLine(run), QStringLiteral("shown run:of the window"));
    EXPECT_EQ(ReadLine(run), QStringLiteral("closed"));
    ASSERT_TRUE(WaitForEnd(run));
    EXPECT_EQ(run.exitCode(), 0);

    QStringList made;
    for (const QString& entry : Tree(root.path()))
        if (!before.contains(entry) && !entry.startsWith(QStringLiteral("runtime/"))) made << entry;
    EXPECT_EQ(made, QStringList());
}

}  // namespace
