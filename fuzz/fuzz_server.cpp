// Drives the listening socket and its client slot, in process, with clients on 127.0.0.1 whose
// actions are read from the input: connect, send bytes of given content, send a lot, send an
// urgent byte, half-close, close, reset, answer the "Client Request Connection" box, Stop and
// Start. The box is the scripted user's: the actions after a connection request run inside it,
// as notifications do in the program, until an answer. After every action the event loop is run
// until nothing more happens, and then:
//   - what is shown is the display text of the last read that brought bytes, as an independent
//     reading of the bytes actually read makes it; a read that brings none changes nothing;
//   - every read is made on the connection the slot holds, reads of one connection are the start
//     of what its client sent, unchanged, and no more than 100000 bytes are read at once;
//   - the listening socket gets no notification but connection requests, and none after it was
//     closed;
//   - wake-ups and handler calls are bounded by what the action can cause, and the loop comes
//     to rest;
//   - the process holds exactly the descriptors of the server and of the clients, nothing more:
//     the listener, the slot's connection, and those that left the slot whose clients have not
//     ended them (the one leaving for the request being announced, whatever its client did).
// Between inputs everything is closed again, the displaced connections too.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "net/ReceivedRecord.h"
#include "net/ServerSocket.h"
#include "platform/base/ResourceModule.h"
#include "platform/sockets/SocketDispatch.h"
#include "support/ProcessProbes.h"
#include "support/ReadTap.h"
#include "support/ReferenceDisplayText.h"
#include "support/ScriptedUser.h"
#include "ui/Resource.h"
#include "ui/Strings.h"

extern "C" ssize_t recv(int fd, void* buffer, size_t length, int flags) {
    return TappedRecv(fd, buffer, length, flags);
}

namespace {

constexpr std::size_t kMostActions = 48;
constexpr std::size_t kMostConnects = 6;  // what the backlog of 5 holds beside the one announced
constexpr std::size_t kMostBytes = 400000;
constexpr int kMostSettleRounds = 4000;
constexpr int kReadSize = 100000;

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

using Bytes = std::vector<unsigned char>;

// The window's side: what it was last given, and the text it would show for it.
class RecordingView final : public ReceivedView {
public:
    Bytes lastBytes;
    std::u16string shown;
    std::size_t calls = 0;

    // As the window does: a box whose event loop runs until the scripted user dismisses it.
    void AnnounceConnectionRequest() override { ShowAppMessageBox(IDS_CLIENT_REQUEST_CONNECTION); }
    void ShowReceived(const unsigned char* bytes, int count) override {
        Check(count >= 1 && count <= kReadSize, "a shown read holds 1 to 100000 bytes");
        Check(bytes[count] == 0, "a zero byte follows the bytes shown");
        lastBytes.assign(bytes, bytes + count);
        shown = FormatReceivedRecord(bytes, static_cast<std::size_t>(count));
        ++calls;
    }
};

// The listening socket, watched: the connection leaving the slot while a request is announced
// is remembered, and no notification but a connection request may reach it.
class WatchedServer final : public CServerSocket {
public:
    int leaving = -1;
    std::vector<int> accepted;

