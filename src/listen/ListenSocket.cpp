#include "listen/ListenSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace {

// "ADDR:PORT" of an IPv4 socket address.
std::string AddressText(const sockaddr_in& address) {
    char dotted[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
    return std::string(dotted) + ":" + std::to_string(ntohs(address.sin_port));
}

}  // namespace

CListenSocket::CListenSocket(EventOutput& output, CEnding& ending, CSlotReport& report,
                             CConnectionQuestion* question)
    : m_output(output), m_ending(ending), m_report(report), m_pQuestion(question) {}

void CListenSocket::OnAccept(int nErrorCode) {
    // The base empties the slot before it announces the request; when no connection is taken,
    // the one it held goes back. No event has run in between, so nothing was missed.
    m_hHeld = m_clientSocket.m_hSocket;
    m_bTaken = false;
    CServerSocket::OnAccept(nErrorCode);
    if (!m_bTaken) m_clientSocket.m_hSocket = m_hHeld;
}

BOOL CListenSocket::Accept(CAsyncSocket& connected, sockaddr*, socklen_t*) {
    if (m_ending.IsOver()) return FALSE;
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (!CServerSocket::Accept(connected, reinterpret_cast<sockaddr*>(&peer), &length))
        return FALSE;
    const std::string peerText = AddressText(peer);
    if (!m_output.Connection(ConnectionEvent::Request, peerText)) m_ending.OutputGone();
    const CConnectionQuestion::Answer answer =
        m_ending.IsOver() || !m_pQuestion ? CConnectionQuestion::Answer::Take
                                          : m_pQuestion->Ask(peerText, m_ending.Deadline());
    if (m_ending.IsOver() || answer != CConnectionQuestion::Answer::Take) {
        connected.Close();
        if (answer == CConnectionQuestion::Answer::Refuse &&
            !m_output.Connection(ConnectionEvent::Refused, peerText))
            m_ending.OutputGone();
        return FALSE;
    }
    if (m_hHeld != INVALID_SOCKET) m_report.Displaced(m_hHeld);
    if (!m_output.Connection(ConnectionEvent::Accepted, peerText)) m_ending.OutputGone();
    m_report.Holds(peerText);
    m_bTaken = true;
    return TRUE;
}
