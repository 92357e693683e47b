#pragma once
// Sees every read the program takes from a socket, independently of the code under test. A test
// program that wants it stands in for the C library's recv with TappedRecv:
//
//     extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
//         return TappedRecv(fd, buffer, length, flags);
//     }
//
// Each call is passed through; those that consume bytes (peeks are left out) made on the thread
// that installed the tap are reported to it.

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <vector>

struct TappedRead {
    int fd = -1;
    long result = 0;  // bytes taken, 0 at the end of the stream, -1 on failure
    std::vector<unsigned char> bytes;
};

class ReadTap {
public:
    ReadTap();
    ~ReadTap();
    ReadTap(const ReadTap&) = delete;
    ReadTap& operator=(const ReadTap&) = delete;

    // Called for every read, after the fact.
    std::function<void(const TappedRead&)> onRead;
    // The last read that took bytes, and how many reads (of any outcome) there were.
    TappedRead lastWithBytes;
    std::size_t reads = 0;
    std::size_t readsWithBytes = 0;

    void Note(int fd, const void* buffer, long result);
};

// The C library's recv, with the call reported to the installed tap.
ssize_t TappedRecv(int fd, void* buffer, size_t length, int flags);
