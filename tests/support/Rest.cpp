/*
 * Measures an event loop at rest by counting its blocking waits and the processor time spent, then
 * holds both against limits that scale with the length of the rest.
 */
#include "support/Rest.h"

#include <time.h>

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

double ProcessCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

Rest RestFor(int ms) {
    Rest rest;
    rest.ms = ms;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    // The lambda refers to the local `rest`, so it must be disconnected before the function
    // returns. The thread needs an event dispatcher by now.
    const QMetaObject::Connection counting = QObject::connect(
        dispatcher, &QAbstractEventDispatcher::aboutToBlock, [&rest] { ++rest.wakeUps; });
    const double cpuBefore = ProcessCpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    rest.cpuMs = ProcessCpuMs() - cpuBefore;
    QObject::disconnect(counting);
    return rest;
}

void ExpectIdle(const Rest& rest) {
    // Multiplying before dividing keeps short rests from losing their share: 500 ms allows 1 + 20
    // wake-ups, and 10 ms still allows 1.
    EXPECT_LE(rest.wakeUps, 1 + kIdleWakeUpsPerSecond * rest.ms / 1000)
        << "wake-ups of the event loop in " << rest.ms << " ms at rest";
    EXPECT_LE(rest.cpuMs, kIdleCpuShare * rest.ms)
        << "ms of processor time in " << rest.ms << " ms at rest";
}
