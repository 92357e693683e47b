#include "net/LocalAddress.h"

#include <cstring>
#include <string>

#include "platform/sockets/Host.h"
#include "platform/sockets/WinSockHost.h"

namespace {

constexpr WORD kRequestedVersion = 0x0002;
constexpr int kHostNameSize = 155;

// " IP地址: " in code page 936, then the address, then a slash and an n: the line carries no
// line end, and it is left in the stream's buffer.
constexpr char kLinePrefix[] = "\x20\x49\x50\xB5\xD8\xD6\xB7\x3A\x20";
constexpr char kLineSuffix[] = "\x2F\x6E";

void WriteDiagnosticLine(const char* dottedAddress) {
    std::string line(kLinePrefix);
    line += dottedAddress;
    line += kLineSuffix;
    CurrentHost().WriteStandardOutput(line.data(), line.size());
}

}  // namespace

void DetectLocalAddress(const std::function<void(DWORD packedAddress)>& setAddress) {
    WSADATA data;
    if (WSAStartup(kRequestedVersion, &data) != 0) return;

    char hostName[kHostNameSize];
    if (winsock::gethostname(hostName, kHostNameSize) == 0) {
        if (const winsock::hostent* host = winsock::gethostbyname(hostName)) {
            winsock::in_addr first;
            std::memcpy(&first, host->h_addr_list[0], sizeof first);
            const char* dotted = winsock::inet_ntoa(first);
            setAddress(winsock::htonl(winsock::inet_addr(dotted)));
            WriteDiagnosticLine(dotted);
        }
    }
    WSACleanup();
}
