#include "listen/Listeners.h"

#include <poll.h>

#include <cerrno>
#include <climits>

#include "listen/EndpointText.h"
#include "listen/ListenSocket.h"

namespace {

constexpr char kLocalhost[] = "localhost";
constexpr char kIPv4Loopback[] = "127.0.0.1";
constexpr char kIPv6Loopback[] = "::1";
// Connection requests not yet taken: as many as the system allows (listen takes a larger number
// as its own limit, net.core.somaxconn), so that a client that connects again for every record
// never finds the queue full, which would drop its request for a second.
constexpr int kBacklog = INT_MAX;
// With a free port asked for, the port the IPv4 socket got may be taken on ::1; a few fresh
// ports make a clash vanishingly unlikely.
constexpr int kFreePortAttempts = 8;

// The host has no IPv6 loopback to listen on (IPv6 off, or the module absent).
bool IsIPv6Missing(int error) {
    return error == EAFNOSUPPORT || error == EADDRNOTAVAIL || error == EPROTONOSUPPORT;
}

}  // namespace

void Listeners::Second::OnAccept(int errorCode) {
    m_server.TakeRequest(*this, errorCode);
}

Listeners::Listeners(ListenSocket& server) : m_server(server), m_second(server) {}

Listeners::~Listeners() = default;

bool Listeners::Start(ReceivedView* view, std::uint16_t port, const std::string& address) {
    if (address == kLocalhost) return StartLocalhost(view, port);
    if (m_server.StartServer(view, port, address, kBacklog) == StartOutcome::Listening) return true;
    return Failed(address, port);
}

bool Listeners::StartLocalhost(ReceivedView* view, std::uint16_t port) {
    for (int attempt = 0; attempt < kFreePortAttempts; ++attempt) {
        if (m_server.StartServer(view, port, kIPv4Loopback, kBacklog) != StartOutcome::Listening)
            return Failed(kIPv4Loopback, port);
        const std::uint16_t taken = PortOf(LocalAddressOf(m_server.Descriptor()));
        if (StartSecond(taken)) return true;
        const int error = errno;
        if (IsIPv6Missing(error)) return true;
        if (port != 0 || error != EADDRINUSE || attempt + 1 == kFreePortAttempts) {
            m_server.Close();
            errno = error;
            return Failed(kIPv6Loopback, taken);
        }
        m_server.Close();
    }
    return false;
}

bool Listeners::StartSecond(std::uint16_t port) {
    if (!m_second.Create(port, kIPv6Loopback)) return false;
    if (m_second.Listen(kBacklog)) return true;
    const int error = errno;
    m_second.Close();
    errno = error;
    return false;
}

bool Listeners::Failed(std::string_view address, std::uint16_t port) {
    const int error = errno;
    m_failed = EndpointText(address, port);
    errno = error;
    return false;
}

std::vector<sockaddr_storage> Listeners::Addresses() const {
    std::vector<sockaddr_storage> addresses{LocalAddressOf(m_server.Descriptor())};
    if (m_second.Descriptor() >= 0) addresses.push_back(LocalAddressOf(m_second.Descriptor()));
    return addresses;
}

bool Listeners::RequestWaiting() const {
    pollfd requests[] = {{m_server.Descriptor(), POLLIN, 0}, {m_second.Descriptor(), POLLIN, 0}};
    return ::poll(requests, m_second.Descriptor() >= 0 ? 2 : 1, 0) > 0;
}
