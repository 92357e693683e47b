#pragma once
// The socket layer's start-up fails only when its epoll sets cannot be made, which takes a
// process or a system out of descriptors or memory. A test program that wants this stands in for
// the C library's epoll_create1:
//
//     extern "C" int epoll_create1(int flags) noexcept { return EpollCreateOrFail(flags); }

// While on, every epoll_create1 fails with EMFILE.
void FailEpollSets(bool on);

// The C library's epoll_create1, unless failures are on.
int EpollCreateOrFail(int flags);
