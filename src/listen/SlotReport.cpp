#include "listen/SlotReport.h"

#include <sys/ioctl.h>

#include <utility>

#include "net/ReceivedRecord.h"

CSlotReport::CSlotReport(EventOutput& output, CEnding& ending)
    : m_output(output), m_ending(ending) {}

void CSlotReport::Holds(std::string peer) {
    m_strPeer = std::move(peer);
}

void CSlotReport::Displaced(SOCKET connection) {
    if (m_ending.IsOver()) return;
    int unread = 0;
    if (::ioctl(static_cast<int>(connection), FIONREAD, &unread) != 0 || unread < 0) unread = 0;
    if (!m_output.Displaced(m_strPeer, static_cast<std::uint64_t>(unread))) m_ending.OutputGone();
}

void CSlotReport::ShowReceived(const unsigned char* bytes, int count) {
    if (m_ending.IsOver()) return;
    const std::u16string text = FormatReceivedRecord(bytes, static_cast<std::size_t>(count));
    if (!m_output.Read(m_strPeer, bytes, static_cast<std::size_t>(count), text))
        m_ending.OutputGone();
    else
        m_ending.ReadShown(text);
}

void CSlotReport::ConnectionEnded() {
    if (m_ending.IsOver()) return;
    if (!m_output.Connection(ConnectionEvent::Closed, m_strPeer)) m_ending.OutputGone();
}
