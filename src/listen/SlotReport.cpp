#include "listen/SlotReport.h"

#include <utility>

#include "net/ReceivedRecord.h"

CSlotReport::CSlotReport(CEventLoop& loop, CEventOutput& output, CEnding& ending)
    : m_output(output), m_ending(ending), m_endWatch(loop, [this] { Ended(); }) {}

void CSlotReport::Holds(SOCKET connection, std::string peer) {
    m_strPeer = std::move(peer);
    m_endWatch.Watch(connection);
}

void CSlotReport::ShowReceived(const unsigned char* bytes, int count) {
    if (m_ending.IsOver()) return;
    const std::u16string text = FormatReceivedRecord(bytes, static_cast<std::size_t>(count));
    if (!m_output.Read(m_strPeer, bytes, static_cast<std::size_t>(count), text)) {
        m_ending.OutputGone();
        return;
    }
    m_ending.ReadShown(text);
    m_endWatch.AfterRead();
}

void CSlotReport::Ended() {
    if (m_ending.IsOver()) return;
    if (!m_output.Connection(ConnectionEvent::Closed, m_strPeer)) m_ending.OutputGone();
}
