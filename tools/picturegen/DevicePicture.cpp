/*
 * Paints the device from vector shapes onto a transparent image, at whatever size is asked for.
 * Both public functions create and clear the image, then pass DrawDevice a target rectangle and
 * the choice of fine detail. DrawDevice sets up the mapping once, so the shape code works in
 * design coordinates throughout. Later shapes cover earlier ones, which is why the enclosure comes
 * before the antenna whose hinge overlaps it. Pen and brush stay set in the shared painter from
 * one shape to the next.
 */
#include "DevicePicture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Drawn in a 1000 x 1064 design space (the product picture's proportions),
// mapped onto the target rectangle.
constexpr double DesignWidth = 1000.0;
// The shadow ellipse, centred at y 1030 with a half-height of 34, ends exactly here; moved lower
// it would be cut off.
constexpr double DesignHeight = 1064.0;

void DrawAntenna(QPainter& p, bool detailed) {
    // Hinge block on the enclosure's top right, then the tapered whip.
    QLinearGradient hinge(700, 0, 820, 0);
    hinge.setColorAt(0.0, QColor(40, 40, 44));
    hinge.setColorAt(0.5, QColor(95, 95, 102));
    hinge.setColorAt(1.0, QColor(30, 30, 34));
    p.setPen(Qt::NoPen);
    p.setBrush(hinge);
    p.drawRoundedRect(QRectF(700, 300, 120, 110), 18, 18);

    QPainterPath whip;
    whip.moveTo(728, 310);
    whip.lineTo(746, 40);
    whip.quadTo(760, 8, 774, 40);
    whip.lineTo(792, 310);
    whip.closeSubpath();
    QLinearGradient rod(728, 0, 792, 0);
    rod.setColorAt(0.0, QColor(20, 20, 22));
    rod.setColorAt(0.45, QColor(88, 88, 96));
    rod.setColorAt(1.0, QColor(16, 16, 18));
    p.setBrush(rod);
    p.drawPath(whip);

    if (detailed) {
        // Rings of the whip's joints.
        p.setBrush(QColor(60, 60, 66));
        // The whip tapers, so equal rings sit differently: at y 120 it is about 39 wide and the
        // ring of 50 sticks out, at y 220 it is 52 wide and the ring lies just inside.
        for (double y : {120.0, 220.0}) p.drawRoundedRect(QRectF(735, y, 50, 16), 6, 6);
    }
}

void DrawEnclosure(QPainter& p, bool detailed) {
    const QRectF body(90, 380, 820, 640);

    // Soft shadow under the box.
    QRadialGradient shadow(QPointF(500, 1030), 470);
    shadow.setColorAt(0.0, QColor(0, 0, 0, 90));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(500, 1030), 470, 34);

    // Top face in perspective.
    QPainterPath top;
    // The near edge is as wide as the front face and reaches 20 below its top, so the front face,
    // drawn later, leaves no gap.
    top.moveTo(150, 330);
    top.lineTo(850, 330);
    top.lineTo(910, 400);
    top.lineTo(90, 400);
    top.closeSubpath();
    QLinearGradient topShade(0, 330, 0, 400);
    topShade.setColorAt(0.0, QColor(236, 238, 242));
    topShade.setColorAt(1.0, QColor(205, 209, 216));
    p.setBrush(topShade);
    p.drawPath(top);

    // Front face.
    QLinearGradient front(0, body.top(), 0, body.bottom());
    front.setColorAt(0.0, QColor(214, 218, 225));
    front.setColorAt(1.0, QColor(160, 166, 176));
    p.setBrush(front);
    // Pen widths are scaled with the design. In a 32 pixel icon a width of 14 comes to about 0.4
    // pixels, where 6 would be under 0.2 and hardly show.
    p.setPen(QPen(QColor(110, 116, 126), detailed ? 6 : 14));
    p.drawRoundedRect(body, 46, 46);

    // Dark status window with the brand stripe.
    const QRectF window(190, 480, 620, 250);
    QLinearGradient glass(0, window.top(), 0, window.bottom());
    glass.setColorAt(0.0, QColor(38, 52, 70));
    glass.setColorAt(1.0, QColor(14, 20, 30));
    // Without this the front face's outline pen would also frame the window, the stripe and the
    // LEDs.
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawRoundedRect(window, 24, 24);
    p.setBrush(QColor(0, 150, 200));
    p.drawRect(QRectF(window.left(), window.top() + 170, window.width(), 26));

    // Two LEDs: power (green) and link (amber).
    const double ledRadius = detailed ? 26 : 44;
    for (const auto& [x, colour] :
         {std::pair{330.0, QColor(60, 220, 90)}, std::pair{670.0, QColor(255, 176, 30)}}) {
        // The gradient is twice as wide as the LED, so the LED's rim falls on the 0.5 stop and
        // shows the plain colour.
        QRadialGradient glow(QPointF(x, 830), ledRadius * 2);
        glow.setColorAt(0.0, colour.lighter(150));
        glow.setColorAt(0.5, colour);
        glow.setColorAt(1.0, colour.darker(200));
        p.setBrush(glow);
        p.drawEllipse(QPointF(x, 830), ledRadius, ledRadius);
    }

    if (detailed) {
        // USB socket and the four screws.
        p.setBrush(QColor(45, 45, 50));
        p.drawRoundedRect(QRectF(430, 920, 140, 50), 10, 10);
        p.setBrush(QColor(190, 190, 196));
        p.drawRect(QRectF(450, 936, 100, 14));
        for (const QPointF& screw :
             {QPointF(150, 440), QPointF(850, 440), QPointF(150, 960), QPointF(850, 960)}) {
            p.setBrush(QColor(120, 124, 132));
            p.drawEllipse(screw, 18, 18);
            p.setPen(QPen(QColor(70, 72, 78), 5));
            p.drawLine(screw + QPointF(-11, 0), screw + QPointF(11, 0));
            // Switches the slot's pen off again, or the next screw's disc would get an outline.
            p.setPen(Qt::NoPen);
        }
    }
}

void DrawDevice(QImage& image, const QRectF& target, bool detailed) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Has to come before scale: the offset is in image pixels and would otherwise be scaled as
    // well.
    p.translate(target.topLeft());
    p.scale(target.width() / DesignWidth, target.height() / DesignHeight);
    DrawEnclosure(p, detailed);
    DrawAntenna(p, detailed);
}

}  // namespace

QImage DrawProductPicture(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, and the drawing does not cover them all.
    image.fill(Qt::transparent);
    DrawDevice(image, QRectF(0, 0, width, height), true);
    return image;
}

QImage DrawIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Keep the design's proportions, centred in the square.
    const double width = size * DesignWidth / DesignHeight;
    // For size 256 the picture is about 240.6 wide, which leaves 7.7 pixels free on either side.
    DrawDevice(image, QRectF((size - width) / 2, 0, width, size), size >= 48);
    return image;
}
