#include "platform/controls/PacedAction.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "support/ScriptedUser.h"

namespace {

constexpr int kPauseMs = 50;

// An action that takes the state as it is when it runs, and pauses as asked.
struct Recorder {
    explicit Recorder(int pauseMs)
        : action([this, pauseMs] {
              seen.push_back(state);
              if (pauseMs > 0) action.Pause(pauseMs);
          }) {}
    int state = 0;
    std::vector<int> seen;
    PacedAction action;
};

}  // namespace

TEST(PacedAction, RequestsWithinThePauseRunOnceWhenItEndsWithTheNewestState) {
    Recorder recorder(kPauseMs);
    recorder.state = 1;
    recorder.action.Request();
    EXPECT_EQ(recorder.seen, std::vector<int>({1}));
    for (int state = 2; state <= 5; ++state) {
        recorder.state = state;
        recorder.action.Request();
    }
    EXPECT_EQ(recorder.seen, std::vector<int>({1}));
    EXPECT_TRUE(recorder.action.Pausing());

    ASSERT_TRUE(RunEventsUntil([&] { return recorder.seen.size() == 2; }));
    EXPECT_EQ(recorder.seen, std::vector<int>({1, 5}));
    // With nothing asked for since, the pause after that run ends without another.
    QTest::qWait(3 * kPauseMs);
    EXPECT_EQ(recorder.seen, std::vector<int>({1, 5}));
    EXPECT_FALSE(recorder.action.Pausing());
    recorder.state = 6;
    recorder.action.Request();
    EXPECT_EQ(recorder.seen, std::vector<int>({1, 5, 6}));
}

TEST(PacedAction, AnActionThatDoesNotPauseRunsAtEveryRequest) {
    Recorder recorder(0);
    for (int state = 1; state <= 3; ++state) {
        recorder.state = state;
        recorder.action.Request();
    }
    EXPECT_EQ(recorder.seen, std::vector<int>({1, 2, 3}));
    EXPECT_FALSE(recorder.action.Pausing());
}

// Flush brings the receiver up to date at once when a request waits, and the pause starts anew
// from that run; without a waiting request it runs nothing.
TEST(PacedAction, FlushRunsAWaitingRequestAtOnceAndNothingElse) {
    Recorder recorder(kPauseMs);
    recorder.action.Flush();
    EXPECT_TRUE(recorder.seen.empty());
    recorder.state = 1;
    recorder.action.Request();
    recorder.action.Flush();
    EXPECT_EQ(recorder.seen, std::vector<int>({1}));

    recorder.state = 2;
    recorder.action.Request();
    EXPECT_EQ(recorder.seen, std::vector<int>({1}));
    recorder.action.Flush();
    EXPECT_EQ(recorder.seen, std::vector<int>({1, 2}));
    EXPECT_TRUE(recorder.action.Pausing());
    // Nothing is left for the end of the pause.
    QTest::qWait(3 * kPauseMs);
    EXPECT_EQ(recorder.seen, std::vector<int>({1, 2}));
}
