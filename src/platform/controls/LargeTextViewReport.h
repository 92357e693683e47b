#pragma once
// Tells assistive technology what changes in a LargeTextView, at a pace it can follow:
// - a new text as a text change (the text before removed, the new one inserted), at most once
//   every kTextReportPauseMs: the first change at once, later ones held back and reported, the
//   newest text only, when the pause ends, so the last text always arrives;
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

    // A screen reader queues every text change it is told of and works through them one by one,
    // asking the program about each: told once a frame during a flood, Orca falls seconds behind,
    // drops what comes next as a deluge (the window's announcements among it) and echoes keys
    // late. Nobody follows a text that changes faster than this anyway; what is read from the
    // box at any moment is its current text.
    static constexpr int kTextReportPauseMs = 250;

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
