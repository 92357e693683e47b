// A connection request that cannot be accepted because the process has no descriptor left: the
// program does not crash, does not announce the request over and over and stays idle; once a
// descriptor is free, the request is accepted and its record shown. Runs in a helper process,
// which lowers its own descriptor limit.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include "support/HelperProcess.h"

namespace {

// The request is announced again at most once per back-off of the socket layer (one second).
constexpr int kMostBoxesWhileStarved = 4;
// Idle is a few milliseconds of CPU in three seconds; a spin takes all three.
constexpr int kMostCpuMsWhileStarved = 300;

// Starts the helper and checks the period in which no descriptor is free.
void StartAndCheckStarvation(QProcess& helper, const QStringList& arguments) {
    helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    helper.start(HelperPath(QStringLiteral("AcceptStarvation")), arguments);
    ASSERT_TRUE(helper.waitForStarted(30000));

    const QString listening = ReadLine(helper);
    ASSERT_TRUE(listening.startsWith(QStringLiteral("listening "))) << listening.toStdString();

    const QString starved = ReadLine(helper);
    const QRegularExpression pattern(QStringLiteral(
        R"(^starved (\d+) boxes=(\d+) wakeups=(\d+) handlers=(\d+) cpu_ms=(\d+) slot=(\w+)$)"));
    const QRegularExpressionMatch match = pattern.match(starved);
    ASSERT_TRUE(match.hasMatch()) << starved.toStdString();
    const int boxes = match.captured(2).toInt();
    const int wakeUps = match.captured(3).toInt();
    const int handlers = match.captured(4).toInt();
    const int cpuMs = match.captured(5).toInt();
    EXPECT_GE(boxes, 1) << "the request is announced";
    EXPECT_LE(boxes, kMostBoxesWhileStarved);
    EXPECT_LE(handlers, boxes + 2);
    EXPECT_LE(wakeUps, boxes + 4);
    EXPECT_LE(cpuMs, kMostCpuMsWhileStarved);
    EXPECT_EQ(match.captured(6), QStringLiteral("empty"));
}

TEST(AcceptStarvation,
     RequestThatCannotBeAcceptedIsAnnouncedAtMostOncePerBackOffAndTheProcessIdles) {
    QProcess helper;
    StartAndCheckStarvation(helper, {});
    if (::testing::Test::HasFatalFailure()) return;

    EXPECT_EQ(ReadLine(helper), QStringLiteral("freed"));
    const QString accepted = ReadLine(helper);
    EXPECT_EQ(accepted, QStringLiteral("accepted boxes=1 shown=after:starving"));

    ASSERT_TRUE(WaitForEnd(helper));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

TEST(AcceptStarvation, StopWhileTheRequestWaitsEndsItsAnnouncements) {
    QProcess helper;
    StartAndCheckStarvation(helper, {QStringLiteral("stop")});
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(ReadLine(helper), QStringLiteral("stopped 2500 boxes=0 wakeups=0"));
    ASSERT_TRUE(WaitForEnd(helper));
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(helper.exitCode(), 0);
}

}  // namespace
