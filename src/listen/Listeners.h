#pragma once
// The sockets tarnwick-listen listens on: the ListenSocket on the address given, or, for
// "localhost", on 127.0.0.1 and on ::1 with the same port, both feeding the one client slot, since
// a client may find either address for the name and try it first.

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sockets/Socket.h"

class ListenSocket;
class ReceivedView;

class Listeners {
public:
    explicit Listeners(ListenSocket& server);
    ~Listeners();
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    // Starts listening on `address` (numeric IPv4 or IPv6, or "localhost") and `port` (0: a free
    // one, the same for both addresses of localhost), reporting to `view`. When IPv6 is not
    // available on this host, localhost is 127.0.0.1 alone. On failure: false, with errno and
    // the address and port that failed in FailedEndpoint.
    bool Start(ReceivedView* view, std::uint16_t port, const std::string& address);
    // "ADDR:PORT" of what could not be listened on.
    const std::string& FailedEndpoint() const { return m_failed; }
    // The local addresses listened on, the ListenSocket's first.
    std::vector<sockaddr_storage> Addresses() const;
    // Whether a connection request waits on one of the sockets.
    bool RequestWaiting() const;

private:
    // The second socket of localhost: its requests are the ListenSocket's.
    class Second final : public Socket {
    public:
        explicit Second(ListenSocket& server) : m_server(server) {}
        void OnAccept(int errorCode) override;

    private:
        ListenSocket& m_server;
    };

    bool StartLocalhost(ReceivedView* view, std::uint16_t port);
    bool StartSecond(std::uint16_t port);
    bool Failed(std::string_view address, std::uint16_t port);

    ListenSocket& m_server;
    Second m_second;
    std::string m_failed;
};
