/*
 * Draws the device from filled shapes in a fixed design space onto an off-screen bitmap four times
 * the final size, then shrinks that into the target with averaging. The target is first narrowed
 * to the design's proportions and centred, and one scale then serves both axes. Nothing is kept
 * between calls: bitmap and memory DC are made and freed each time, and the caller's DC gets its
 * stretch mode and brush origin back.
 */
#include "window-win32/DevicePicture.h"

#include <algorithm>

namespace {

// The product picture's proportions, and the design space the shapes below use.
constexpr int kDesignWidth = 1000;
constexpr int kDesignHeight = 1064;
// Drawn at this many times the target size before scaling down.
constexpr int kOversample = 4;

// Turns design coordinates into pixels of dc and fills shapes there without outlines. It borrows
// the DC and frees nothing; the brush and pen it selects are stock objects.
struct Painter {
    HDC dc;
    double scale;

    // Serves x, y and sizes alike. Adding 0.5 rounds to nearest for the positive values used here:
    // at scale 0.376, 700 becomes 263.2 and so 263.
    int X(double x) const { return static_cast<int>(x * scale + 0.5); }

    void Fill(COLORREF colour) const {
        SelectObject(dc, GetStockObject(DC_BRUSH));
        SelectObject(dc, GetStockObject(NULL_PEN));
        SetDCBrushColor(dc, colour);
    }
    void RoundBox(double l, double t, double r, double b, double radius, COLORREF colour) const {
        Fill(colour);
        // RoundRect takes the width and height of the corner's ellipse, so a radius of 90 rounds
        // the corner by 45 design units.
        RoundRect(dc, X(l), X(t), X(r), X(b), X(radius), X(radius));
    }
    void Disc(double cx, double cy, double radius, COLORREF colour) const {
        Fill(colour);
        Ellipse(dc, X(cx - radius), X(cy - radius), X(cx + radius), X(cy + radius));
    }
    void Shape(std::initializer_list<POINT> designPoints, COLORREF colour) const {
        Fill(colour);
        // Room for 16 corners; a shape passed in must not have more.
        POINT points[16];
        int n = 0;
        for (const POINT& p : designPoints) points[n++] = {X(p.x), X(p.y)};
        Polygon(dc, points, n);
    }
};

// Later shapes cover earlier ones, so the order matters: the hinge block hides the foot of the
// whip, and the enclosure hides the lower end of the hinge block.
void DrawShapes(const Painter& p) {
    // Antenna: hinge block on the enclosure's top right and the tapered whip.
    p.Shape({{728, 310}, {746, 40}, {760, 10}, {774, 40}, {792, 310}}, RGB(34, 34, 38));
    p.RoundBox(738, 120, 782, 136, 10, RGB(70, 70, 76));
    p.RoundBox(741, 220, 779, 236, 10, RGB(70, 70, 76));
    p.RoundBox(700, 300, 820, 410, 36, RGB(52, 52, 58));

    // Shadow, enclosure with a lighter top edge, front face.
    p.RoundBox(110, 990, 890, 1050, 60, RGB(150, 150, 150));
    p.RoundBox(90, 380, 910, 1020, 90, RGB(40, 44, 50));
    p.RoundBox(100, 390, 900, 700, 80, RGB(66, 72, 80));
    p.RoundBox(100, 430, 900, 1005, 80, RGB(52, 57, 64));
    p.RoundBox(170, 470, 830, 930, 40, RGB(96, 106, 118));
    p.RoundBox(190, 490, 810, 910, 30, RGB(110, 121, 134));

    // Name plate, status LEDs and the USB socket.
    p.RoundBox(240, 540, 620, 610, 20, RGB(226, 230, 234));
    p.RoundBox(260, 560, 520, 590, 10, RGB(60, 66, 74));
    p.Disc(700, 575, 26, RGB(40, 200, 70));
    p.Disc(700, 660, 26, RGB(230, 160, 30));
    p.RoundBox(400, 820, 600, 870, 12, RGB(30, 32, 36));
    p.RoundBox(420, 832, 580, 858, 6, RGB(150, 155, 160));
}

}  // namespace

void DrawDevicePicture(HDC dc, const RECT& target) {
    const int boxWidth = target.right - target.left;
    const int boxHeight = target.bottom - target.top;
    if (boxWidth <= 0 || boxHeight <= 0) return;
    int width = boxWidth;
    // The full width is tried first, then the full height if that is too tall. A box of 200 by 100
    // would need a height of 213, so it gets height 100 and width 94, placed 53 from the left.
    int height = MulDiv(boxWidth, kDesignHeight, kDesignWidth);
    if (height > boxHeight) {
        height = boxHeight;
        width = MulDiv(boxHeight, kDesignWidth, kDesignHeight);
    }
    const int left = target.left + (boxWidth - width) / 2;
    const int top = target.top + (boxHeight - height) / 2;

    const int bigWidth = width * kOversample;
    const int bigHeight = height * kOversample;
    HDC big = CreateCompatibleDC(dc);
    // Made from dc, not from big: a new memory DC holds a one-pixel monochrome bitmap, and a
    // bitmap compatible with it would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(dc, bigWidth, bigHeight);
    HGDIOBJ previous = SelectObject(big, bitmap);
    RECT all{0, 0, bigWidth, bigHeight};
    FillRect(big, &all, GetSysColorBrush(COLOR_BTNFACE));
    DrawShapes({big, static_cast<double>(bigWidth) / kDesignWidth});

    const int previousMode = SetStretchBltMode(dc, HALFTONE);
    POINT origin;
    // Setting HALFTONE requires the brush origin to be set again afterwards, or brushes can come
    // out misaligned.
    SetBrushOrgEx(dc, 0, 0, &origin);
    StretchBlt(dc, left, top, width, height, big, 0, 0, bigWidth, bigHeight, SRCCOPY);
    SetBrushOrgEx(dc, origin.x, origin.y, nullptr);
    SetStretchBltMode(dc, previousMode);

    // A bitmap can't be deleted while it is selected into a DC, so the DC's first one goes back in
    // before the cleanup.
    SelectObject(big, previous);
    DeleteObject(bitmap);
    DeleteDC(big);
}
