// Saves the screen of the X server named by DISPLAY as a PNG, cropped to the
// rectangle that holds everything drawn over the plain background (on an X
// server without a window manager: the windows themselves).
// Usage: mervix-screengrab OUTPUT.png
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <algorithm>
#include <cstdio>

namespace {

// The smallest rectangle holding every pixel that differs from the bottom
// right one, which shows the background (windows without a window manager
// open at the top left); null when the screen is empty.
QRect DrawnArea(const QImage& screen) {
    const QRgb background = screen.pixel(screen.width() - 1, screen.height() - 1);
    int left = screen.width();
    int top = screen.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if (line[x] == background) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mervix-screengrab OUTPUT.png\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "mervix-screengrab: no screen\n");
        return 1;
    }
    const QImage image = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area = DrawnArea(image);
    if (area.isNull()) {
        std::fprintf(stderr, "mervix-screengrab: nothing is shown on the screen\n");
        return 1;
    }
    if (!image.copy(area).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "mervix-screengrab: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
