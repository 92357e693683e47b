#pragma once
// The Windows Sockets names that the application code uses, over POSIX sockets. A SOCKET is the
// descriptor's value; the last socket error is the thread's, in Windows numbering. listen and
// shutdown are overloads of the POSIX calls for SOCKET handles (SOCKET is not int, so a call
// with a SOCKET picks these), with the Windows contract: 0 or SOCKET_ERROR, the error kept for
// WSAGetLastError, and the notification dispatch told what changed.

#include <sys/socket.h>

#include <climits>
#include <cstdint>

using SOCKET = std::uintptr_t;
inline constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
inline constexpr int SOCKET_ERROR = -1;

// Whether `s` can be a descriptor of this process (INVALID_SOCKET and other values beyond int
// cannot).
inline bool IsDescriptor(SOCKET s) {
    return s <= static_cast<SOCKET>(INT_MAX);
}

// Network events a socket object can ask to be notified of.
inline constexpr long FD_READ = 0x01;
inline constexpr long FD_WRITE = 0x02;
inline constexpr long FD_OOB = 0x04;
inline constexpr long FD_ACCEPT = 0x08;
inline constexpr long FD_CLOSE = 0x20;
// Every event, with 0x10 (a connect completed, which nothing here starts).
inline constexpr long FD_ALL_EVENTS = 0x3F;

// How shutdown ends a connection.
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

// Socket error codes, with their Windows values.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;

// The calling thread's last socket error.
int WSAGetLastError();
void WSASetLastError(int error);
// The socket error that stands for the POSIX error `posixError`.
int WSAErrorFromErrno(int posixError);

// Makes `s` accept connections with a queue of `backlog`; from then on its object is notified
// of connection requests (FD_ACCEPT). Returns 0, or SOCKET_ERROR with the last error set.
int listen(SOCKET s, int backlog);
// Ends receiving (SD_RECEIVE), sending (SD_SEND) or both on `s`; the handle stays open. After
// SD_RECEIVE or SD_BOTH nothing more is read from it: no further data or close notification,
// and Receive fails with WSAESHUTDOWN. Returns 0, or SOCKET_ERROR with the last error set.
int shutdown(SOCKET s, int how);
