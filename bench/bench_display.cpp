// Taking a display text and painting it, in the received-text box and in a stock
// QPlainTextEdit, for one-line texts of 12 to 100000 code units. Each repetition sets the text
// and repaints the widget at once (430 x 170 px, the size of the main window's box): its text
// area alone, and the whole widget with its frame and scroll bars. Between repetitions the event
// loop runs for longer than a frame, untimed, so that the box takes each text as the first of a
// frame, as in the running program, and not as one more text within a frame that never ends. The
// figures are the median and the 99th percentile in milliseconds, printed as one JSON object.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/LargeTextView.h"

namespace {

constexpr int kWidth = 430;
constexpr int kHeight = 170;
constexpr int kWarmUp = 5;
// Longer than the box's frame (16 ms).
constexpr int kFrameGapMs = 20;

struct Size {
    std::size_t units;
    int repetitions;
};
constexpr Size kSizes[] = {{12, 300}, {1000, 300}, {10000, 200}, {100000, 100}};

struct Measurement {
    const char* widget;
    const char* what;
    std::function<void(int)> step;
};

struct Figures {
    double median;
    double p99;
};

// Words of ordinary letters, as a client's record would carry; `seed` varies the text so that
// consecutive repetitions replace one text with another.
std::u16string Letters(std::size_t units, int seed) {
    static const char16_t* const kWords[] = {u"alice",     u"hello", u"Record", u"status", u"value",
                                             u"Wednesday", u"queue", u"jumps",  u"over",   u"lazy"};
    std::u16string text;
    text.reserve(units + 16);
    for (std::size_t i = static_cast<std::size_t>(seed); text.size() < units; ++i) {
        text += kWords[i % std::size(kWords)];
        text += (i % 7 == 3) ? u':' : u' ';
    }
    text.resize(units);
    return text;
}

// Runs the event loop until the frame that the last text started has ended.
void LetAFramePass() {
    QEventLoop loop;
    QTimer::singleShot(kFrameGapMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

Figures Measure(int repetitions, const std::function<void(int)>& step) {
    for (int i = 0; i < kWarmUp; ++i) {
        step(i);
        LetAFramePass();
    }
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(repetitions));
    QElapsedTimer timer;
    for (int i = 0; i < repetitions; ++i) {
        timer.start();
        step(i);
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        LetAFramePass();
    }
    std::sort(ms.begin(), ms.end());
    const auto at = [&](double quantile) {
        return ms[std::min(ms.size() - 1, static_cast<std::size_t>(quantile * ms.size()))];
    };
    return {at(0.5), at(0.99)};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    LargeTextView view;
    view.resize(kWidth, kHeight);
    view.show();
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    // Both scroll bars always shown, as in the received-text box.
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit.resize(kWidth, kHeight);
    edit.show();
    QApplication::processEvents();

    std::printf("{\"platform\": \"%s\", \"widget_px\": [%d, %d], \"unit\": \"ms\", \"results\": [",
                qPrintable(QGuiApplication::platformName()), kWidth, kHeight);
    const char* separator = "";
    for (const Size& size : kSizes) {
        const std::u16string texts[] = {Letters(size.units, 0), Letters(size.units, 1)};
        const QString qtexts[] = {QString::fromStdU16String(texts[0]),
                                  QString::fromStdU16String(texts[1])};
        const auto setView = [&](int i) { view.SetText(texts[i % 2]); };
        const auto setEdit = [&](int i) { edit.setPlainText(qtexts[i % 2]); };
        // "text_area": what a frame repaints after a new text of the same length (the scroll
        // bars keep their range and position); "whole": the frame and both scroll bars too.
        const Measurement measurements[] = {
            {"LargeTextView", "take", [&](int i) { setView(i); }},
            {"LargeTextView", "take_and_paint_text_area",
             [&](int i) {
                 setView(i);
                 view.viewport()->repaint();
             }},
            {"LargeTextView", "take_and_paint_whole",
             [&](int i) {
                 setView(i);
                 view.repaint();
             }},
            {"QPlainTextEdit", "take", [&](int i) { setEdit(i); }},
            {"QPlainTextEdit", "take_and_paint_text_area",
             [&](int i) {
                 setEdit(i);
                 edit.viewport()->repaint();
             }},
            {"QPlainTextEdit", "take_and_paint_whole",
             [&](int i) {
                 setEdit(i);
                 edit.repaint();
             }},
        };
        std::printf("%s\n  {\"units\": %zu, \"repetitions\": %d", separator, size.units,
                    size.repetitions);
        for (const Measurement& measurement : measurements) {
            const Figures figures = Measure(size.repetitions, measurement.step);
            std::printf(", \"%s_%s\": {\"median\": %.4f, \"p99\": %.4f}", measurement.widget,
                        measurement.what, figures.median, figures.p99);
        }
        std::printf("}");
        separator = ",";
    }
    std::printf("\n]}\n");
    return 0;
}
