#include "platform/controls/LargeTextViewReport.h"

#include <QAccessible>
#include <QMetaObject>
#include <algorithm>

#include "platform/controls/LargeTextView.h"

LargeTextViewReport::LargeTextViewReport(LargeTextView* view)
    : QObject(view), m_view(view), m_textReports([this] { ReportText(); }) {}

void LargeTextViewReport::TextReplaced() {
    m_reportedAnchor = 0;
    m_reportedCaret = 0;
    if (!QAccessible::isActive()) {
        // Whatever assistive technology comes later reads the text afresh.
        m_reported.clear();
        return;
    }
    m_textReports.Request();
}

void LargeTextViewReport::SelectionChanged() {
    if (!QAccessible::isActive() || m_selectionQueued) return;
    // Reported from the event loop: a selection made on taking the focus (Tab selects the whole
    // text) must reach a screen reader after the focus does, or Orca takes the caret's move for
    // the focus arriving and never names the box.
    m_selectionQueued = true;
    QMetaObject::invokeMethod(
        this, [this] { ReportSelection(); }, Qt::QueuedConnection);
}

void LargeTextViewReport::ReportSelection() {
    m_selectionQueued = false;
    const std::size_t anchor = m_view->Anchor();
    const std::size_t caret = m_view->Caret();
    if (anchor == m_reportedAnchor && caret == m_reportedCaret) return;
    const bool selectionChanged =
        m_view->SelectionStart() != std::min(m_reportedAnchor, m_reportedCaret) ||
        m_view->SelectionEnd() != std::max(m_reportedAnchor, m_reportedCaret);
    m_reportedAnchor = anchor;
    m_reportedCaret = caret;
    if (selectionChanged) {
        QAccessibleTextSelectionEvent event(m_view, static_cast<int>(m_view->SelectionStart()),
                                            static_cast<int>(m_view->SelectionEnd()));
        event.setCursorPosition(static_cast<int>(caret));
        QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent event(m_view, static_cast<int>(caret));
    QAccessible::updateAccessibility(&event);
}

void LargeTextViewReport::ReportText() {
    const std::u16string& text = m_view->Text();
    // A copy: the view overwrites its text in place, and the next report needs this one as the
    // text removed.
    QString current(reinterpret_cast<const QChar*>(text.data()),
                    static_cast<qsizetype>(text.size()));
    if (current != m_reported) {
        QAccessibleTextUpdateEvent event(m_view, 0, m_reported, current);
        event.setCursorPosition(0);
        QAccessible::updateAccessibility(&event);
        m_reported = std::move(current);
    }
    // Two texts whole at most four times a second: at most 1.6 MB a second through the bus
    // and into every listener for the longest texts.
    m_textReports.Pause(kTextReportPauseMs);
}
