/*
 * Picks a font family by trying an installed one, then a font file, then the system's general
 * font, and builds a font of fixed size and weight from it.
 */
#include "window/dialog/DesignedFont.h"

#include <QFile>
#include <QFontDatabase>

namespace {

const char* const DesignedFamily = "Tahoma";
// Debian's fonts-wine package.
const char* const WineTahomaFile = "/usr/share/wine/fonts/tahoma.ttf";

QString ChooseFamily() {
    if (QFontDatabase::families().contains(DesignedFamily)) return DesignedFamily;
    if (QFile::exists(WineTahomaFile)) {
        const int id = QFontDatabase::addApplicationFont(WineTahomaFile);
        // A file that cannot be loaded gives the id -1 and with it an empty list, so the choice
        // goes on to the system font.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) return families.first();
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

QFont DesignedFont() {
    // Chosen once; later calls neither search the families nor register the file again.
    static const QString family = ChooseFamily();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}
