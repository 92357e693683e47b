#include "platform/controls/LargeTextView.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/base/PlatformText.h"
#include "platform/controls/LargeTextViewAccessible.h"
#include "platform/windows/QtText.h"

namespace {

// Space between the frame and the text, as an edit box leaves it.
constexpr int kMargin = 2;
constexpr int kTopMargin = 1;
constexpr int kCaretWidth = 1;
// Lines up to this many code units (or up to a shaping window) are laid out whole and drawn at
// their real advances; longer ones are drawn through a window around the scroll position.
constexpr std::size_t kWholeLineUnits = 512;
// Characters shaped before the first visible one, so that joining and kerning see context.
constexpr std::size_t kWindowBefore = 8;
// A window starts on a multiple of this many code units, so that it stays put while the view
// scrolls through the block, and tab stops and shaping with it.
constexpr std::size_t kWindowAlign = 64;
// The most code units one line's window may hold however wide the view is.
constexpr std::size_t kMaxWindowUnits = 16384;
// The widest line QTextLayout is asked to hold; nothing wraps, this only keeps it in range.
constexpr qreal kLayoutLineWidth = 1.0e6;
constexpr int kAutoScrollMs = 50;
// One frame of a 60 Hz display.
constexpr int kFrameMs = 16;
constexpr int kWindowAttempts = 4;

bool IsHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool IsSpace(char16_t unit) {
    return QChar(unit).isSpace();
}

bool IsLineBreak(char16_t unit) {
    return unit == u'\n' || unit == u'\r';
}

// The offset of the first CR or LF at or after `from`, or `size` when there is none.
std::size_t FindLineBreak(const char16_t* units, std::size_t size, std::size_t from) {
    std::size_t i = from;
#if defined(__SSE2__)
    // 32 units at a time: a unit of at most 13 (CR) becomes zero when 13 is taken from it with
    // unsigned saturation, so only blocks that hold such a unit are looked at unit by unit.
    const __m128i thirteen = _mm_set1_epi16(13);
    const __m128i zero = _mm_setzero_si128();
    const auto small = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + at));
        return _mm_cmpeq_epi16(_mm_subs_epu16(block, thirteen), zero);
    };
    for (; i + 32 <= size; i += 32) {
        const __m128i any = _mm_or_si128(_mm_or_si128(small(i), small(i + 8)),
                                         _mm_or_si128(small(i + 16), small(i + 24)));
        if (_mm_movemask_epi8(any) == 0) continue;
        for (std::size_t k = i; k < i + 32; ++k)
            if (IsLineBreak(units[k])) return k;
    }
#endif
    for (; i < size; ++i)
        if (IsLineBreak(units[i])) return i;
    return size;
}

// A scroll bar repaints itself whenever a step is set, changed or not; a new text of the same
// shape must not repaint both bars for every record.
void SetSteps(QScrollBar* bar, int single, int page) {
    if (bar->singleStep() != single) bar->setSingleStep(single);
    if (bar->pageStep() != page) bar->setPageStep(page);
}

QString RawView(const std::u16string& text, std::size_t start, std::size_t length) {
    return QString::fromRawData(reinterpret_cast<const QChar*>(text.data() + start),
                                static_cast<qsizetype>(length));
}

}  // namespace

LargeTextView::LargeTextView(QWidget* parent) : QAbstractScrollArea(parent) {
    InstallLargeTextViewAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A read-only edit box is drawn on the dialog's colour, not the colour of editable fields.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    UpdateFontMetrics();
    BreakLines();
    UpdateScrollBars();
}

LargeTextView::~LargeTextView() = default;

void LargeTextView::SetText(std::u16string_view text) {
    const bool accessible = QAccessible::isActive();
    const QString oldText = accessible ? QString(reinterpret_cast<const QChar*>(m_text.data()),
                                                 static_cast<qsizetype>(m_text.size()))
                                       : QString();
    // Within a frame that has been drawn already, the scroll bars wait with the text for the
    // next one rather than repainting at once.
    if (m_frame.isActive()) HoldScrollBarRepaints(true);
    m_text.assign(text);
    BreakLines();
    m_anchor = 0;
    m_caret = 0;
    m_desiredX = -1;
    m_seenWidth = 0;
    m_endColumns.clear();
    UpdateScrollBars();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    RepaintWithNextFrame();
    if (accessible) {
        QAccessibleTextUpdateEvent event(this, 0, oldText, RawView(m_text, 0, m_text.size()));
        QAccessible::updateAccessibility(&event);
    }
}

