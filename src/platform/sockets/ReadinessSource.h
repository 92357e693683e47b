#pragma once
// What the notification rules ask of the world around them: tests of a descriptor's state made at
// once, without waiting, and watches and timers that report back. The rules take no decision
// from anything else, so a fake source can put them through any course of events. The program's
// source is the thread's Qt event loop over POSIX sockets (SocketDispatch.cpp).

#include <cstdint>

// How a descriptor is watched. Read finds a listening socket with a connection request waiting,
// or a connection with bytes, its end or an error to read; Exception finds urgent data (and a
// failed connection); Write finds a connection that can send.
enum class Watch { Read, Exception, Write };
inline constexpr int kWatchCount = 3;

// A descriptor's state as a poll with no time-out sees it.
struct Readiness {
    int error = 0;          // the poll itself failed, with this socket error; the rest says nothing
    bool readable = false;  // a read would not wait (a connection request, for a listening socket)
    bool urgent = false;    // urgent data is waiting
    bool hungUp = false;    // both directions are shut
    bool failed = false;    // an error is pending on the connection
    bool invalid = false;   // the descriptor is no open descriptor
};

// What a look at the next byte, without taking it and without waiting, found.
struct Peeked {
    enum Kind { Byte, End, Nothing, Error };
    Kind kind = Nothing;
    int error = 0;  // with Error: the errno value
};

class ReadinessSource {
public:
    virtual Readiness Poll(int fd) = 0;
    // The bytes an ordinary read would find, as FIONREAD counts them: bytes queued behind an
    // urgent mark are left out. 0 when the count fails.
    virtual int QueuedBytes(int fd) = 0;
    virtual Peeked PeekByte(int fd) = 0;

    // Turns `watch` of `fd` on or off; `serial` names the registration it belongs to. While
    // on, the watch calls NotificationRules::Ready(descriptor, serial, watch) from the event loop
    // whenever it finds the descriptor so, again and again while that lasts. Asked only for a
    // change.
    virtual void SetWatch(int fd, std::uint64_t serial, Watch watch, bool on) = 0;
    // Waits for the next change of `fd` (bytes, its end or an error arriving) while its read
    // watch is off, then calls NotificationRules::Changed(descriptor) from the event loop. Returns
    // false when it cannot, and the read watch then stays on. Asking again while a descriptor
    // waits, or for a descriptor that has waited before, is allowed.
    virtual bool Park(int fd) = 0;
    // Calls NotificationRules::PeerEnded(descriptor, serial) once from the event loop when the peer
    // of connection `fd` has closed its sending side or the connection has failed: at once when
    // that has happened already. Bytes arriving do not wake it. Forget stops it.
    virtual void WatchEnd(int fd, std::uint64_t serial) = 0;
    // The registration of `fd` ends: its watches, its parking and its end watch stop. Called
    // before the descriptor is closed. A call already due for the descriptor may still come; the
    // rules ignore it by its serial.
    virtual void Forget(int fd) = 0;
    // Calls NotificationRules::TimeUp(descriptor, serial) once from the event loop, after
    // `milliseconds`, whether or not the descriptor is still registered then.
    virtual void StartTimer(int milliseconds, int fd, std::uint64_t serial) = 0;

protected:
    ~ReadinessSource() = default;
};
