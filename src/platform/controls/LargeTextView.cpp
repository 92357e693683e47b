/*
 * Shows a read-only text line by line with a caret, a selection and two scroll bars. SetText
 * indexes the lines, resets what belonged to the old text and requests a repaint; painting then
 * shapes only lines in view, and lines laid out whole may widen the horizontal range. The vertical
 * bar counts lines, while the value of the horizontal bar is handed to the long-line layout, which
 * places a run for it. Positions are offsets in UTF-16 units into m_text, so m_lines must be
 * rebuilt whenever m_text changes. The report object is told of new texts and selections.
 */
#include "platform/controls/LargeTextView.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>

#include "platform/base/PlatformText.h"
#include "platform/controls/LargeTextViewAccessible.h"
#include "platform/controls/LargeTextViewReport.h"
#include "platform/windows/QtText.h"

namespace {

constexpr int kTopMargin = 1;
constexpr int kCaretWidth = LongLineLayout::kCaretWidth;
// The widest line QTextLayout is asked to hold; nothing wraps, this only keeps it in range.
constexpr qreal kLayoutLineWidth = 1.0e6;

// The string uses the caller's characters without copying them, so they must outlive it and any
// layout made from it. A run shaped from m_text must be gone before SetText replaces that text.
QString RawView(std::u16string_view units) {
    return QString::fromRawData(reinterpret_cast<const QChar*>(units.data()),
                                static_cast<qsizetype>(units.size()));
}

// A run laid out by QTextLayout, which also draws it.
class LaidOutRun final : public ShapedRun {
public:
    LaidOutRun(std::u16string_view units, const QFont& font, QPaintDevice* device)
        : m_layout(RawView(units), font, device) {
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        m_line = m_layout.createLine();
        m_line.setLineWidth(kLayoutLineWidth);
        m_layout.endLayout();
    }

    double Width() const override { return m_line.naturalTextWidth(); }
    double CursorX(std::size_t position) const override {
        return m_line.cursorToX(static_cast<int>(position));
    }
    std::size_t CursorAt(double x) const override {
        // The clamp comes before the conversion to an unsigned type, where a negative position
        // would become a huge one.
        return static_cast<std::size_t>(std::max(0, m_line.xToCursor(x)));
    }
    // CursorAt picks the nearest gap between characters, this the character under x: three
    // quarters into the first character, CursorAt gives 1 and this gives 0.
    std::size_t CharacterAt(double x) const override {
        return static_cast<std::size_t>(
            std::max(0, m_line.xToCursor(x, QTextLine::CursorOnCharacter)));
    }
    void Draw(QPainter* painter, QPointF position,
              const QList<QTextLayout::FormatRange>& ranges) const {
        m_layout.draw(painter, position, ranges);
    }

private:
    QTextLayout m_layout;
    QTextLine m_line;
};

// Every run of the view's lines comes from its own Shape.
const LaidOutRun& Laid(const PlacedLine& placed) {
    return static_cast<const LaidOutRun&>(*placed.run);
}

// A scroll bar repaints itself whenever a step is set, changed or not, and whenever its updates
// are switched back on: a new text of the same shape must not repaint either bar. A bar whose
// shape does change while `hold` is set waits for the text's next repaint (see
// ReleaseScrollBarRepaints) instead of repainting ahead of the text.
void HoldRepaints(QScrollBar* bar, bool hold) {
    if (hold && bar->updatesEnabled()) bar->setUpdatesEnabled(false);
}

void Reshape(QScrollBar* bar, int maximum, int single, int page, bool hold) {
    if (bar->maximum() == maximum && bar->singleStep() == single && bar->pageStep() == page) return;
    HoldRepaints(bar, hold);
    bar->setRange(0, maximum);
    if (bar->singleStep() != single) bar->setSingleStep(single);
    if (bar->pageStep() != page) bar->setPageStep(page);
}

void MoveToStart(QScrollBar* bar, bool hold) {
    if (bar->value() == 0) return;
    HoldRepaints(bar, hold);
    bar->setValue(0);
}

}  // namespace

