#pragma once
// What this process does while its thread's event loop has nothing to do, seen from outside the
// code under test: how often the loop wakes up and how much processor time the whole process
// uses. A spin shows in both, whichever path it takes (a timer that re-arms itself at once, a
// notifier that stays ready), where the socket layer's own counters see only their two paths.

struct Rest {
    int ms = 0;
    int wakeUps = 0;   // rounds of the loop, each ended by a wait for something to happen
    double cpuMs = 0;  // processor time of the process, every thread included
};

// Runs the thread's event loop for `ms`, waiting whenever it has nothing to do.
Rest RestFor(int ms);

// An idle process wakes up a few times a second at most (a caret's blinking, a timer of the
// test) and uses next to no processor time; a spin wakes up thousands of times and uses a
// processor. Both bounds are generous, for a loaded machine and for valgrind.
inline constexpr int kIdleWakeUpsPerSecond = 40;
inline constexpr double kIdleCpuShare = 0.2;

// Adds a test failure unless `rest` is within both bounds.
void ExpectIdle(const Rest& rest);
