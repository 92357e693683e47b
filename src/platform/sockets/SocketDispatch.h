#pragma once
// The calling thread's socket notifications: its NotificationRules, whose descriptors are watched
// by the thread's Qt event loop, so that every handler runs on the owning thread from whatever
// event loop runs there (the application's, a dialog's, a message box's). Only the socket layer
// tells the rules what happened; tests and benchmarks read the counts.

#include "platform/sockets/NotificationRules.h"

class SocketDispatch {
public:
    using Counts = NotificationCounts;

    // The calling thread's rules, made on first use and kept until the thread ends.
    static NotificationRules& ForThisThread();

    SocketDispatch() = delete;
};
