#pragma once
// Conversion of dialog units to pixels, as the dialog manager does it.

#include <QRect>

class QWidget;

// The dialog font's average character width and height in pixels.
struct DialogBaseUnits {
    int cx;
    int cy;
};

// The base units of `window`'s font as drawn in that window, with the metrics of the screen it is
// on: the application's default metrics can be another resolution's (the Wayland platform's
// before its screens are known), and the text would then be drawn smaller than the dialog
// around it. The average width is that of the 52 letters A-Z a-z, halved and rounded, over 26;
// the height is the font's height (ascent plus descent).
DialogBaseUnits BaseUnitsOf(const QWidget& window);
// a * b / c, rounded half away from zero.
int MulDiv(int a, int b, int c);
// x and width in quarters of the average width, y and height in eighths of the height. The
// edges are converted, so adjacent rectangles stay adjacent.
QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy);
