/*
 * Checks that a name can be held by one process at a time, and that the lock file behind it lies
 * where other users cannot reach it. LockTest starts a holder program in separate processes: each
 * prints its outcome on standard output, and one that got the name keeps it until its standard
 * input closes or it is killed. LockInProcessTest calls TakeSingleInstanceLock directly, for
 * results that depend on names, directories and kinds of file. Both point XDG_RUNTIME_DIR at a
 * temporary directory, the first for its children and the second for the test process itself,
 * which must then be restored.
 */
#include "platform/app/SingleInstanceLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <memory>
#include <string>

#include "support/HelperProcess.h"

namespace {

// A fresh name for each test, so that tests never meet each other's holders.
QString FreshName() {
    // The text is 36 hexadecimal digits and hyphens between two braces, with no slash, so it can
    // serve as a single file name.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

// Owns every holder it starts, so a test may return early from a failed assertion and leave its
// processes to TearDown.
class LockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        // The mode is set outright because the lock refuses a directory that group or others can
        // write to.
        ASSERT_EQ(chmod(QFile::encodeName(m_runtime.path()).constData(), 0700), 0);
    }
    void TearDown() override {
        for (auto& process : m_processes) {
            // Holders that have already ended are still in the list; for them both calls return at
            // once.
            process->kill();
            process->waitForFinished(30000);
        }
    }

