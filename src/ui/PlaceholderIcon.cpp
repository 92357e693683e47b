/*
 * Paints an icon at run time from a few shapes, once for each pixel size, so it needs no image
 * file.
 */
#include "ui/PlaceholderIcon.h"

#include <QPainter>
#include <QPixmap>
#include <array>

namespace {

// A drawn stand-in: a dark rounded square with a light "T" and a receiving arrow.
QPixmap DrawIcon(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap starts with undefined pixels; without this the corners outside the rounded
    // square could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 16 by 16 grid: at size 48 a unit is 3 pixels, so the square starts
    // at 1.5 and is 45 wide.
    const qreal unit = size / 16.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x1F, 0x4E, 0x79));
    painter.drawRoundedRect(QRectF(0.5 * unit, 0.5 * unit, 15 * unit, 15 * unit), 3 * unit,
                            3 * unit);
    painter.setBrush(QColor(0xF2, 0xF2, 0xF2));
    painter.drawRect(QRectF(3 * unit, 3 * unit, 10 * unit, 2 * unit));
    painter.drawRect(QRectF(7 * unit, 5 * unit, 2 * unit, 8 * unit));
    painter.setBrush(QColor(0x7F, 0xC8, 0x6A));
    const std::array arrow = {QPointF(10 * unit, 9 * unit), QPointF(14 * unit, 9 * unit),
                              QPointF(12 * unit, 13 * unit)};
    painter.drawPolygon(arrow.data(), static_cast<int>(arrow.size()));
    return pixmap;
}

}  // namespace

QIcon LoadPlaceholderIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 256}) icon.addPixmap(DrawIcon(size));
    return icon;
}
