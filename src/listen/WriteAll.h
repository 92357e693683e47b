#pragma once
// Writing whole lines to standard output and standard error, unbuffered: a line is out when its
// event has been handled, and a program that is killed has lost nothing it wrote.

#include <sys/uio.h>

#include <string_view>

// Writes every byte of `parts` to `fd`, however many calls that takes, also to a descriptor left
// non-blocking by whoever gave it. Returns 0, or the errno of the failure; when an ending signal
// (see CEndSignals) interrupts a write, EINTR, with the rest unwritten. `parts` is used up.
int WriteAll(int fd, iovec* parts, int count);
int WriteAll(int fd, std::string_view bytes);
