// Writes the diagnostic line for 192.168.1.20 through the real host's standard output, as the
// address detection does when the window opens, then "written" on standard error, and ends
// normally once its standard input closes. Only the host's name and its look-up are played, so
// the line takes the real path to whatever standard output is: a terminal, a pipe or a file.

#include <unistd.h>

#include <cstdio>

#include "net/LocalAddress.h"
#include "support/FakeHost.h"

namespace {

// The real host, but for the name and its one address.
class NamedHost final : public Host {
public:
    explicit NamedHost(Host& real) : m_real(real) { SetCurrentHost(this); }
    ~NamedHost() override { SetCurrentHost(nullptr); }
    NamedHost(const NamedHost&) = delete;
    NamedHost& operator=(const NamedHost&) = delete;

    std::optional<std::string> HostName() override { return std::string("tarnwick-line-test"); }
    std::vector<std::uint32_t> ResolveIPv4(const std::string&) override {
        return {FakeHost::Address(192, 168, 1, 20)};
    }
    std::vector<InterfaceAddress> InterfaceAddressesIPv4() override {
        return m_real.InterfaceAddressesIPv4();
    }
    void WriteStandardOutput(const void* bytes, std::size_t count) override {
        m_real.WriteStandardOutput(bytes, count);
    }

private:
    Host& m_real;
};

}  // namespace

int main() {
    {
        NamedHost host(CurrentHost());
        DetectLocalAddress([](std::uint32_t) {});
    }
    std::fputs("written\n", stderr);
    char ignored[64];
    while (read(STDIN_FILENO, ignored, sizeof ignored) > 0) {
    }
    return 0;
}