void LargeTextView::SetText(const QString& text) {
    SetText(std::u16string_view(reinterpret_cast<const char16_t*>(text.constData()),
                                static_cast<std::size_t>(text.size())));
}

void LargeTextView::HoldScrollBarRepaints(bool hold) {
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        if (bar->updatesEnabled() == hold) bar->setUpdatesEnabled(!hold);
}

void LargeTextView::RepaintWithNextFrame() {
    if (m_frame.isActive()) {
        m_repaintAfterFrame = true;
        return;
    }
    viewport()->update();
    m_frame.start(kFrameMs, Qt::PreciseTimer, this);
}

std::u16string_view LargeTextView::Line(std::size_t index) const {
    if (index >= m_lines.size()) return {};
    return std::u16string_view(m_text).substr(m_lines[index].start, m_lines[index].length);
}

std::size_t LargeTextView::LineOf(std::size_t offset) const {
    const auto after = std::upper_bound(
        m_lines.begin(), m_lines.end(), offset,
        [](std::size_t value, const LineSpan& line) { return value < line.start; });
    return static_cast<std::size_t>(after - m_lines.begin()) - 1;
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
    if (m_anchor == m_caret) return;
    QGuiApplication::clipboard()->setText(
        QString(reinterpret_cast<const QChar*>(m_text.data() + SelectionStart()),
                static_cast<qsizetype>(SelectionEnd() - SelectionStart())));
}

std::size_t LargeTextView::OffsetAt(QPoint point) const {
    const int y = point.y() - kTopMargin;
    const long long row = y >= 0 ? y / m_lineHeight : -1 - (-y - 1) / m_lineHeight;
    const long long line = std::clamp<long long>(verticalScrollBar()->value() + row, 0,
                                                 static_cast<long long>(m_lines.size()) - 1);
    return OffsetInLine(static_cast<std::size_t>(line), point.x());
}

QRect LargeTextView::CharacterRect(std::size_t offset) const {
    offset = std::min(offset, m_text.size());
    const std::size_t index = LineOf(offset);
    const long long row = static_cast<long long>(index) - verticalScrollBar()->value();
    if (row < 0 || row * m_lineHeight > viewport()->height()) return {};
    const LineSpan& line = m_lines[index];
    const std::size_t column = std::min(offset - line.start, line.length);
    const ShapedLine shaped = ShapeLine(index);
    if (column < shaped.first || column > shaped.first + shaped.count) return {};
    const QTextLine textLine = shaped.layout->lineAt(0);
    const auto local = static_cast<int>(column - shaped.first);
    const qreal left = shaped.x + textLine.cursorToX(local);
    const qreal right = column < shaped.first + shaped.count
                            ? shaped.x + textLine.cursorToX(local + 1)
                            : left + m_averageCharWidth;
    const qreal top = kTopMargin + static_cast<qreal>(row * m_lineHeight);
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
    // A long line's positions follow the scroll position only approximately, so a few rounds
    // may be needed before the offset settles inside the view.
    QScrollBar* horizontal = horizontalScrollBar();
    const qreal width = viewport()->width();
    const std::size_t column = offset - m_lines[index].start;
    for (int round = 0; round < kWindowAttempts; ++round) {
        const ShapedLine shaped = ShapeLine(index);
        qreal x = kMargin + static_cast<qreal>(column) * m_averageCharWidth - horizontal->value();
        if (column >= shaped.first && column <= shaped.first + shaped.count)
            x = shaped.x +
                shaped.layout->lineAt(0).cursorToX(static_cast<int>(column - shaped.first));
        qreal shift = 0;
        if (x < 0) {
            shift = x - width / 4;
        } else if (x > width - kCaretWidth) {
            shift = x - width * 3 / 4;
        } else {
            break;
        }
        const int before = horizontal->value();
        horizontal->setValue(before + static_cast<int>(std::lround(shift)));
        if (horizontal->value() == before) break;
    }
}

