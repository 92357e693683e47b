#pragma once
// Tells assistive technology what changes in a LargeTextView, at a pace it can follow:
// - a new text as a text change (the text before removed, the new one inserted), at most once a
//   frame (for long texts less often, see kReportBytesPerSecond): the first change at once, later
//   ones held back and reported, the newest text only, when the frame ends, so the last text
//   always arrives;
// - the caret and the selection as they move.
// Nothing is copied or sent while no assistive technology is active.

#include <QObject>
#include <QString>
#include <cstddef>

#include "platform/controls/PacedAction.h"

class LargeTextView;

class LargeTextViewReport final : public QObject {
public:
    // Owned by `view` as a child object.
    explicit LargeTextViewReport(LargeTextView* view);

    // The view's text has been replaced, with the caret and selection back at the start.
    void TextReplaced();
    // The caret or the selection may have moved; reported from the event loop, once for any
    // number of moves before it.
    void SelectionChanged();

    // What the text changes may carry at most, removed and inserted text together: the longest
    // texts (200 KB each) are reported five times a second instead of sixty.
    static constexpr qsizetype kReportBytesPerSecond = 2'000'000;

private:
    void ReportText();
    void ReportSelection();

    LargeTextView* m_view;
    // The text as assistive technology last learnt it.
    QString m_reported;
    PacedAction m_textReports;
    std::size_t m_reportedAnchor = 0;
    std::size_t m_reportedCaret = 0;
    bool m_selectionQueued = false;
};
