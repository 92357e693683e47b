/*
 * Measures a window's font to get its dialog base units, and scales template rectangles to pixels
 * with them.
 */
#include "platform/windows/DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <cstdlib>

DialogBaseUnits BaseUnitsOf(const QWidget& window) {
    const QFontMetrics metrics(window.font(), &window);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // With 390 pixels for the 52 letters, 390 / 26 = 15 and (15 + 1) / 2 = 8.
    return {(letters / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = std::llabs(static_cast<long long>(c)) / 2;
    // Division truncates toward zero, so half of c is added in the direction of the quotient's
    // sign: -7 * 1 / 2 becomes -8 / 2 = -4. c must not be 0.
    const long long rounded = (product >= 0) == (c >= 0) ? product + (c >= 0 ? half : -half)
                                                         : product - (c >= 0 ? half : -half);
    return static_cast<int>(rounded / c);
}

QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    const int left = MulDiv(x, units.cx, 4);
    const int top = MulDiv(y, units.cy, 8);
    // With units.cx 7, x 1 and cx 2 give edges 2 and 5, and a neighbour at x 3 starts at 5;
    // scaling cx alone would give width 4 and overlap it.
    const int right = MulDiv(x + cx, units.cx, 4);
    const int bottom = MulDiv(y + cy, units.cy, 8);
    return QRect(left, top, right - left, bottom - top);
}