bool LargeTextView::event(QEvent* event) {
    // Keys the box acts on stay with it rather than triggering the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        for (QKeySequence::StandardKey standard :
             {QKeySequence::Copy, QKeySequence::SelectAll, QKeySequence::MoveToStartOfLine,
              QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument,
              QKeySequence::MoveToEndOfDocument, QKeySequence::SelectStartOfLine,
              QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument,
              QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord,
              QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord,
              QKeySequence::SelectPreviousWord}) {
            if (key->matches(standard)) {
                key->accept();
                return true;
            }
        }
    }
    return QAbstractScrollArea::event(event);
}

void LargeTextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRect exposed = event->rect();
    const std::size_t first = static_cast<std::size_t>(verticalScrollBar()->value());
    const std::size_t rows =
        static_cast<std::size_t>(std::max(0, viewport()->height() - kTopMargin) / m_lineHeight) + 1;
    const std::size_t end = std::min(m_lines.size(), first + rows);
    const std::size_t selectionStart = SelectionStart();
    const std::size_t selectionEnd = SelectionEnd();
    const std::size_t caretLine = LineOf(m_caret);
    const bool focused = hasFocus();

    QTextLayout::FormatRange selected;
    selected.format.setBackground(palette().brush(QPalette::Highlight));
    selected.format.setForeground(palette().brush(QPalette::HighlightedText));
    for (std::size_t index = first; index < end; ++index) {
        const int top = kTopMargin + static_cast<int>(index - first) * m_lineHeight;
        if (top > exposed.bottom() || top + m_lineHeight <= exposed.top()) continue;
        const ShapedLine shaped = ShapeLine(index);
        const QTextLine textLine = shaped.layout->lineAt(0);
        if (IsLaidOutWhole(m_lines[index].length)) WidenTo(textLine.naturalTextWidth());

        QList<QTextLayout::FormatRange> ranges;
        const std::size_t windowStart = m_lines[index].start + shaped.first;
        const std::size_t windowEnd = windowStart + shaped.count;
        if (selectionStart < selectionEnd && selectionStart < windowEnd &&
            selectionEnd > windowStart) {
            const std::size_t from = std::max(selectionStart, windowStart);
            selected.start = static_cast<int>(from - windowStart);
            selected.length = static_cast<int>(std::min(selectionEnd, windowEnd) - from);
            ranges.append(selected);
        }
        shaped.layout->draw(&painter, QPointF(shaped.x, top), ranges);
        if (focused && index == caretLine) {
            painter.fillRect(QRectF(CaretX(shaped, index), top, kCaretWidth, m_lineHeight),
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
    m_endColumns.clear();
    UpdateScrollBars();
}

void LargeTextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateFontMetrics();
        m_seenWidth = 0;
        m_endColumns.clear();
        UpdateScrollBars();
        viewport()->update();
    }
}

void LargeTextView::keyPressEvent(QKeyEvent* event) {
    struct KeyBinding {
        QKeySequence::StandardKey key;
        Move move;
        bool extend;
    };
    static constexpr KeyBinding kBindings[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::MoveToNextWord, Move::NextWord, false},
        {QKeySequence::SelectNextWord, Move::NextWord, true},
        {QKeySequence::MoveToPreviousWord, Move::PreviousWord, false},
        {QKeySequence::SelectPreviousWord, Move::PreviousWord, true},
        {QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
        {QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
        {QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
        {QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
        {QKeySequence::MoveToStartOfDocument, Move::StartOfText, false},
        {QKeySequence::SelectStartOfDocument, Move::StartOfText, true},
        {QKeySequence::MoveToEndOfDocument, Move::EndOfText, false},
        {QKeySequence::SelectEndOfDocument, Move::EndOfText, true},
        {QKeySequence::MoveToNextLine, Move::NextLine, false},
        {QKeySequence::SelectNextLine, Move::NextLine, true},
        {QKeySequence::MoveToPreviousLine, Move::PreviousLine, false},
        {QKeySequence::SelectPreviousLine, Move::PreviousLine, true},
        {QKeySequence::MoveToNextPage, Move::NextPage, false},
        {QKeySequence::SelectNextPage, Move::NextPage, true},
        {QKeySequence::MoveToPreviousPage, Move::PreviousPage, false},
        {QKeySequence::SelectPreviousPage, Move::PreviousPage, true},
    };
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        Copy();
        return;
    }
    for (const KeyBinding& binding : kBindings) {
        if (event->matches(binding.key)) {
            ApplyMove(binding.move, binding.extend);
            return;
        }
    }
    // Enter, Escape, Tab and the rest belong to the dialog.
    event->ignore();
}

void LargeTextView::mousePressEvent(QMouseEvent* event) {
    // Other buttons are taken too, so that a click in the box never reaches the dialog's own
    // handling of clicks on its free area.
    if (event->button() != Qt::LeftButton) return;
    m_desiredX = -1;
    m_dragging = true;
    m_dragPoint = event->position().toPoint();
    MoveCaret(OffsetAt(m_dragPoint), event->modifiers().testFlag(Qt::ShiftModifier));
}

void LargeTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging) return;
    m_dragPoint = event->position().toPoint();
    DragTo(m_dragPoint);
    if (viewport()->rect().contains(m_dragPoint)) {
        m_autoScroll.stop();
    } else if (!m_autoScroll.isActive()) {
        m_autoScroll.start(kAutoScrollMs, this);
    }
}