LargeTextView::LargeTextView(QWidget* parent)
    : QAbstractScrollArea(parent),
      m_repaint([this] {
          // The bars are released before the text is updated, so both repaint together. The pause
          // that follows is what SetText asks about through Pausing, to decide whether changed
          // bars have to wait.
          ReleaseScrollBarRepaints();
          viewport()->update();
          m_repaint.Pause(kFrameMs);
      }),
      m_report(new LargeTextViewReport(this)) {
    InstallLargeTextViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A read-only edit box is drawn on the dialog's colour, not the colour of editable fields.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    // Metrics come first, since the scroll bars are computed from the line height and the average
    // character width.
    UpdateMetrics();
    UpdateScrollBars();
}

LargeTextView::~LargeTextView() = default;

void LargeTextView::SetText(std::u16string_view text) {
    // Within a frame that has been drawn already, scroll bars that change wait with the text for
    // the next one rather than repainting at once.
    const bool hold = m_repaint.Pausing();
    // The order matters: the lines are built from the new m_text, and the seen width and the
    // remembered lines still describe the old one, so they are dropped before UpdateScrollBars
    // computes the ranges.
    m_text.assign(text);
    m_lines.Build(m_text);
    m_anchor = 0;
    m_caret = 0;
    m_desiredX = -1;
    m_seenWidth = 0;
    m_layout.ForgetLines();
    UpdateScrollBars(hold);
    MoveToStart(verticalScrollBar(), hold);
    MoveToStart(horizontalScrollBar(), hold);
    m_repaint.Request();
    // Reported last, when the text, lines, caret and scroll bars agree with each other.
    m_report->TextReplaced();
}

void LargeTextView::SetText(const QString& text) {
    SetText(ToU16View(text));
}

void LargeTextView::ReleaseScrollBarRepaints() {
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        if (!bar->updatesEnabled()) bar->setUpdatesEnabled(true);
}

// The result points into m_text and holds only until the next SetText; an index past the last line
// gives an empty view.
std::u16string_view LargeTextView::Line(std::size_t index) const {
    if (index >= m_lines.Count()) return {};
    return std::u16string_view(m_text).substr(m_lines[index].start, m_lines[index].length);
}

void LargeTextView::SetSelection(std::size_t anchor, std::size_t caret) {
    m_anchor = std::min(anchor, m_text.size());
    m_caret = std::min(caret, m_text.size());
    m_desiredX = -1;
    viewport()->update();
    SelectionChanged();
}

void LargeTextView::SelectAll() {
    SetSelection(0, m_text.size());
}

