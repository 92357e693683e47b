#include "listen/ListenSocket.h"

#include "listen/ConnectionQuestion.h"
#include "listen/DisplacedConnections.h"
#include "listen/EndSignals.h"
#include "listen/Ending.h"
#include "listen/EndpointText.h"
#include "listen/EventOutput.h"
#include "listen/QueuedReadOut.h"
#include "listen/SlotReport.h"
#include "platform/sockets/SocketProbes.h"

ListenSocket::ListenSocket(EventOutput& output, Ending& ending, SlotReport& report,
                           DisplacedConnections& displaced, ConnectionQuestion* question)
    : m_output(output),
      m_ending(ending),
      m_report(report),
      m_displaced(displaced),
      m_question(question) {}

void ListenSocket::OnAccept(int errorCode) {
    TakeRequest(*this, errorCode);
}

void ListenSocket::TakeRequest(Socket& listener, int errorCode) {
    m_listener = &listener;
    // A client that connects again for every record has often sent its record and closed
    // before its next connection is taken; a client that is displaced has had its bytes there
    // before the newcomer's request. Either way they are its own, written before the request.
    if (m_clientSocket.Descriptor() >= 0 && !m_ending.IsOver() &&
        ReadOutQueued(m_clientSocket, m_report, m_ending) == ReadOutEnd::Ended) {
        // The layer closes the ended connection once it sees its end, quietly, as the slot no
        // longer holds it.
        m_report.ConnectionEnded();
        m_clientSocket.Disown();
    }
    // The base empties the slot before it announces the request; when no connection is taken,
    // the one it held goes back. No event has run in between, so nothing was missed.
    m_held = m_clientSocket.Descriptor();
    m_taken = false;
    m_accepting = true;
    CServerSocket::OnAccept(errorCode);
    m_accepting = false;
    if (!m_taken) m_clientSocket.Hold(m_held);
    m_ending.EndIfQuiet();
}

bool ListenSocket::Quiet(bool slotEnding) const {
    if (m_accepting) return false;
    const int fd = m_clientSocket.Descriptor();
    if (fd < 0 || slotEnding) return true;
    return QueuedSocketBytes(fd) <= 0 && !HasEnded(fd);
}

bool ListenSocket::Accept(Socket& connected, sockaddr_storage*) {
    // An ending signal that stopped the read-out is handled once this request has been left.
    if (m_ending.IsOver() || EndSignals::Arrived() != 0) return false;
    sockaddr_storage peer{};
    if (!m_listener->Socket::Accept(connected, &peer)) return false;
    const std::string peerText = EndpointText(peer);
    if (!m_output.Connection(ConnectionEvent::Request, peerText)) m_ending.OutputGone();
    const ConnectionQuestion::Answer answer = m_ending.IsOver() || !m_question
                                                  ? ConnectionQuestion::Answer::Take
                                                  : m_question->Ask(peerText, m_ending.Deadline());
    if (m_ending.IsOver() || answer != ConnectionQuestion::Answer::Take) {
        connected.Close();
        if (answer == ConnectionQuestion::Answer::Refuse &&
            !m_output.Connection(ConnectionEvent::Refused, peerText))
            m_ending.OutputGone();
        return false;
    }
    // A client that ended its connection while the newcomer was asked about is not displaced:
    // it left the slot of its own accord.
    if (m_held >= 0 && HasEnded(m_held)) EndHeld(connected);
    if (m_ending.IsOver()) {
        // The held connection's reads ended the program: the newcomer is not taken.
        connected.Close();
        return false;
    }
    if (m_held >= 0) {
        m_report.Displaced(m_held);
        m_displaced.Add(m_held, m_report.Peer());
    }
    if (!m_output.Connection(ConnectionEvent::Accepted, peerText)) m_ending.OutputGone();
    m_report.Holds(peerText);
    m_taken = true;
    return true;
}

// No event runs meanwhile, so the slot can lend its place.
void ListenSocket::EndHeld(Socket& slot) {
    const int newcomer = slot.Descriptor();
    slot.Disown();
    slot.Hold(m_held);
    ReadOutQueued(slot, m_report, m_ending);
    slot.Disown();
    slot.Hold(newcomer);
    m_report.ConnectionEnded();
    m_held = -1;
}