void LargeTextView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = false;
    m_autoScroll.stop();
}

void LargeTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragging = false;
    SelectWordAt(OffsetAt(event->position().toPoint()));
}

void LargeTextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copy = menu.addAction(ToQString(AfxLoadString(AFX_IDS_COPY)));
    copy->setEnabled(m_anchor != m_caret);
    menu.addSeparator();
    QAction* selectAll = menu.addAction(ToQString(AfxLoadString(AFX_IDS_SELECT_ALL)));
    selectAll->setEnabled(!m_text.empty());
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == copy) {
        Copy();
    } else if (chosen == selectAll) {
        SelectAll();
    }
}

void LargeTextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // Tabbing into an edit box of a dialog selects its whole text.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason)
        SelectAll();
    viewport()->update();
}

void LargeTextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_dragging = false;
    m_autoScroll.stop();
    viewport()->update();
}

void LargeTextView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_frame.timerId()) {
        m_frame.stop();
        if (m_repaintAfterFrame) {
            m_repaintAfterFrame = false;
            HoldScrollBarRepaints(false);
            RepaintWithNextFrame();
        }
        return;
    }
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (m_dragging) {
        DragTo(m_dragPoint);
    } else {
        m_autoScroll.stop();
    }
}

void LargeTextView::scrollContentsBy(int, int) {
    viewport()->update();
}

void LargeTextView::BreakLines() {
    m_lines.clear();
    m_longestLine = 0;
    const char16_t* units = m_text.data();
    const std::size_t size = m_text.size();
    std::size_t start = 0;
    for (std::size_t i = FindLineBreak(units, size, 0); i < size;
         i = FindLineBreak(units, size, start)) {
        m_lines.push_back({start, i - start});
        m_longestLine = std::max(m_longestLine, i - start);
        if (units[i] == u'\r' && i + 1 < size && units[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    m_lines.push_back({start, size - start});
    m_longestLine = std::max(m_longestLine, size - start);
}

void LargeTextView::UpdateFontMetrics() {
    m_averageCharWidth = std::max<qreal>(1, QFontMetricsF(font()).averageCharWidth());
    m_lineHeight = std::max(1, QFontMetrics(font()).lineSpacing());
}

void LargeTextView::UpdateScrollBars() {
    const int visible = FullyVisibleLines();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, static_cast<int>(std::max<long long>(
                              0, static_cast<long long>(m_lines.size()) - visible)));
    SetSteps(vertical, 1, visible);

    const int width = viewport()->width();
    const qreal textWidth =
        std::max(static_cast<qreal>(m_longestLine) * m_averageCharWidth, m_seenWidth);
    const qreal contentWidth = std::min<qreal>(2 * kMargin + kCaretWidth + std::ceil(textWidth),
                                               std::numeric_limits<int>::max() / 2);
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, static_cast<int>(contentWidth) - width));
    SetSteps(horizontal, std::max(1, static_cast<int>(std::lround(m_averageCharWidth))),
             std::max(1, width));
}