    // Starts the holder program for `name` with the runtime directory `runtime`, or with none.
    QProcess& StartHolder(const QString& name, const QString& runtime,
                          const QString& program = HelperPath(QStringLiteral("LockHolder")),
                          const QStringList& extra = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (runtime.isEmpty()) {
            // The test's own environment may have the variable set, so it has to be taken out of
            // the copy for the child to see none.
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        }
        process->setProcessEnvironment(environment);
        // Error output goes straight to the test's own, so that ReadLine meets nothing but the
        // holder's answers on standard output.
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, QStringList{name} + extra);
        // An ASSERT cannot be used here, since it returns without a value and this method must
        // return a reference.
        EXPECT_TRUE(process->waitForStarted(30000));
        m_processes.push_back(std::move(process));
        // The reference stays good when later holders are added: a growing vector moves the
        // pointers, not the QProcess objects.
        return *m_processes.back();
    }
    QProcess& StartHolder(const QString& name) { return StartHolder(name, m_runtime.path()); }

    // Lets a holder end normally by closing its standard input.
    static void EndHolder(QProcess& holder) {
        // The holder sees end of file on its input and takes that as the signal to leave. A failed
        // ASSERT below leaves only this helper, not the calling test.
        holder.closeWriteChannel();
        ASSERT_TRUE(WaitForEnd(holder));
        EXPECT_EQ(holder.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(holder.exitCode(), 0);
    }

    QTemporaryDir m_runtime;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(LockTest, SecondCopyIsRefusedAndTheFirstKeepsRunning) {
    const QString name = FreshName();
    QProcess& first = StartHolder(name);
    ASSERT_EQ(ReadLine(first), QStringLiteral("held"));

    QProcess& second = StartHolder(name);
    EXPECT_EQ(ReadLine(second), QStringLiteral("exists"));
    // The refused copy must end by itself, with its standard input still open.
    EXPECT_TRUE(WaitForEnd(second));
    EXPECT_EQ(first.state(), QProcess::Running);

    EndHolder(first);
    QProcess& third = StartHolder(name);
    EXPECT_EQ(ReadLine(third), QStringLiteral("held"));
}

TEST_F(LockTest, KilledHolderLeavesTheNameFree) {
    const QString name = FreshName();
    QProcess& first = StartHolder(name);
    ASSERT_EQ(ReadLine(first), QStringLiteral("held"));
    // SIGKILL gives the holder no chance to run any clean-up, so the name has to come free through
    // the end of the process alone.
    first.kill();
    ASSERT_TRUE(WaitForEnd(first));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

    QProcess& next = StartHolder(name);
    EXPECT_EQ(ReadLine(next), QStringLiteral("held"));
}

TEST_F(LockTest, CopiesUnderOtherNamesAndFoldersExcludeEachOther) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString copy = QDir(elsewhere.path()).filePath(QStringLiteral("renamed-copy"));
    ASSERT_TRUE(QFile::copy(HelperPath(QStringLiteral("LockHolder")), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    const QString name = FreshName();
    // The copy differs from the helper in both path and file name, so the name passed as argument
    // is all that the two holders share.
    QProcess& first = StartHolder(name, m_runtime.path(), copy);
    ASSERT_EQ(ReadLine(first), QStringLiteral("held"));
    QProcess& second = StartHolder(name);
    EXPECT_EQ(ReadLine(second), QStringLiteral("exists"));
}

TEST_F(LockTest, ProcessesTheHolderStartsDoNotInheritTheName) {
    const QString name = FreshName();
    // With "spawn" the holder prints a second line, "child " and a process id, after "held".
    QProcess& first = StartHolder(name, m_runtime.path(), HelperPath(QStringLiteral("LockHolder")),
                                  {QStringLiteral("spawn")});
    ASSERT_EQ(ReadLine(first), QStringLiteral("held"));
    const QString childLine = ReadLine(first);
    ASSERT_TRUE(childLine.startsWith(QStringLiteral("child "))) << childLine.toStdString();
    // Six characters are skipped, so "child 4711" gives 4711. Text that is no number gives 0,
    // which must not get through: kill with 0 would signal the test's own process group.
    const pid_t child = childLine.mid(6).toInt();
    ASSERT_GT(child, 0);
    EndHolder(first);

    // Signal 0 delivers nothing and only checks that the process exists. With the child gone, the
    // next holder's success would prove nothing about inheritance.
    ASSERT_EQ(kill(child, 0), 0) << "the child should still run";
    QProcess& next = StartHolder(name);
    EXPECT_EQ(ReadLine(next), QStringLiteral("held"));
    // The child is not in m_processes, so TearDown would not end it.
    kill(child, SIGKILL);
}

TEST_F(LockTest, FallsBackToAPrivateDirectoryInTmp) {
    const QString name = FreshName();
    QProcess& first = StartHolder(name, QString());
    ASSERT_EQ(ReadLine(first), QStringLiteral("held"));
    QProcess& second = StartHolder(name, QString());
    EXPECT_EQ(ReadLine(second), QStringLiteral("exists"));

    // For user id 1000 this is /tmp/tarnwick-1000.
    const std::string directory = "/tmp/tarnwick-" + std::to_string(geteuid());
    struct stat info {};
    // lstat reports a symbolic link as a link, so one standing in for the directory would fail the
    // next check.
    ASSERT_EQ(lstat(directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
    const std::string lock = directory + "/" + name.toStdString();
    ASSERT_EQ(lstat(lock.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Only the bits of group and others count: 0600 passes, while 0640 would leave 040.
    EXPECT_EQ(info.st_mode & 077, 0u);
    EndHolder(first);
    // The file lies outside m_runtime, so no temporary directory removes it.
    unlink(lock.c_str());
}

// A runtime directory that another user could tamper with is not used: no guard, and start-up
// goes on.
TEST_F(LockTest, UnusableRuntimeDirectoryGivesNoGuard) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray base = QFile::encodeName(scratch.path());

    const QByteArray worldWritable = base + "/world-writable";
    ASSERT_EQ(mkdir(worldWritable.constData(), 0700), 0);
    // chmod is needed because mkdir's mode is cut by the umask: with 022, asking for 0777 would
    // give 0755.
    ASSERT_EQ(chmod(worldWritable.constData(), 0777), 0);
    const QByteArray groupWritable = base + "/group-writable";
    ASSERT_EQ(mkdir(groupWritable.constData(), 0700), 0);
    ASSERT_EQ(chmod(groupWritable.constData(), 0770), 0);
    const QByteArray link = base + "/link";
    // The link leads to a directory that is acceptable in itself, so a refusal here is due to the
    // link.
    ASSERT_EQ(symlink(QFile::encodeName(m_runtime.path()).constData(), link.constData()), 0);
    // Someone else's directory: made for another user where we may, else one that root owns.
    QByteArray foreign = "/";
    // For root, "/" would be its own directory, so another owner has to be set, which root may do.
    if (geteuid() == 0) {
        foreign = base + "/foreign";
        ASSERT_EQ(mkdir(foreign.constData(), 0700), 0);
        ASSERT_EQ(chown(foreign.constData(), 65534, 65534), 0);
    }

    for (const QByteArray& directory : {worldWritable, groupWritable, link, foreign}) {
        SCOPED_TRACE(directory.toStdString());
        const QString name = FreshName();
        QProcess& first = StartHolder(name, QFile::decodeName(directory));
        EXPECT_EQ(ReadLine(first), QStringLiteral("failed no-directory"));
        EXPECT_TRUE(WaitForEnd(first));
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        // The refusal must come before a lock file is made in the directory.
        EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(directory) + QLatin1Char('/') + name));
    }
}

// Changes the environment of the whole test process, so TearDown puts it back for the tests that
// follow.
class LockInProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_runtime.isValid());
        m_saved = qgetenv("XDG_RUNTIME_DIR");
        // qgetenv gives an empty array both for an unset variable and for an empty one; the flag
        // keeps the two apart.
        m_hadSaved = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override {
        if (m_hadSaved) {
            qputenv("XDG_RUNTIME_DIR", m_saved);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }
    QString PathOf(const QString& name) const { return QDir(m_runtime.path()).filePath(name); }

    QTemporaryDir m_runtime;
    QByteArray m_saved;
    bool m_hadSaved = false;
};

TEST_F(LockInProcessTest, RefusesNamesThatAreNoFileNames) {
    for (const char* name : {"", ".", "..", "a/b", "Local\\x"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(TakeSingleInstanceLock(name), LockResult::InvalidName);
    }
    // No refused name may have left a file or folder behind.
    EXPECT_EQ(QDir(m_runtime.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
}

// Without a runtime directory the only place is the one the program names; a name that is none
// or not one file name leaves no place at all, and nothing is made in /tmp.
TEST_F(LockInProcessTest, WithoutARuntimeDirectoryOnlyANamedFallbackIsUsed) {
    qunsetenv("XDG_RUNTIME_DIR");
    const std::string name = FreshName().toStdString();
    for (const char* directory : {"", "x/y", "/"}) {
        SCOPED_TRACE(directory);
        // The directory name is state of the process and outlasts the call, so the test sets it
        // back to empty at its end.
        SetLockDirectoryName(directory);
        EXPECT_EQ(TakeSingleInstanceLock(name), LockResult::NoDirectory);
    }

    // mid(1, 8) skips the opening brace: "{1A2B3C4D-..." gives tarnwick-test-1A2B3C4D.
    const QString own = QStringLiteral("tarnwick-test-%1").arg(FreshName().mid(1, 8));
    const QString directory = QStringLiteral("/tmp/%1-%2").arg(own).arg(geteuid());
    // The directory must be new, so that finding the lock in it shows that the call made both.
    ASSERT_FALSE(QFileInfo::exists(directory));
    SetLockDirectoryName(own.toStdString());
    EXPECT_EQ(TakeSingleInstanceLock(name), LockResult::Taken);
    const QString lock = directory + u'/' + QString::fromStdString(name);
    EXPECT_TRUE(QFileInfo::exists(lock));
    SetLockDirectoryName("");
    QFile::remove(lock);
    // rmdir removes only an empty directory, so the lock file has to go first.
    QDir().rmdir(directory);
}

TEST_F(LockInProcessTest, SecondLockInTheSameProcessFindsItTaken) {
    const std::string name = FreshName().toStdString();
    EXPECT_EQ(TakeSingleInstanceLock(name), LockResult::Taken);
    // The first lock outlasts its call, and a second attempt is refused even though the holder is
    // this very process.
    EXPECT_EQ(TakeSingleInstanceLock(name), LockResult::HeldElsewhere);
}

TEST_F(LockInProcessTest, NameTakenByOtherKindOfObject) {
    const QString asDirectory = FreshName();
    ASSERT_TRUE(QDir(m_runtime.path()).mkdir(asDirectory));
    EXPECT_EQ(TakeSingleInstanceLock(asDirectory.toStdString()), LockResult::NotALock);

    // A link is not followed, so nothing is made where it points.
    QTemporaryDir elsewhere;
    // The target does not exist, so opening through the link with permission to create would make
    // it.
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("target"));
    const QString asLink = FreshName();
    ASSERT_TRUE(QFile::link(target, PathOf(asLink)));
    EXPECT_EQ(TakeSingleInstanceLock(asLink.toStdString()), LockResult::NotALock);
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(LockInProcessTest, LockFileIsPrivate) {
    const QString name = FreshName();
    ASSERT_EQ(TakeSingleInstanceLock(name.toStdString()), LockResult::Taken);
    struct stat info {};
    ASSERT_EQ(lstat(QFile::encodeName(PathOf(name)).constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
    EXPECT_EQ(info.st_uid, geteuid());
}

}  // namespace
