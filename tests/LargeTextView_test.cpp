/*
 * Drives a shown LargeTextView with key clicks, mouse events, scroll bar values and the
 * accessibility interface, then compares its text, lines, caret, selection and geometry with
 * values worked out by hand. The fixture gives each test a new view of fixed size, so no selection
 * or scroll position carries over. Offsets count UTF-16 code units from the start of the text,
 * line breaks included. Pixel positions are asked of the view through CharacterRect and OffsetAt,
 * which keeps the expectations free of font sizes. Tests about repainting and automatic scrolling
 * let the event loop run instead of calling Paint.
 */
#include "platform/controls/LargeTextView.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <string>
#include <vector>

#include "support/ScriptedUser.h"

namespace {

// The size of the main window's received-text box.
constexpr int kWidth = 430;
constexpr int kHeight = 170;

// Appends whole copies of the words, then cuts to exactly the length asked for: Letters(40) is the
// 38 units of kWords and "al". The text has spaces but no line breaks, so it forms one line, and
// being ASCII it can be cut anywhere without splitting a surrogate pair.
std::u16string Letters(std::size_t units) {
    static constexpr std::u16string_view kWords = u"alice hello Record status value queue ";
    std::u16string text;
    while (text.size() < units) text += kWords;
    text.resize(units);
    return text;
}

// The result has unit.size() * count units. The unit may hold line breaks, which is how the tests
// build texts of many lines.
std::u16string Repeated(std::u16string_view unit, std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text += unit;
    return text;
}

// Takes the code units as they are, with no conversion, so lone surrogates survive. The length is
// passed explicitly because a view need not end in a null character.
QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

class LargeTextViewTest : public ::testing::Test {
protected:
    // The view has to be active and focused for keys and exposed for painting before a test body
    // runs. The wait uses EXPECT because a fatal assertion cannot be used in a constructor.
    LargeTextViewTest() {
        view.resize(kWidth, kHeight);
        view.show();
        view.activateWindow();
        view.setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // A point in viewport coordinates just inside the left edge of the character. Near that edge a
    // click means the offset itself, whereas one near the right edge could mean the offset behind
    // the character.
    QPoint Inside(std::size_t offset) const {
        const QRect box = view.CharacterRect(offset);
        return QPoint(box.left() + 1, box.center().y());
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&view, key, modifiers);
    }

    // A move changes no button but has the left one held, which is what makes it a drag; a release
    // names the left button and has none held. The event goes to the viewport, where a scroll area
    // receives its mouse input, and sendEvent returns only after it has been handled.
    void Mouse(QEvent::Type type, QPoint point, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, point, view.viewport()->mapToGlobal(point), button, held,
                          modifiers);
        QApplication::sendEvent(view.viewport(), &event);
    }

    // Paints the visible part now, as the next frame would.
    void Paint() { view.viewport()->repaint(); }

    LargeTextView view;
};