void LargeTextView::WidenTo(qreal lineWidth) {
    if (lineWidth <= m_seenWidth) return;
    m_seenWidth = lineWidth;
    UpdateScrollBars();
}

bool LargeTextView::IsLaidOutWhole(std::size_t length) const {
    return length <= std::max(kWholeLineUnits, WindowUnits());
}

std::size_t LargeTextView::WindowUnits() const {
    // Four view widths of average characters: enough for narrow letters to cover the view and
    // for a line's end to be pulled in from two view widths away.
    const qreal units = 4 * viewport()->width() / m_averageCharWidth + 64;
    return std::min(kMaxWindowUnits, static_cast<std::size_t>(units));
}

LargeTextView::ShapedLine LargeTextView::ShapeWindow(std::size_t index, std::size_t first,
                                                     std::size_t count) const {
    ShapedLine shaped;
    shaped.first = first;
    shaped.count = count;
    shaped.layout = std::make_unique<QTextLayout>(
        RawView(m_text, m_lines[index].start + first, count), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    shaped.layout->setTextOption(option);
    shaped.layout->beginLayout();
    QTextLine line = shaped.layout->createLine();
    line.setLineWidth(kLayoutLineWidth);
    shaped.layout->endLayout();
    return shaped;
}

LargeTextView::ShapedLine LargeTextView::ShapeLine(std::size_t index) const {
    const std::size_t length = m_lines[index].length;
    const qreal scroll = horizontalScrollBar()->value();
    if (IsLaidOutWhole(length)) {
        ShapedLine shaped = ShapeWindow(index, 0, length);
        shaped.x = kMargin - scroll;
        return shaped;
    }
    // The view's left edge falls `fraction` of the way into character `column`; before the
    // line's start it lies -edge average characters to the left of it.
    const qreal edge = LeftEdgeColumn(index, scroll);
    const std::size_t column =
        edge <= 0 ? 0 : std::min(length, static_cast<std::size_t>(std::floor(edge)));
    const qreal fraction = edge - static_cast<qreal>(column);
    const qreal width = viewport()->width();

    std::size_t after = WindowUnits();
    for (int attempt = 1;; ++attempt) {
        const std::size_t first =
            SnapToCodePoint(index, (column > kWindowBefore ? column - kWindowBefore : 0) /
                                       kWindowAlign * kWindowAlign);
        const std::size_t last = SnapToCodePoint(index, std::min(length, column + after));
        ShapedLine shaped = ShapeWindow(index, first, last - first);
        const QTextLine line = shaped.layout->lineAt(0);
        const qreal columnX = line.cursorToX(static_cast<int>(column - first));
        qreal columnWidth = m_averageCharWidth;
        if (column < last) {
            const qreal nextX = line.cursorToX(static_cast<int>(column + 1 - first));
            if (nextX > columnX) columnWidth = nextX - columnX;
        }
        shaped.x = (edge < 0 ? -edge * m_averageCharWidth : -fraction * columnWidth) - columnX;
        const bool shortRight = last < length && shaped.x + line.naturalTextWidth() < width;
        if (!shortRight || attempt == kWindowAttempts || after >= kMaxWindowUnits) return shaped;
        after *= 4;
    }
}

qreal LargeTextView::LeftEdgeColumn(std::size_t index, qreal scroll) const {
    // By the estimate the edge is at column (scroll - margin) / average width, and the line's
    // end meets the view's right edge at scroll position `endScroll`. Over the stretch before
    // it, the edge drifts by `drift` columns onto the column from which the real rest of the
    // line just fills the view; the stretch is long enough that the edge never moves back.
    const qreal estimate = (scroll - kMargin) / m_averageCharWidth;
    // The stretch never starts before the line does, so at the start the line's end is not
    // needed; that is where every new text is first shown.
    if (scroll <= 0) return estimate;
    const qreal textWidth = TextAreaWidth();
    const qreal endScroll =
        kMargin + static_cast<qreal>(m_lines[index].length) * m_averageCharWidth - textWidth;
    const qreal drift = EndColumn(index) - (endScroll - kMargin) / m_averageCharWidth;
    const qreal stretch =
        std::max<qreal>(viewport()->width(), 2 * std::abs(drift) * m_averageCharWidth);
    const qreal start = std::max<qreal>(0, endScroll - stretch);
    if (scroll <= start) return estimate;
    return estimate + drift * std::min<qreal>(1, (scroll - start) / (endScroll - start));
}

qreal LargeTextView::EndColumn(std::size_t index) const {
    const auto known = m_endColumns.find(index);
    if (known != m_endColumns.end()) return known->second;
    const std::size_t length = m_lines[index].length;
    const qreal textWidth = TextAreaWidth();
    qreal column = 0;
    for (std::size_t units = WindowUnits();; units *= 4) {
        const std::size_t first = SnapToCodePoint(index, length > units ? length - units : 0);
        const ShapedLine tail = ShapeWindow(index, first, length - first);
        const QTextLine line = tail.layout->lineAt(0);
        const qreal target = line.naturalTextWidth() - textWidth;
        if (target < 0 && first > 0 && units < kMaxWindowUnits) continue;
        if (target > 0) {
            const int at = line.xToCursor(target, QTextLine::CursorOnCharacter);
            const qreal atX = line.cursorToX(at);
            const qreal nextX = line.cursorToX(at + 1);
            const qreal into =
                nextX > atX ? std::clamp((target - atX) / (nextX - atX), 0.0, 1.0) : 0;
            column = static_cast<qreal>(first) + at + into;
        } else {
            column = static_cast<qreal>(first);
        }
        break;
    }
    m_endColumns.emplace(index, column);
    return column;
}

std::size_t LargeTextView::SnapToCodePoint(std::size_t index, std::size_t column) const {
    const char16_t* units = m_text.data() + m_lines[index].start;
    if (column > 0 && column < m_lines[index].length && IsLowSurrogate(units[column]) &&
        IsHighSurrogate(units[column - 1]))
        return column - 1;
    return column;
}

qreal LargeTextView::TextAreaWidth() const {
    return std::max(1, viewport()->width() - 2 * kMargin - kCaretWidth);
}

qreal LargeTextView::CaretX(const ShapedLine& shaped, std::size_t line) const {
    const std::size_t column = std::min(m_caret - m_lines[line].start, m_lines[line].length);
    if (column >= shaped.first && column <= shaped.first + shaped.count)
        return shaped.x +
               shaped.layout->lineAt(0).cursorToX(static_cast<int>(column - shaped.first));
    return kMargin + static_cast<qreal>(column) * m_averageCharWidth -
           horizontalScrollBar()->value();
}

std::size_t LargeTextView::OffsetInLine(std::size_t index, qreal x) const {
    const ShapedLine shaped = ShapeLine(index);
    const int local = shaped.layout->lineAt(0).xToCursor(x - shaped.x);
    return m_lines[index].start + shaped.first +
           std::min(shaped.count, static_cast<std::size_t>(std::max(0, local)));
}

std::size_t LargeTextView::NextPosition(std::size_t offset) const {
    if (offset >= m_text.size()) return m_text.size();
    const std::size_t index = LineOf(offset);
    if (offset >= m_lines[index].start + m_lines[index].length)
        return index + 1 < m_lines.size() ? m_lines[index + 1].start : m_text.size();
    if (IsHighSurrogate(m_text[offset]) && offset + 1 < m_text.size() &&
        IsLowSurrogate(m_text[offset + 1]))
        return offset + 2;
    return offset + 1;
}

std::size_t LargeTextView::PreviousPosition(std::size_t offset) const {
    offset = std::min(offset, m_text.size());
    if (offset == 0) return 0;
    const std::size_t index = LineOf(offset);
    const LineSpan& line = m_lines[index];
    if (offset > line.start + line.length) return line.start + line.length;
    if (offset == line.start) return m_lines[index - 1].start + m_lines[index - 1].length;
    if (IsLowSurrogate(m_text[offset - 1]) && offset - 1 > line.start &&
        IsHighSurrogate(m_text[offset - 2]))
        return offset - 2;
    return offset - 1;
}

std::size_t LargeTextView::NextWord(std::size_t offset) const {
    const std::size_t size = m_text.size();
    while (offset < size && !IsSpace(m_text[offset])) ++offset;
    while (offset < size && IsSpace(m_text[offset])) ++offset;
    return offset;
}

std::size_t LargeTextView::PreviousWord(std::size_t offset) const {
    offset = std::min(offset, m_text.size());
    while (offset > 0 && IsSpace(m_text[offset - 1])) --offset;
    while (offset > 0 && !IsSpace(m_text[offset - 1])) --offset;
    return offset;
}

std::size_t LargeTextView::VerticalMove(int lines) {
    const std::size_t index = LineOf(m_caret);
    const int scroll = horizontalScrollBar()->value();
    if (m_desiredX < 0) m_desiredX = CaretX(ShapeLine(index), index) + scroll;
    const long long target = std::clamp<long long>(static_cast<long long>(index) + lines, 0,
                                                   static_cast<long long>(m_lines.size()) - 1);
    return OffsetInLine(static_cast<std::size_t>(target), m_desiredX - scroll);
}

void LargeTextView::ApplyMove(Move move, bool extend) {
    const bool collapse = !extend && m_anchor != m_caret;
    const LineSpan& line = m_lines[LineOf(m_caret)];
    const qreal desiredX = m_desiredX;
    m_desiredX = -1;
    std::size_t caret = m_caret;
    switch (move) {
        case Move::NextChar:
            caret = collapse ? SelectionEnd() : NextPosition(m_caret);
            break;
        case Move::PreviousChar:
            caret = collapse ? SelectionStart() : PreviousPosition(m_caret);
            break;
        case Move::NextWord:
            caret = NextWord(m_caret);
            break;
        case Move::PreviousWord:
            caret = PreviousWord(m_caret);
            break;
        case Move::StartOfLine:
            caret = line.start;
            break;
        case Move::EndOfLine:
            caret = line.start + line.length;
            break;
        case Move::StartOfText:
            caret = 0;
            break;
        case Move::EndOfText:
            caret = m_text.size();
            break;
        case Move::NextLine:
        case Move::PreviousLine:
        case Move::NextPage:
        case Move::PreviousPage: {
            const bool page = move == Move::NextPage || move == Move::PreviousPage;
            const bool down = move == Move::NextLine || move == Move::NextPage;
            const int step = page ? FullyVisibleLines() : 1;
            if (page) {
                QScrollBar* vertical = verticalScrollBar();
                vertical->setValue(vertical->value() + (down ? step : -step));
            }
            m_desiredX = desiredX;
            caret = VerticalMove(down ? step : -step);
            const qreal keptX = m_desiredX;
            MoveCaret(caret, extend);
            m_desiredX = keptX;
            return;
        }
    }
    MoveCaret(caret, extend);
}

void LargeTextView::MoveCaret(std::size_t caret, bool extend) {
    m_caret = std::min(caret, m_text.size());
    if (!extend) m_anchor = m_caret;
    m_desiredX = -1;
    ScrollToOffset(m_caret);
    viewport()->update();
    SelectionChanged();
}

void LargeTextView::SelectWordAt(std::size_t offset) {
    const std::size_t index = LineOf(offset);
    const std::size_t lineStart = m_lines[index].start;
    const std::size_t lineEnd = lineStart + m_lines[index].length;
    offset = std::min(offset, lineEnd);
    if (offset == lineEnd && offset > lineStart) --offset;
    if (offset == lineEnd) {
        SetSelection(offset, offset);
        return;
    }
    const bool space = IsSpace(m_text[offset]);
    std::size_t start = offset;
    std::size_t end = offset;
    while (start > lineStart && IsSpace(m_text[start - 1]) == space) --start;
    while (end < lineEnd && IsSpace(m_text[end]) == space) ++end;
    m_anchor = start;
    MoveCaret(end, true);
}

void LargeTextView::DragTo(QPoint point) {
    MoveCaret(OffsetAt(point), true);
}

void LargeTextView::SelectionChanged() {
    if (!QAccessible::isActive()) return;
    QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()),
                                        static_cast<int>(SelectionEnd()));
    event.setCursorPosition(static_cast<int>(m_caret));
    QAccessible::updateAccessibility(&event);
}

int LargeTextView::FullyVisibleLines() const {
    return std::max(1, (viewport()->height() - kTopMargin) / m_lineHeight);
}
