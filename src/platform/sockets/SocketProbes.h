#pragma once
// The tests of a socket's state that the notification rules ask for, over POSIX: each made at
// once, without waiting, and without changing the socket.

#include "platform/sockets/ReadinessSource.h"

// poll with no time-out; a descriptor that can be no descriptor is invalid.
Readiness PollSocket(int fd);
// FIONREAD; 0 when it fails.
int QueuedSocketBytes(int fd);
// recv of one byte with MSG_PEEK, without waiting. An interrupted peek found nothing.
Peeked PeekSocketByte(int fd);