TEST_F(LargeTextViewTest, StoresTheTextExactlyAndBreaksLinesLikeAnEditBox) {
    struct Case {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> lines;
    };
    const std::u16string longest = Letters(100000);
    // The fourth case is a CR, a CR LF and an LF: three breaks, so four empty lines. In the last
    // case the CR is unit 31 and its LF unit 32, so the pair lies across the edge of a block of
    // 32. The characters U+800A, U+FF0D and U+0A0D contain the bytes 0A or 0D without being
    // breaks, so a search that compares bytes instead of whole units would split the line there.
    const std::vector<Case> cases = {
        {"empty", u"", {u""}},
        {"short", u"alice:hello", {u"alice:hello"}},
        {"CR LF, LF and CR", u"a\r\nbb\nc\rd", {u"a", u"bb", u"c", u"d"}},
        {"CR before CR LF, then LF", u"\r\r\n\n", {u"", u"", u"", u""}},
        {"LF CR is two breaks", u"x\n\ry", {u"x", u"", u"y"}},
        {"final break", u"x\r\n", {u"x", u""}},
        {"lone surrogates",
         u"\xD800:\xDC00\xDBFF|\xDE00\xD83D",
         {u"\xD800:\xDC00\xDBFF|\xDE00\xD83D"}},
        {"100000 units on one line", longest, {longest}},
        {"breaks among long runs, CR LF across a block of 32 units",
         Letters(31) + u"\r\n\x0B\x0C\t" + Repeated(u"\x800A\xFF0D\x0A0D", 20) + u"\n" +
             Letters(40) + u"\rz",
         {Letters(31), u"\x0B\x0C\t" + Repeated(u"\x800A\xFF0D\x0A0D", 20), Letters(40), u"z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetText takes both kinds of string, and both must lead to the same text and lines.
        for (bool fromQString : {false, true}) {
            // Starting from a text of two lines shows whether anything of the old text or its
            // lines is left over, above all in the empty case.
            view.SetText(u"previous\ntext");
            if (fromQString) {
                view.SetText(ToQString(c.text));
            } else {
                view.SetText(c.text);
            }
            EXPECT_EQ(view.Text(), c.text);
            // Line(i) is asked for each expected line next, so a wrong count has to stop the test
            // first.
            ASSERT_EQ(view.LineCount(), c.lines.size());
            for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(view.Line(i), c.lines[i]);
            Paint();
            // Asked again because painting must leave the stored text alone, lone surrogates
            // included.
            EXPECT_EQ(view.Text(), c.text);
        }
    }
}

TEST_F(LargeTextViewTest, LineBreaksBelongToTheLineTheyEnd) {
    view.SetText(u"ab\r\ncd\ne");
    struct Case {
        std::size_t offset;
        std::size_t line;
    };
    for (const Case& c : {Case{0, 0}, Case{2, 0}, Case{3, 0}, Case{4, 1}, Case{6, 1}, Case{7, 2},
                          Case{8, 2}, Case{100, 2}})
        EXPECT_EQ(view.LineOf(c.offset), c.line) << "offset " << c.offset;
}

TEST_F(LargeTextViewTest, KeysMoveTheCaretAndExtendTheSelection) {
    // Lines: "alpha beta" (0-10, CR LF), "go" (12-14, LF), a surrogate pair and x (15-18).
    view.SetText(u"alpha beta\r\ngo\n\xD83D\xDE00x");
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t anchor;
        std::size_t caret;
    };
    // Each step starts from where the one before left the caret. Right or Left without Shift on a
    // selection goes to that end of it and no further: from 0-2 Right gives 2. A CR LF is crossed
    // in one step, from 10 to 12 and back. Down from column 6 lands at 14, because "go" is shorter
    // than that. The surrogate pair at 15 and 16 is crossed whole, from 15 to 17, so the caret
    // never stops at 16.
    const Step steps[] = {
        {Qt::Key_Right, Qt::ShiftModifier, 0, 1},
        {Qt::Key_Right, Qt::ShiftModifier, 0, 2},
        {Qt::Key_Right, Qt::NoModifier, 2, 2},
        {Qt::Key_End, Qt::NoModifier, 10, 10},
        {Qt::Key_Right, Qt::NoModifier, 12, 12},
        {Qt::Key_End, Qt::ShiftModifier, 12, 14},
        {Qt::Key_Left, Qt::NoModifier, 12, 12},
        {Qt::Key_Left, Qt::NoModifier, 10, 10},
        {Qt::Key_Home, Qt::ShiftModifier, 10, 0},
        {Qt::Key_Right, Qt::ControlModifier, 6, 6},
        {Qt::Key_Down, Qt::NoModifier, 14, 14},
        {Qt::Key_Right, Qt::ShiftModifier, 14, 15},
        {Qt::Key_Right, Qt::ShiftModifier, 14, 17},
        {Qt::Key_End, Qt::ControlModifier, 18, 18},
        {Qt::Key_Left, Qt::NoModifier, 17, 17},
        {Qt::Key_Left, Qt::ShiftModifier, 17, 15},
        {Qt::Key_Up, Qt::ShiftModifier, 17, 12},
        {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier, 17, 0},
        {Qt::Key_End, Qt::ControlModifier, 18, 18},
        {Qt::Key_Home, Qt::ControlModifier, 0, 0},
    };
    for (const Step& step : steps) {
        Key(step.key, step.modifiers);
        EXPECT_EQ(view.Anchor(), step.anchor)
            << "after key " << step.key << " with " << step.modifiers.toInt();
        EXPECT_EQ(view.Caret(), step.caret)
            << "after key " << step.key << " with " << step.modifiers.toInt();
    }
}

TEST_F(LargeTextViewTest, PageKeysMoveByTheVisibleLinesAndScroll) {
    std::u16string text;
    for (int i = 0; i < 100; ++i) text += u"line\n";
    view.SetText(text);
    // The page length comes from the scroll bar, so the test holds for whatever line height the
    // font gives.
    const std::size_t pageLines = static_cast<std::size_t>(view.verticalScrollBar()->pageStep());
    ASSERT_GT(pageLines, 1u);

    Key(Qt::Key_PageDown);
    EXPECT_EQ(view.LineOf(view.Caret()), pageLines);
    EXPECT_EQ(view.verticalScrollBar()->value(), static_cast<int>(pageLines));
    Key(Qt::Key_PageDown, Qt::ShiftModifier);
    // Each line is five units with its break, so line pageLines starts at 5 * pageLines. The first
    // Page Down put the caret there, and Shift keeps the anchor at that place.
    EXPECT_EQ(view.Anchor(), 5 * pageLines);
    EXPECT_EQ(view.LineOf(view.Caret()), 2 * pageLines);
    Key(Qt::Key_PageUp);
    EXPECT_EQ(view.LineOf(view.Caret()), pageLines);
    EXPECT_EQ(view.Anchor(), view.Caret());

    Key(Qt::Key_End, Qt::ControlModifier);
    // The text ends in a break, so its end lies on an empty line of its own behind the 100 lines.
    EXPECT_EQ(view.Caret(), text.size());
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
}

TEST_F(LargeTextViewTest, SelectAllAndCopyPutExactlyTheTextOnTheClipboard) {
    const std::u16string text = u"alice:he\xD800llo\r\nsecond\rthird\n\xDC00" + Letters(100000);
    view.SetText(text);
    // A known text on the clipboard beforehand shows that the copy really replaced it.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.SelectionStart(), 0u);
    EXPECT_EQ(view.SelectionEnd(), text.size());
    EXPECT_EQ(view.SelectedText(), text);
    Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQString(text));

    // Only the selected code units, and nothing when nothing is selected.
    view.SetSelection(14, 8);
    Key(Qt::Key_C, Qt::ControlModifier);
    // Offsets 8 to 14 run from the lone surrogate up to and including the CR LF. The anchor was
    // set behind the caret, so a selection made backwards must copy in text order.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQString(u"\xD800llo\r\n"));
    view.SetSelection(3, 3);
    Key(Qt::Key_C, Qt::ControlModifier);
    // The clipboard still holds the earlier copy: copying an empty selection must not clear it.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), ToQString(u"\xD800llo\r\n"));
}

