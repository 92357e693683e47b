#include "listen/Ending.h"

namespace {

constexpr int kStatusMet = 0;
constexpr int kStatusNotMet = 1;

}  // namespace

Ending::Ending(EventLoop& loop, const ListenOptions& options)
    : m_loop(loop), m_count(options.count), m_expect(options.expect), m_timeout(options.timeout) {}

void Ending::Start() {
    if (!m_timeout) return;
    m_deadline = std::chrono::steady_clock::now() + *m_timeout;
    m_loop.At(m_deadline, [this] { Finish(StatusUnmet()); });
}

void Ending::ReadShown(std::u16string_view text) {
    ++m_shown;
    if ((m_count && m_shown >= *m_count) || (m_expect && text == *m_expect)) Finish(kStatusMet);
}

void Ending::OutputGone() {
    Finish(StatusUnmet());
}

void Ending::Signalled(int signal) {
    if (m_over) return;
    m_signal = signal;
    Finish(128 + signal);
}

int Ending::StatusUnmet() const {
    return m_count || m_expect ? kStatusNotMet : kStatusMet;
}

void Ending::Finish(int status) {
    if (m_over) return;
    m_over = true;
    m_loop.Quit(status);
}
