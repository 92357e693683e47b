#include "listen/Ending.h"

namespace {

constexpr int kStatusMet = 0;
constexpr int kStatusNotMet = 1;

}  // namespace

CEnding::CEnding(CEventLoop& loop, const ListenOptions& options)
    : m_loop(loop),
      m_nCount(options.count),
      m_strExpect(options.expect),
      m_timeout(options.timeout) {}

void CEnding::Start() {
    if (!m_timeout) return;
    m_deadline = std::chrono::steady_clock::now() + *m_timeout;
    m_loop.At(m_deadline, [this] { Finish(StatusUnmet()); });
}

void CEnding::ReadShown(std::u16string_view text) {
    ++m_nShown;
    if ((m_nCount && m_nShown >= *m_nCount) || (m_strExpect && text == *m_strExpect))
        Finish(kStatusMet);
}

void CEnding::OutputGone() {
    Finish(StatusUnmet());
}

void CEnding::Signalled(int signal) {
    if (m_bOver) return;
    m_nSignal = signal;
    Finish(128 + signal);
}

int CEnding::StatusUnmet() const {
    return m_nCount || m_strExpect ? kStatusNotMet : kStatusMet;
}

void CEnding::Finish(int status) {
    if (m_bOver) return;
    m_bOver = true;
    m_loop.Quit(status);
}