std::u16string LargeTextView::SelectedText() const {
    return m_text.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void LargeTextView::Copy() const {
    // With nothing selected the clipboard keeps what it had.
    if (m_anchor == m_caret) return;
    // This QString copies the characters, unlike RawView, because the clipboard can outlive the
    // current text.
    QGuiApplication::clipboard()->setText(
        QString(reinterpret_cast<const QChar*>(m_text.data() + SelectionStart()),
                static_cast<qsizetype>(SelectionEnd() - SelectionStart())));
}

std::size_t LargeTextView::OffsetAt(QPoint point) const {
    const int y = point.y() - kTopMargin;
    // Rounds down for points above the text too, as plain division would give row 0 there. With a
    // line height of 20, y = -1 and y = -20 give row -1, and y = -21 gives -2.
    const long long row = y >= 0 ? y / m_lineHeight : -1 - (-y - 1) / m_lineHeight;
    const long long line = std::clamp<long long>(verticalScrollBar()->value() + row, 0,
                                                 static_cast<long long>(m_lines.Count()) - 1);
    return OffsetInLine(static_cast<std::size_t>(line), point.x());
}

// Gives an empty rectangle when the line is above or below the viewport, or when the column is
// outside the part of a long line that was laid out.
QRect LargeTextView::CharacterRect(std::size_t offset) const {
    offset = std::min(offset, m_text.size());
    const std::size_t index = LineOf(offset);
    const long long row = static_cast<long long>(index) - verticalScrollBar()->value();
    if (row < 0 || row * m_lineHeight > viewport()->height()) return {};
    const LineIndex::Line& line = m_lines[index];
    // An offset inside the line break counts as the end of the line.
    const std::size_t column = std::min(offset - line.start, line.length);
    const PlacedLine placed = ShapeLine(index);
    if (column < placed.first || column > placed.first + placed.count) return {};
    const std::size_t local = column - placed.first;
    const qreal left = placed.x + placed.run->CursorX(local);
    // At the end of the laid-out part there is no next character to measure, so the average width
    // stands in.
    const qreal right = column < placed.first + placed.count
                            ? placed.x + placed.run->CursorX(local + 1)
                            : left + m_layout.AverageCharWidth();
    const qreal top = kTopMargin + static_cast<qreal>(row * m_lineHeight);
    // In right-to-left text the next cursor position lies further left, so the two edges are put
    // in order first.
    return QRectF(QPointF(std::min(left, right), top),
                  QPointF(std::max(left, right), top + m_lineHeight))
        .toAlignedRect();
}

void LargeTextView::ScrollToOffset(std::size_t offset) {
    offset = std::min(offset, m_text.size());
    const std::size_t index = LineOf(offset);
    QScrollBar* vertical = verticalScrollBar();
    const auto line = static_cast<long long>(index);
    const int visible = FullyVisibleLines();
    if (line < vertical->value()) {
        vertical->setValue(static_cast<int>(line));
    } else if (line >= vertical->value() + visible) {
        vertical->setValue(static_cast<int>(line - visible + 1));
    }
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setValue(m_layout.ScrollToShow(index, Line(index), offset - m_lines[index].start,
                                               horizontal->value(), horizontal->maximum()));
}

void LargeTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRect exposed = event->rect();
    const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
    // The extra row covers a line cut off at the bottom: a height of 101 with a margin of 1 and
    // lines of 20 gives 5 + 1 = 6.
    const std::size_t rows =
        static_cast<std::size_t>(std::max(0, viewport()->height() - kTopMargin) / m_lineHeight) + 1;
    const std::size_t end = std::min(m_lines.Count(), first + rows);
    const std::size_t selectionStart = SelectionStart();
    const std::size_t selectionEnd = SelectionEnd();
    const std::size_t caretLine = LineOf(m_caret);
    const bool focused = hasFocus();

    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    for (std::size_t index = first; index < end; ++index) {
        const int top = kTopMargin + static_cast<int>(index - first) * m_lineHeight;
        // Lines outside the exposed area are skipped before they are shaped, which is the costly
        // step.
        if (top > exposed.bottom() || top + m_lineHeight <= exposed.top()) continue;
        const PlacedLine placed = ShapeLine(index);
        // A line's true width is known only once it is laid out, so the horizontal range grows as
        // wider lines are painted. A run that covers just a part of its line says nothing about
        // the whole width.
        if (m_layout.IsLaidOutWhole(m_lines[index].length)) WidenTo(placed.run->Width());

        QList<QTextLayout::FormatRange> ranges;
        const std::size_t windowStart = m_lines[index].start + placed.first;
        const std::size_t windowEnd = windowStart + placed.count;
        if (selectionStart < selectionEnd && selectionStart < windowEnd &&
            selectionEnd > windowStart) {
            // The selection is cut to the laid-out part and counted from its start: for a run over
            // offsets 100 to 150 and a selection from 120 to 200, the range starts at 20 and is 30
            // long.
            const std::size_t from = std::max(selectionStart, windowStart);
            selected.start = static_cast<int>(from - windowStart);
            selected.length = static_cast<int>(std::min(selectionEnd, windowEnd) - from);
            ranges.append(selected);
        }
        Laid(placed).Draw(&painter, QPointF(placed.x, top), ranges);
        if (focused && index == caretLine) {
            painter.fillRect(QRectF(CaretX(placed, index), top, kCaretWidth, m_lineHeight),
                             palette().brush(QPalette::Text));
        }
    }
    if (focused) {
        painter.setPen(palette().color(QPalette::Highlight));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(viewport()->rect().adjusted(0, 0, -1, -1));
    }
}

void LargeTextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The layout depends on the width of the viewport and the page steps on its size, so both are
    // renewed, metrics first.
    UpdateMetrics();
    UpdateScrollBars();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateMetrics();
        // Widths seen in the old font no longer hold, and WidenTo only ever raises the value, so
        // it starts again from 0.
        m_seenWidth = 0;
        UpdateScrollBars();
        viewport()->update();
    }
}

void LargeTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (m_dragging) {
        // Each tick repeats the drag to the last point, so the drag goes on while the mouse is
        // held still. The first tick after the drag has ended stops the timer.
        DragTo(m_dragPoint);
    } else {
        m_autoScroll.stop();
    }
}

void LargeTextView::scrollContentsBy(int, int) {
    // Qt calls this when either bar moves, so code that sets a bar's value needs no update of its
    // own.
    viewport()->update();
}

void LargeTextView::UpdateMetrics() {
    // What was measured of long lines holds for one font and one width of the view.
    m_layout.SetMetrics(QFontMetricsF(font()).averageCharWidth(), viewport()->width());
    // At least 1, because the height is used as a divisor.
    m_lineHeight = std::max(1, QFontMetrics(font()).lineSpacing());
}

void LargeTextView::UpdateScrollBars(bool hold) {
    const int visible = FullyVisibleLines();
    // The maximum is the first line of the last full page: 100 lines with 10 visible give 90. A
    // text that fits gives 0.
    Reshape(
        verticalScrollBar(),
        static_cast<int>(std::max<long long>(0, static_cast<long long>(m_lines.Count()) - visible)),
        1, visible, hold);
    Reshape(horizontalScrollBar(), m_layout.ScrollRange(m_lines.Longest(), m_seenWidth),
            std::max(1, static_cast<int>(std::lround(m_layout.AverageCharWidth()))),
            std::max(1, viewport()->width()), hold);
}

void LargeTextView::WidenTo(qreal lineWidth) {
    // Leaves early for lines no wider than the widest seen, so painting the same text again does
    // not touch the bars.
    if (lineWidth <= m_seenWidth) return;
    m_seenWidth = lineWidth;
    UpdateScrollBars();
}

std::unique_ptr<ShapedRun> LargeTextView::Shape(std::u16string_view units) const {
    return std::make_unique<LaidOutRun>(units, font(), viewport());
}

// The run is placed for the current value of the horizontal bar, so the result is out of date once
// that bar moves.
PlacedLine LargeTextView::ShapeLine(std::size_t index) const {
    return m_layout.Place(index, Line(index), horizontalScrollBar()->value());
}

qreal LargeTextView::CaretX(const PlacedLine& placed, std::size_t line) const {
    // `line` must be the line that holds the caret: for a later line the unsigned subtraction
    // would wrap around.
    const std::size_t column = std::min(m_caret - m_lines[line].start, m_lines[line].length);
    return m_layout.ColumnX(placed, column, horizontalScrollBar()->value());
}

std::size_t LargeTextView::OffsetInLine(std::size_t index, qreal x) const {
    // x is in viewport coordinates and is made relative to the run. In a line that starts at 200,
    // with a run that begins at column 50, a cursor position of 7 gives offset 257.
    const PlacedLine placed = ShapeLine(index);
    return m_lines[index].start + placed.first +
           std::min(placed.count, placed.run->CursorAt(x - placed.x));
}

void LargeTextView::SelectionChanged() {
    m_report->SelectionChanged();
}

int LargeTextView::FullyVisibleLines() const {
    // A line cut off at the bottom is not counted, unlike in paintEvent. At least 1, so that a
    // very low view still has a page to scroll by.
    return std::max(1, (viewport()->height() - kTopMargin) / m_lineHeight);
}