TEST_F(LargeTextViewTest, MouseClicksPlaceTheCaretAndDragsSelect) {
    view.SetText(u"alpha beta gamma\r\ndelta epsilon");
    Paint();
    Mouse(QEvent::MouseButtonPress, Inside(3));
    Mouse(QEvent::MouseButtonRelease, Inside(3));
    EXPECT_EQ(view.Anchor(), 3u);
    EXPECT_EQ(view.Caret(), 3u);

    Mouse(QEvent::MouseButtonPress, Inside(1));
    Mouse(QEvent::MouseMove, Inside(8));
    // Offset 22 is the last letter of "delta", on the second line. The character under the pointer
    // stays outside the selection, so the text ends in "delt" and holds the CR LF between the
    // lines.
    Mouse(QEvent::MouseMove, Inside(22));
    Mouse(QEvent::MouseButtonRelease, Inside(22));
    EXPECT_EQ(view.Anchor(), 1u);
    EXPECT_EQ(view.Caret(), 22u);
    EXPECT_EQ(view.SelectedText(), u"lpha beta gamma\r\ndelt");

    // A press with Shift moves only the caret; the anchor stays at 1 from the drag before.
    Mouse(QEvent::MouseButtonPress, Inside(26), Qt::ShiftModifier);
    Mouse(QEvent::MouseButtonRelease, Inside(26), Qt::ShiftModifier);
    EXPECT_EQ(view.Anchor(), 1u);
    EXPECT_EQ(view.Caret(), 26u);

    // Offset 8 is inside "beta", at 6 to 9. The double click drops the old selection and takes the
    // word without the space behind it.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, Inside(8));
    EXPECT_EQ(view.SelectedText(), u"beta");
}