    void OnAccept(int nErrorCode) override {
        Check(Descriptor() != -1, "connection request for a closed listening socket");
        leaving = m_clientSocket.Descriptor();
        CServerSocket::OnAccept(nErrorCode);
        leaving = -1;
        if (m_clientSocket.Descriptor() != -1) accepted.push_back(m_clientSocket.Descriptor());
    }
    void OnReceive(int) override { Check(false, "data notification for the listening socket"); }
    void OnClose(int) override { Check(false, "close notification for the listening socket"); }
    void OnOutOfBandData(int) override { Check(false, "urgent data for the listening socket"); }
};

struct Client {
    int fd = -1;
    std::uint16_t port = 0;
    Bytes sent;           // the ordinary bytes it has sent
    bool urgent = false;  // it sent urgent bytes, which may end up inline
    bool sending = true;  // it has not half-closed, closed or reset
};

std::uint16_t g_port = 0;
ScriptedUser* g_user = nullptr;
ReadTap* g_tap = nullptr;

class Run {
public:
    Run(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    void Go() {
        m_baseDescriptors = OpenDescriptorCount();
        m_readsAtStart = g_tap->readsWithBytes;
        g_user->shown.clear();
        g_user->whileOpen = [this](const MessageBoxRequest& request) {
            Check(g_user->open == 1, "one box at a time");
            Check(request.text == QStringLiteral("Client Request Connection"),
                  "the request's text");
            m_boxOpen = true;
            Actions();
            m_boxOpen = false;
        };
        g_tap->onRead = [this](const TappedRead& read) { OnRead(read); };
        m_server = std::make_unique<WatchedServer>();
        if (m_server->StartServer(&m_view, g_port, "127.0.0.1") != StartOutcome::Listening) {
            End();
            return;
        }
        m_listening = true;
        Actions();
        End();
    }

private:
    int Next() { return m_pos < m_size ? m_data[m_pos++] : -1; }

    // Runs actions until the input ends, too many have run, or (inside a box) it is answered.
    void Actions() {
        for (;;) {
            if (m_actions >= kMostActions) return;
            const int op = Next();
            if (op < 0) return;
            ++m_actions;
            if (Act(op % 11)) return;
        }
    }

    // Returns true when the action answers the open box.
    bool Act(int op) {
        const std::uint64_t handlersBefore = Counted().HandlerCalls();
        const std::uint64_t wakeUpsBefore = Counted().activations;
        const std::size_t readsBefore = g_tap->readsWithBytes;
        bool answer = false;
        switch (op) {
            case 0:
                Connect();
                break;
            case 1:
                SendFromInput();
                break;
            case 2:
                SendPattern();
                break;
            case 3:
                SendUrgent();
                break;
            case 4:
                // A client still waiting for its connection (the backlog is full while a request
                // is announced) cannot end its sending side yet.
                WithClient([](Client& c) {
                    if (::shutdown(c.fd, SHUT_WR) == 0) c.sending = false;
                });
                break;
            case 5:
                WithClient([this](Client& c) { CloseClient(c, false); });
                break;
            case 6:
                WithClient([this](Client& c) { CloseClient(c, true); });
                break;
            case 7:
                answer = m_boxOpen;
                break;
            case 8:
                // The box is modal: Stop and Start cannot be clicked while it is open.
                if (!m_boxOpen && m_listening) {
                    m_server->StopServer();
                    m_listening = false;
                }
                break;
            case 9:
                if (!m_boxOpen && !m_listening)
                    m_listening = m_server->StartServer(&m_view, g_port, "127.0.0.1") ==
                                  StartOutcome::Listening;
                break;
            default:
                break;
        }
        Settle();
        CheckState();
        // Each handler call reads bytes, or is one of a few per connection (the write
        // notification after acceptance, the close, a failed read of a connection that left the
        // slot, an urgent byte) or per request.
        const std::uint64_t connections = m_clients.size() + m_server->accepted.size() + 2;
        const std::uint64_t reads = g_tap->readsWithBytes - readsBefore;
        Check(Counted().HandlerCalls() - handlersBefore <= reads + 4 * connections,
              "handler calls bounded by what the action can cause");
        Check(Counted().activations - wakeUpsBefore <= reads + 8 * connections,
              "wake-ups bounded by what the action can cause");
        return answer;
    }

    static const SocketDispatch::Counts& Counted() {
        return SocketDispatch::ForThisThread().Counted();
    }

    template <typename F>
    void WithClient(F f) {
        const int which = Next();
        if (which < 0 || m_clients.empty()) return;
        Client& c = m_clients[static_cast<std::size_t>(which) % m_clients.size()];
        if (c.fd >= 0) f(c);
    }

    void Connect() {
        if (m_connects >= kMostConnects) return;
        ++m_connects;
        Client c;
        c.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        Check(c.fd >= 0, "client socket");
        const int noDelay = 1;
        ::setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(g_port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(c.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server);
        c.port = LocalPortOf(c.fd);
        m_clients.push_back(std::move(c));
    }

    void Send(Client& c, const unsigned char* bytes, std::size_t count) {
        if (!c.sending || count == 0 || m_bytes + count > kMostBytes) return;
        const ssize_t sent = ::send(c.fd, bytes, count, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent <= 0) return;
        m_bytes += static_cast<std::size_t>(sent);
        c.sent.insert(c.sent.end(), bytes, bytes + sent);
    }

    // Up to 255 bytes taken from the input itself.
    void SendFromInput() {
        const int length = Next();
        if (length < 0) return;
        const std::size_t count =
            std::min<std::size_t>(static_cast<std::size_t>(length), m_size - m_pos);
        const unsigned char* bytes = m_data + m_pos;
        m_pos += count;
        WithClient([&](Client& c) { Send(c, bytes, count); });
    }

    // Up to 130 kB of a pattern: NUL code units at chosen places between UTF-16 letters, so
    // that reads of every length and texts of every length come about.
    void SendPattern() {
        const int thousands = Next();
        const int gap = Next();
        if (thousands < 0 || gap < 0) return;
        const std::size_t count = static_cast<std::size_t>(thousands % 131) * 1000 + 1;
        Bytes bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t unit = i / 2;
            const bool nul = gap > 0 && unit % static_cast<std::size_t>(gap) == 0;
            bytes[i] = nul ? 0 : (i % 2 == 0 ? static_cast<unsigned char>('a' + unit % 26) : 0x4E);
        }
        WithClient([&](Client& c) { Send(c, bytes.data(), bytes.size()); });
    }

    void SendUrgent() {
        WithClient([](Client& c) {
            const unsigned char byte = '!';
            if (c.sending && ::send(c.fd, &byte, 1, MSG_OOB | MSG_DONTWAIT | MSG_NOSIGNAL) == 1)
                c.urgent = true;
        });
    }

    void CloseClient(Client& c, bool reset) {
        if (reset) {
            const linger abortive{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        }
        ::close(c.fd);
        c.fd = -1;
        c.sending = false;
    }

    // Runs the event loop until two rounds in a row wake nothing.
    void Settle() {
        int quietRounds = 0;
        for (int round = 0; quietRounds < 2; ++round) {
            Check(round < kMostSettleRounds, "the event loop comes to rest");
            const std::uint64_t before = Counted().activations;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            quietRounds = Counted().activations == before ? quietRounds + 1 : 0;
        }
    }

    void OnRead(const TappedRead& read) {
        const int slot = m_server ? m_server->m_clientSocket.Descriptor() : -1;
        Check(slot >= 0 && read.fd == slot, "reads are made on the connection the slot holds");
        Check(read.result <= kReadSize, "a read takes at most 100000 bytes");
        if (read.result > 0) {
            // A released connection's number may be taken by a newer one: its reads start anew.
            const std::uint16_t peer = PeerPortOf(static_cast<int>(read.fd));
            if (m_readPeer[read.fd] != peer) m_read.erase(read.fd);
            m_readPeer[read.fd] = peer;
            Bytes& all = m_read[read.fd];
            all.insert(all.end(), read.bytes.begin(), read.bytes.end());
        }
    }

    void CheckState() {
        // What is shown is the last read with bytes, as the reference reads it.
        if (g_tap->readsWithBytes > m_readsAtStart) {
            Check(m_view.lastBytes == g_tap->lastWithBytes.bytes, "the last read is what is shown");
            Check(m_view.shown == ReferenceDisplayText(g_tap->lastWithBytes.bytes),
                  "the display text of the last read");
        } else {
            Check(m_view.calls == 0, "nothing is shown before anything was read");
        }

        // Each connection's reads are the start of what its client sent.
        for (const int s : m_server->accepted) {
            const auto found = m_read.find(s);
            if (found == m_read.end()) continue;
            const std::uint16_t peer = m_readPeer[s];
            for (const Client& c : m_clients) {
                if (c.port != peer || peer == 0 || c.urgent) continue;
                Check(found->second.size() <= c.sent.size() &&
                          std::equal(found->second.begin(), found->second.end(), c.sent.begin()),
                      "a connection's reads are the start of what its client sent");
            }
        }

        // Descriptors: the server's and the clients', nothing else. A connection that left the
        // slot stays only while its client has not ended it.
        const std::vector<int> connections = ServerSideConnections();
        int expected = m_baseDescriptors + static_cast<int>(connections.size());
        for (const Client& c : m_clients) expected += c.fd >= 0 ? 1 : 0;
        expected += m_server->Descriptor() != -1 ? 1 : 0;
        Check(OpenDescriptorCount() == expected, "no descriptor leaks");
        // A connection that left the slot is released once its client's end has reached the
        // server (which TCP may hold back: a client whose handshake waited for a full backlog
        // sends its end again later). One that ends just now gets one more turn of the loop.
        const auto endArrived = [](int fd) {
            pollfd state{fd, POLLRDHUP, 0};
            return ::poll(&state, 1, 0) == 1 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR));
        };
        for (const int fd : connections) {
            const auto s = fd;
            if (s == m_server->m_clientSocket.Descriptor() || s == m_server->leaving) continue;
            if (!endArrived(fd)) continue;
            Settle();
            Check(!IsOpenConnection(fd) || !endArrived(fd),
                  "a connection that left the slot is released once its client's end arrives");
        }
    }

