/*
 * Checks the two dialog pictures by sampling pixels instead of comparing whole images, so small
 * differences in edge smoothing do not matter. picture_data() fetches the images and lists points
 * with the shade expected at each; Qt Test then runs picture() once per row, which checks size and
 * format before it judges the pixels through Looks().
 */
#include <QApplication>
#include <QColor>
#include <QTest>

#include "window/dialog/DialogPictures.h"

namespace {

enum class Shade { Transparent, White, Black, Red, Yellow };

// Opaque shades need alpha 255 exactly, so a half-transparent edge pixel matches none of them. The
// ranges do not overlap: green at 150 is too high for Red and too low for Yellow.
bool Looks(const QColor& pixel, Shade shade) {
    const int r = pixel.red(), g = pixel.green(), b = pixel.blue(), a = pixel.alpha();
    switch (shade) {
        case Shade::Transparent:
            return a == 0;
        case Shade::White:
            return a == 255 && r > 230 && g > 230 && b > 230;
        case Shade::Black:
            return a == 255 && r < 50 && g < 50 && b < 50;
        case Shade::Red:
            return a == 255 && r > 170 && g < 110 && b < 110;
        case Shade::Yellow:
            return a == 255 && r > 220 && g > 180 && b < 120;
    }
    return false;
}

struct Sample {
    QPoint at;
    Shade shade;
};

}  // namespace

// Lets QList<Sample> travel as a test data column; it stands outside the unnamed namespace because
// the macro specialises a Qt template at global scope.
Q_DECLARE_METATYPE(Sample)

class DialogPicturesTest : public QObject {
    Q_OBJECT

  private slots:
    void picture_data();
    void picture();
};

void DialogPicturesTest::picture_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<Sample>>("samples");

    // Corners lie outside the disc or triangle; the subject's strokes cross the centre column.
    QTest::newRow("error: red disc, white cross")
        << ErrorPicture() << QSize(40, 40)
        << QList<Sample>{{{0, 0}, Shade::Transparent}, {{39, 39}, Shade::Transparent},
                         {{6, 20}, Shade::Red},        {{33, 20}, Shade::Red},
                         {{20, 6}, Shade::Red},        {{20, 20}, Shade::White},
                         {{15, 15}, Shade::White},     {{24, 15}, Shade::White}};
    // (20, 26) is the yellow gap between the mark's stroke at y 16 and its dot at y 29.
    QTest::newRow("warning: yellow triangle, black exclamation mark")
        << WarningPicture() << QSize(40, 37)
        << QList<Sample>{{{0, 0}, Shade::Transparent}, {{39, 0}, Shade::Transparent},
                         {{8, 33}, Shade::Yellow},     {{31, 33}, Shade::Yellow},
                         {{20, 8}, Shade::Yellow},     {{20, 16}, Shade::Black},
                         {{20, 29}, Shade::Black},     {{20, 26}, Shade::Yellow}};
}

void DialogPicturesTest::picture() {
    QFETCH(QImage, image);
    QFETCH(QSize, size);
    QFETCH(QList<Sample>, samples);
    // Size goes first: a failed comparison leaves the function, so no sample is read outside the
    // image.
    QCOMPARE(image.size(), size);
    QCOMPARE(image.depth(), 32);
    QVERIFY(image.hasAlphaChannel());
    for (const Sample& sample : samples) {
        const QColor pixel = image.pixelColor(sample.at);
        QVERIFY2(Looks(pixel, sample.shade), qPrintable(QString("pixel (%1, %2) is %3 alpha %4")
                                                            .arg(sample.at.x())
                                                            .arg(sample.at.y())
                                                            .arg(pixel.name())
                                                            .arg(pixel.alpha())));
    }
}

QTEST_MAIN(DialogPicturesTest)
#include "DialogPicturesTest.moc"