TEST_F(LargeTextViewTest, DraggingBelowTheViewScrollsAndKeepsSelecting) {
    std::u16string text;
    for (int i = 0; i < 60; ++i) text += u"row\n";
    view.SetText(text);
    Paint();
    Mouse(QEvent::MouseButtonPress, Inside(1));
    Mouse(QEvent::MouseMove, QPoint(20, view.viewport()->height() + 5));
    // Only one move is sent, and the pointer then rests below the view. The scrolling therefore
    // has to go on by itself while the event loop runs, with no further mouse input.
    EXPECT_TRUE(RunEventsUntil([&] { return view.verticalScrollBar()->value() >= 3; }, 10000));
    Mouse(QEvent::MouseButtonRelease, QPoint(20, view.viewport()->height() + 5));
    EXPECT_EQ(view.Anchor(), 1u);
    // The caret has to follow the scrolling: it ends on a line that was not visible at the start,
    // while the anchor stays on the first line.
    EXPECT_GT(view.LineOf(view.Caret()),
              static_cast<std::size_t>(view.verticalScrollBar()->pageStep()));
}

TEST_F(LargeTextViewTest, ScrollingToTheEndShowsTheEndOfTheLongestLine) {
    struct Case {
        const char* name;
        std::u16string line;
    };
    // Wide and narrow letters take more or less room than the font's average character width.
    const Case cases[] = {
        {"100000 letters", Letters(100000)},        {"wide letters", Repeated(u"W", 30000)},
        {"narrow letters", Repeated(u"il", 20000)}, {"ideographs", Repeated(u"\x4E2D\x6587", 5000)},
        {"short wide line", Repeated(u"W", 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.SetText(u"first\r\n" + c.line + u"\nlast");
        // The five units taken off are "\nlast", so this is the offset of the break that ends the
        // long line.
        const std::size_t end = view.Text().size() - 5;
        QScrollBar* horizontal = view.horizontalScrollBar();
        Paint();
        horizontal->setValue(horizontal->maximum());
        Paint();
        // The maximum is read a second time because the paint in between may have changed the
        // range.
        horizontal->setValue(horizontal->maximum());
        const QRect last = view.CharacterRect(end - 1);
        ASSERT_FALSE(last.isNull());
        EXPECT_GE(last.left(), 0);
        EXPECT_LE(last.right(), view.viewport()->width());
        // A point at the right edge of the view gives the end of the line, so no part of the line
        // is left beyond it.
        EXPECT_EQ(view.OffsetAt(QPoint(view.viewport()->width() - 1, last.center().y())), end);

        // On the way there the view moves forward through the line, and the text fills it.
        std::size_t previous = 0;
        const int line = last.center().y();
        for (int step = 0; step <= 40; ++step) {
            // The product is taken in long long: the maximum times 40 would overflow an int from
            // about 53.7 million on. The steps run from 0 to 40 inclusive, so the last one is
            // exactly the maximum.
            horizontal->setValue(
                static_cast<int>(static_cast<long long>(horizontal->maximum()) * step / 40));
            const std::size_t left = view.OffsetAt(QPoint(1, line));
            const std::size_t right = view.OffsetAt(QPoint(view.viewport()->width() - 8, line));
            EXPECT_GE(left, previous) << "step " << step;
            // If a stretch of the view were blank, both edges would give the same offset. A larger
            // one on the right shows that text is there at each position.
            EXPECT_GT(right, left) << "step " << step;
            previous = left;
        }
        // Holds only if scrolling through the line did not move the maximum away from the value
        // set last.
        EXPECT_EQ(horizontal->value(), horizontal->maximum());

        // The caret brings the view along: to the end of the line and back to its start.
        Key(Qt::Key_Home, Qt::ControlModifier);
        Key(Qt::Key_Down);
        Key(Qt::Key_End);
        ASSERT_EQ(view.Caret(), end);
        const QRect caret = view.CharacterRect(end - 1);
        ASSERT_FALSE(caret.isNull());
        EXPECT_GE(caret.left(), 0);
        EXPECT_LE(caret.right(), view.viewport()->width());
        Key(Qt::Key_Home);
        EXPECT_EQ(horizontal->value(), 0);
    }
}

// Down and Up go through a line longer than a screen reader's line a reading line at a time
// (textview/ReadingLines.h), so that a screen reader's user reads on with them; then to the next
// line as before.
TEST_F(LargeTextViewTest, UpAndDownGoThroughALongLineAReadingLineAtATime) {
    // Line 1 is 7-257: reading lines start at 7, 107 and 207.
    view.SetText(u"first\r\n" + Repeated(u"x", 250) + u"\nlast");
    Key(Qt::Key_Home, Qt::ControlModifier);
    // The 250 units make reading lines of 100, 100 and 50. Down keeps the column within the
    // reading line: from 108, column 1 of the second, it goes to 208, column 1 of the third. Up
    // with Shift goes back by the same 100 units and leaves the anchor at 208.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::size_t anchor;
        std::size_t caret;
    } steps[] = {
        {Qt::Key_Down, Qt::NoModifier, 7, 7},      {Qt::Key_Down, Qt::NoModifier, 107, 107},
        {Qt::Key_Right, Qt::NoModifier, 108, 108}, {Qt::Key_Down, Qt::NoModifier, 208, 208},
        {Qt::Key_Up, Qt::ShiftModifier, 208, 108}, {Qt::Key_Up, Qt::NoModifier, 8, 8},
    };
    for (const auto& step : steps) {
        Key(step.key, step.modifiers);
        EXPECT_EQ(view.Anchor(), step.anchor) << "after key " << step.key;
        EXPECT_EQ(view.Caret(), step.caret) << "after key " << step.key;
    }
    // From the first reading line Up, and from the last Down, leave the line.
    Key(Qt::Key_Up);
    EXPECT_EQ(view.LineOf(view.Caret()), 0u);
    // Offset 208 is in the third and last reading line, so Down has nowhere further to go in this
    // line and moves on to "last".
    view.SetSelection(208, 208);
    Key(Qt::Key_Down);
    EXPECT_EQ(view.LineOf(view.Caret()), 2u);
}

TEST_F(LargeTextViewTest, ScrollingToTheBottomShowsTheLastLine) {
    std::u16string text;
    for (int i = 0; i < 500; ++i) text += u"row\r\n";
    text += u"last";
    view.SetText(text);
    QScrollBar* vertical = view.verticalScrollBar();
    vertical->setValue(vertical->maximum());
    const QRect last = view.CharacterRect(text.size() - 1);
    ASSERT_FALSE(last.isNull());
    EXPECT_LE(last.bottom(), view.viewport()->height());
    // The text has 501 lines, 500 rows and "last". At its maximum the scroll bar's value is the
    // first visible line, so the maximum and one page together make up all the lines.
    EXPECT_EQ(vertical->maximum() + vertical->pageStep(), 501);
}

TEST_F(LargeTextViewTest, ANewTextResetsTheSelectionAndTheScrollPosition) {
    // The text is both wide and long, so both scroll bars have a range and can be moved away from
    // 0 before the new text arrives.
    view.SetText(Letters(100000) + u"\n" + Repeated(u"x\n", 100));
    Key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    ASSERT_GT(view.horizontalScrollBar()->value(), 0);
    ASSERT_GT(view.verticalScrollBar()->value(), 0);

    view.SetText(u"alice:hello");
    EXPECT_EQ(view.Anchor(), 0u);
    EXPECT_EQ(view.Caret(), 0u);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 0);

    // A position behind the end is cut to the text's length, here 11, so Right with Shift
    // afterwards finds no room to move.
    view.SetSelection(3, 1000);
    EXPECT_EQ(view.SelectedText(), u"ce:hello");
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.Caret(), 11u);
}