    // Whether `fd` is still one of the server's connections, not a number taken since.
    bool IsOpenConnection(int fd) {
        const std::vector<int> open = ServerSideConnections();
        return std::find(open.begin(), open.end(), fd) != open.end();
    }

    // The server's ends of connections to the listening port that are open: those found among
    // the open descriptors with a peer, and those seen so before (one whose client reset it has
    // no peer any more, but is still the server's until it is closed).
    std::vector<int> ServerSideConnections() {
        if (m_server) {
            for (const int s : m_server->accepted) m_connectionsSeen.insert(s);
        }
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString& name : descriptors.entryList(QDir::Files | QDir::System)) {
            const auto s = static_cast<int>(name.toInt());
            if (LocalPortOf(s) == g_port && PeerPortOf(s) != 0)
                m_connectionsSeen.insert(name.toInt());
        }
        std::vector<int> open;
        for (auto it = m_connectionsSeen.begin(); it != m_connectionsSeen.end();) {
            // A number taken since by a listening socket, or by anything not on the port, is
            // no connection of the server's any more.
            int listening = 0;
            socklen_t length = sizeof listening;
            const bool connection =
                LocalPortOf(static_cast<int>(*it)) == g_port &&
                ::getsockopt(*it, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 &&
                listening == 0;
            if (!connection) {
                it = m_connectionsSeen.erase(it);
                continue;
            }
            open.push_back(*it);
            ++it;
        }
        return open;
    }

