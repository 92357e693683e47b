#pragma once
// The kernel lets every freshly bound socket listen, so a test that needs a failing listen
// injects it. A test program that wants this stands in for the C library's listen:
//
//     extern "C" int listen(int fd, int backlog) noexcept { return ListenOrFail(fd, backlog); }

// The next `count` calls of listen fail with EADDRINUSE; 0 lets every call through again.
void FailNextListens(int count);

// The C library's listen, unless a failure is pending.
int ListenOrFail(int fd, int backlog);
