/*
 * Paints the pictures with antialiasing on transparent canvases. The disc's drawing takes its mark
 * as a callable, which runs on the same painter after the disc is filled; the triangle is painted
 * on its own.
 */
#include "window/dialog/DialogPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

namespace {

// A new QImage holds undefined pixels, so the fill is needed to keep the area around the shape
// transparent.
QImage TransparentCanvas(int width, int height) {
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    return canvas;
}

// A 40 x 40 picture of a disc, lighter at the top, with a darker rim; the
// mark is drawn on it with the same antialiased painter.
template <typename DrawMark>
QImage DiscPicture(const QColor& light, const QColor& dark, const QColor& rim, DrawMark drawMark) {
    QImage canvas = TransparentCanvas(40, 40);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient runs straight down from y 1 to y 39, the disc's own top and bottom.
    QLinearGradient shade(0, 1, 0, 39);
    shade.setColorAt(0, light);
    shade.setColorAt(1, dark);
    painter.setPen(QPen(rim, 1.2));
    painter.setBrush(shade);
    // The 1.2 wide pen reaches 0.6 beyond the ellipse, so the rim spans 0.4 to 39.6 and is not cut
    // off by the canvas.
    painter.drawEllipse(QRectF(1, 1, 38, 38));
    drawMark(painter);
    painter.end();
    return canvas;
}

}  // namespace

QImage ErrorPicture() {
    return DiscPicture(QColor(0xF0, 0x50, 0x40), QColor(0xC4, 0x14, 0x10), QColor(0x9A, 0x0C, 0x08),
                       [](QPainter& painter) {
                           // Both strokes cross at the centre (20, 20), as 13.5 and 26.5 each lie
                           // 6.5 away from it.
                           painter.setPen(QPen(Qt::white, 4.2, Qt::SolidLine, Qt::RoundCap));
                           painter.drawLine(QPointF(13.5, 13.5), QPointF(26.5, 26.5));
                           painter.drawLine(QPointF(26.5, 13.5), QPointF(13.5, 26.5));
                       });
}

QImage WarningPicture() {
    QImage canvas = TransparentCanvas(40, 37);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    // The corners keep 1.5 from the canvas edges, which leaves room for the outline: its 1.4 wide
    // pen reaches 0.7 outwards.
    const QPolygonF triangle({QPointF(20, 1.5), QPointF(38.5, 35.5), QPointF(1.5, 35.5)});
    QLinearGradient shade(0, 1, 0, 36);
    shade.setColorAt(0, QColor(0xFF, 0xE8, 0x50));
    shade.setColorAt(1, QColor(0xF8, 0xC8, 0x10));
    painter.setPen(QPen(QColor(0xB0, 0x88, 0x00), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(shade);
    painter.drawPolygon(triangle);
    // The exclamation mark: a bar narrowing downwards, then a dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // Centred on x 20, 4.4 wide at the top and 2.2 at the bottom. The dot below spans y 27.4 to
    // 31.6, a gap of 2.4 under the bar.
    const QPolygonF bar(
        {QPointF(17.8, 12), QPointF(22.2, 12), QPointF(21.1, 25), QPointF(18.9, 25)});
    painter.drawPolygon(bar);
    painter.drawEllipse(QPointF(20, 29.5), 2.1, 2.1);
    return canvas;
}