    void End() {
        g_user->whileOpen = nullptr;
        g_tap->onRead = nullptr;
        // Resets leave nothing waiting in the system between inputs.
        for (Client& c : m_clients)
            if (c.fd >= 0) CloseClient(c, true);
        m_server.reset();
        for (const int fd : ServerSideConnections()) ::close(fd);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Check(OpenDescriptorCount() == m_baseDescriptors, "everything is closed between inputs");
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::size_t m_actions = 0;
    std::size_t m_connects = 0;
    std::size_t m_bytes = 0;
    std::size_t m_readsAtStart = 0;
    int m_baseDescriptors = 0;
    std::set<int> m_connectionsSeen;
    bool m_boxOpen = false;
    bool m_listening = false;
    RecordingView m_view;
    std::unique_ptr<WatchedServer> m_server;
    std::vector<Client> m_clients;
    std::map<int, Bytes> m_read;
    std::map<int, std::uint16_t> m_readPeer;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv);
    static ScriptedUser user;
    static ReadTap tap;
    g_user = &user;
    g_tap = &tap;
    g_port = ReservedLoopbackPort();
    // The request's text comes from the program's string table.
    static const ResourceModule strings{{}, TarnwickStrings(), {}, kTarnwickLanguage, {}};
    SetResourceModule(&strings);
    // The thread's notification table, with its descriptor, exists from the socket start-up on.
    StartSockets();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run(data, size);
    run.Go();
    return 0;
}
