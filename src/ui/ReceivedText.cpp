/*
 * Keep stores the raw bytes and marks the text stale; the next Value call converts them once and
 * caches the result.
 */
#include "ui/ReceivedText.h"

#include <string_view>
#include <utility>

#include "net/ClientSocket.h"
#include "net/ReceivedRecord.h"
#include "platform/windows/QtText.h"

ReceivedText::ReceivedText() {
    // Reserved once, so that keeping a read never allocates.
    m_bytes.reserve(CClientSocket::kReadSize);
}

void ReceivedText::Keep(const unsigned char* bytes, std::size_t count) {
    m_bytes.assign(bytes, bytes + count);
    m_converted = false;
}

const QString& ReceivedText::Value() const {
    if (!m_converted) {
        m_text =
            ToQString(std::u16string_view(FormatReceivedRecord(m_bytes.data(), m_bytes.size())));
        m_converted = true;
    }
    return m_text;
}

QString& ReceivedText::Value() {
    // Any pending conversion runs first; otherwise a later const Value() would overwrite what the
    // caller sets here.
    std::as_const(*this).Value();
    return m_text;
}

RecordLook ReceivedText::Look() const {
    return LookOfRecord(m_bytes.data(), m_bytes.size());
}
