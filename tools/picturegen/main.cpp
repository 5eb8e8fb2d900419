// Draws the program's pictures into a directory:
//   device.png              product picture, 1510 x 1606 RGBA
//   icon-<size>.png         icon images, 256, 64, 48, 32 and 16 pixels
//   mervix-updater.ico      those as one icon file (32-bit images, plus
//                           8-bit images of 48, 32 and 16 pixels)
// Usage: mervix-picturegen OUTPUT_DIRECTORY
#include <QDir>
#include <QFile>
#include <cstdio>

#include "DevicePicture.h"
#include "IconFile.h"

namespace {

bool Save(const QImage& image, const QString& path) {
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "mervix-picturegen: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mervix-picturegen OUTPUT_DIRECTORY\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path())) {
        std::fprintf(stderr, "mervix-picturegen: cannot create %s\n", argv[1]);
        return 1;
    }

    if (!Save(DrawProductPicture(1510, 1606), dir.filePath("device.png"))) return 1;

    std::vector<IconEntry> icon;
    std::vector<IconEntry> palette;  // the small sizes again at 8 bits, after the 32-bit ones
    for (int size : {256, 64, 48, 32, 16}) {
        QImage image = DrawIconImage(size);
        if (!Save(image, dir.filePath(QString("icon-%1.png").arg(size)))) return 1;
        if (size <= 48) palette.push_back({image, 8});
        icon.push_back({image, 32});
    }
    icon.insert(icon.end(), palette.begin(), palette.end());

    QFile file(dir.filePath("mervix-updater.ico"));
    if (!file.open(QIODevice::WriteOnly) || file.write(BuildIconFile(icon)) < 0) {
        std::fprintf(stderr, "mervix-picturegen: cannot write the icon file\n");
        return 1;
    }
    return 0;
}