// A text that is long and wide itself leaves the scroll bars where they were: the new text
// must still open at its first line and column.
TEST_F(LargeTextViewTest, ALongTextReplacingALongOneOpensAtItsFirstLine) {
    view.SetText(Repeated(Repeated(u"old ", 40) + u"\n", 500));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    ASSERT_GT(view.verticalScrollBar()->value(), 0);
    ASSERT_GT(view.horizontalScrollBar()->value(), 0);

    // This text also overflows the view both ways, so a scroll bar would not return to 0 merely
    // because its range had vanished.
    view.SetText(u"first\n" + Repeated(Repeated(u"new ", 40) + u"\n", 500));
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.horizontalScrollBar()->value(), 0);
    const QRect first = view.CharacterRect(0);
    ASSERT_FALSE(first.isNull());
    // Scroll bar values of 0 alone do not show where the text is drawn, so the first character's
    // own rectangle has to lie in the view as well.
    EXPECT_TRUE(view.viewport()->rect().contains(first)) << first.x() << "," << first.y();
}

// Counts the paint events of the widget it is installed on. It returns false so that the event
// still reaches the widget and the painting takes place as usual.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

TEST_F(LargeTextViewTest, TheLastOfTextsSetInQuickSuccessionIsPaintedWithItsScrollBars) {
    PaintCounter text, bar;
    view.viewport()->installEventFilter(&text);
    view.horizontalScrollBar()->installEventFilter(&bar);
    // Texts replace one another as fast as records arrive, the event loop running in between;
    // the one set last comes while the repaint of an earlier one is still recent.
    for (char16_t i = 0; i < 50; ++i) {
        view.SetText(u"record " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
        QCoreApplication::processEvents();
    }
    // Clearing the counts leaves only paints that come after the last text, so earlier ones cannot
    // satisfy the wait.
    text.paints = 0;
    bar.paints = 0;
    // A long line: the horizontal scroll bar gets a range.
    view.SetText(Letters(1000));
    // Paint is not called here, because the view itself has to ask for the repaint of both the
    // text and the scroll bar.
    EXPECT_TRUE(RunEventsUntil([&] { return text.paints > 0 && bar.paints > 0; }, 5000));
    EXPECT_GT(view.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(view.Text(), Letters(1000));
}

// A flood of records: every frame shows a new text, the scroll bars stay as they were and are not
// drawn again.
TEST_F(LargeTextViewTest, TextsOfOneShapeRepaintTheTextAndNotTheScrollBars) {
    PaintCounter text, vertical, horizontal;
    view.SetText(u"alice:hello");
    // Lets the first paints of the scroll bars pass before the counters are installed, since the
    // test expects them to count none.
    RunEventsFor(100);
    view.viewport()->installEventFilter(&text);
    view.verticalScrollBar()->installEventFilter(&vertical);
    view.horizontalScrollBar()->installEventFilter(&horizontal);
    for (int i = 0; i < 40; ++i) {
        // Both texts are one line of 11 units, so neither scroll bar needs a new range.
        view.SetText(i % 2 ? u"alice:hello" : u"bob:world!!");
        RunEventsFor(4);
    }
    RunEventsFor(100);
    // Several texts may share one frame, so fewer than 40 paints are fine, but more than one shows
    // that the view did not wait for the flood to end.
    EXPECT_GT(text.paints, 1);
    EXPECT_EQ(vertical.paints, 0);
    EXPECT_EQ(horizontal.paints, 0);
}

TEST_F(LargeTextViewTest, TheAccessibleTextIsTheWholeText) {
    const std::u16string text = u"alice:\xDC00hello\r\n" + Letters(100000);
    view.SetText(text);
    view.setAccessibleName(QStringLiteral("Received"));
    // Qt owns the returned interface, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&view);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().readOnly);
    EXPECT_TRUE(accessible->state().multiLine);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Received"));
    EXPECT_EQ(accessible->text(QAccessible::Value), ToQString(text));

    QAccessibleTextInterface* textInterface = accessible->textInterface();
    ASSERT_NE(textInterface, nullptr);
    EXPECT_EQ(textInterface->characterCount(), static_cast<int>(text.size()));
    EXPECT_EQ(textInterface->text(0, textInterface->characterCount()), ToQString(text));
    // The end offset is exclusive: 6 is the lone surrogate and 7 to 11 are "hello".
    EXPECT_EQ(textInterface->text(6, 12), ToQString(u"\xDC00hello"));

    textInterface->setSelection(0, 2, 9);
    EXPECT_EQ(view.SelectedText(), u"ice:\xDC00he");
    // Neither -1 is a valid result, so a call that leaves the variables untouched fails the
    // checks.
    int start = -1;
    int end = -1;
    textInterface->selection(0, &start, &end);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(end, 9);

    Paint();
    const QRect box = textInterface->characterRect(3);
    ASSERT_FALSE(box.isEmpty());
    // The rectangle and the point use the same coordinates, so a point just inside the left edge
    // of character 3 has to lead back to 3.
    EXPECT_EQ(textInterface->offsetAtPoint(QPoint(box.left() + 1, box.center().y())), 3);

    view.SetText(u"ab");
    // The interfaces obtained before the change are used again on purpose: they have to answer
    // from the view's present text and not from an earlier copy.
    EXPECT_EQ(textInterface->characterCount(), 2);
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("ab"));
}

}  // namespace
