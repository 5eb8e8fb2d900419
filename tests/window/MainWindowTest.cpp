// The main window as it first shows: members, layout, captions, font and the
// values ApplyStartup settles.
#include <QAccessible>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "window/MainWindow.h"

namespace {

// Decides only whether the family is checked in FontIsTahomaElevenPixels: without this file Qt may
// substitute another family, so just the pixel sizes are compared.
const char* const WineTahoma = "/usr/share/wine/fonts/tahoma.ttf";

// Waits up to 10 s for the window to be exposed and returns null if it is not, so each caller
// verifies the pointer before using it. The wait runs the event loop, so a first check may already
// have been shown on return: a test that needs the state before any check builds its MainWindow
// directly instead.
std::unique_ptr<MainWindow> ShownForm(const QStringList& parameters = {}) {
    auto form = std::make_unique<MainWindow>(parameters);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get(), 10000)) return nullptr;
    return form;
}

// The contrast ratio of two colours as accessibility guidelines define it:
// (L1 + 0.05) / (L2 + 0.05) of their relative luminances, lighter first.
double Luminance(const QColor& color) {
    // Undoes the sRGB transfer curve for one channel in 0 to 1: a straight line near black, a
    // power above it. For example 0.5 becomes about 0.214, so averaging the raw values would
    // overrate dark colours.
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

// The order of the arguments does not matter. The result runs from 1 for equal luminances to 21
// for black on white, (1 + 0.05) / (0 + 0.05).
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// Each test builds its own window, so none depends on the order they run in. No simulated device
// is started here: the tests that wait for "MERVIX not detected" need a system on which no device
// is found.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void StatusStartsEmptyUntilTheFirstCheck() {
        // Before the event loop runs, no check has had its turn.
        MainWindow form({});
        QCOMPARE(form.StatusText(), QString());
        // The window is never shown here, so isVisible() would be false for every child and prove
        // nothing. isHidden() still tells whether the widget itself was hidden.
        QVERIFY(form.UpdatingLabel()->isHidden());
        QVERIFY(form.UpdateStatusProgressBar()->isHidden());
        QVERIFY(!form.UpdateButton()->isEnabled());
    }

    // Port names come from the system: the panel shows them as they are.
    void StatusTextIsShownAsPlainText() {
        MainWindow form({});
        const auto panels = form.StatusBar()->findChildren<QLabel*>();
        // Exactly one label makes front() below the status text and nothing else. With Qt's
        // default format, a text that looks like markup would be rendered as rich text.
        QCOMPARE(panels.size(), 1);
        QCOMPARE(panels.front()->textFormat(), Qt::PlainText);
        QCOMPARE(form.PhaseLabel()->textFormat(), Qt::PlainText);
    }

    void InitialStateIsIdle() {
        const auto form = ShownForm();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), QString("MERVIX Updater"));
        QVERIFY(!form->UpdateButton()->isEnabled());
        QCOMPARE(form->UpdateButton()->text(), QString("Update Firmware"));
        // The window is on screen in this test, so not visible means the warning and the bar are
        // really hidden, not just waiting for their parent.
        QVERIFY(!form->UpdatingLabel()->isVisible());
        QVERIFY(!form->UpdateStatusProgressBar()->isVisible());
        QCOMPARE(form->UpdateStatusProgressBar()->minimum(), 0);
        QCOMPARE(form->UpdateStatusProgressBar()->maximum(), 100);
        QVERIFY(form->StatusBar()->isVisible());
        // Only the end is compared, which leaves the text before it open. The numbers come from
        // the macros, so the test follows a build that carries another version.
        QVERIFY(form->VersionLabel()->text().endsWith(
            QString("This updater carries v%1.%2").arg(MERVIX_TEST_MAJOR).arg(MERVIX_TEST_MINOR)));
        QVERIFY(!form->AllowDowngrade());
        QVERIFY(!form->Updating());
        QCOMPARE(form->PhaseLabel()->text(), QString());
    }

    void FixedFrameWithMinimiseOnly() {
        const auto form = ShownForm();
        QVERIFY(form);
        // The panel and the menu bar above it.
        const QSize size(320, 337 + form->MenuBar()->height());
        QCOMPARE(form->size(), size);
        // Equal minimum, actual and maximum sizes are what keep the user from resizing the window.
        // The menu bar's height is asked for rather than written down, as it depends on style and
        // font.
        QCOMPARE(form->minimumSize(), size);
        QCOMPARE(form->maximumSize(), size);
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QList<QSize> iconSizes = form->windowIcon().availableSizes();
        // Sorted by width so that the comparison does not rest on the order in which the icon
        // lists its sizes.
        std::sort(iconSizes.begin(), iconSizes.end(),
                  [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(iconSizes,
                 (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256)}));
    }

    void ControlsSitWhereDesigned() {
        const auto form = ShownForm();
        QVERIFY(form);
        QCOMPARE(form->MenuBar()->geometry(), QRect(0, 0, 320, form->MenuBar()->height()));
        QVERIFY(form->MenuBar()->height() > 0);
        // A child's geometry is relative to its parent, so the panel starts below the menu bar,
        // while the controls inside it count from the panel's own top left corner.
        QCOMPARE(form->DevicePanel()->geometry(), QRect(0, form->MenuBar()->height(), 320, 337));
        QCOMPARE(form->DevicePicture()->geometry(), QRect(8, 8, 137, 156));
        QCOMPARE(form->UpdatingLabel()->geometry(), QRect(8, 168, 304, 13));
        QCOMPARE(form->UpdateStatusProgressBar()->geometry(), QRect(8, 184, 304, 16));
        QCOMPARE(form->PhaseLabel()->geometry(), QRect(8, 203, 304, 13));
        QCOMPARE(form->ShareLabel()->geometry(), QRect(8, 218, 304, 13));
        QCOMPARE(form->NoticeLabel()->geometry(), QRect(8, 236, 304, 78));
        // The bar sits below the picture, and the notice fits its label whole.
        QVERIFY(!form->UpdateStatusProgressBar()->geometry().intersects(
            form->DevicePicture()->geometry()));
        QVERIFY(form->UpdatingLabel()->fontMetrics().horizontalAdvance(
                    form->UpdatingLabel()->text()) <= form->UpdatingLabel()->width());
        QCOMPARE(form->UpdateButton()->geometry(), QRect(151, 101, 115, 25));
        // 318 + 19 = 337, so the status bar ends exactly at the panel's lower edge.
        QCOMPARE(form->StatusBar()->geometry(), QRect(0, 318, 320, 19));
        // The versions wrap beside the picture, whole in their place.
        QCOMPARE(form->VersionLabel()->geometry(), QRect(151, 8, 161, 44));
        // heightForWidth gives the height of the text once wrapped at 161 pixels. Above 44 the
        // last line would be cut off.
        QVERIFY(form->VersionLabel()->heightForWidth(161) <= 44);
        // As children of the panel these four move, hide and show with it, which the window relies
        // on when the rows take the panel's place.
        for (QWidget* child : {static_cast<QWidget*>(form->VersionLabel()),
                               static_cast<QWidget*>(form->UpdateButton()),
                               static_cast<QWidget*>(form->DevicePicture()),
                               static_cast<QWidget*>(form->StatusBar())})
            QCOMPARE(child->parentWidget(), static_cast<QWidget*>(form->DevicePanel()));
        QCOMPARE(form->UpdateButton()->nextInFocusChain(),
                 static_cast<QWidget*>(form->UpdateStatusProgressBar()));
    }

    void PictureKeepsItsProportions() {
        const auto form = ShownForm();
        QVERIFY(form);
        const QImage picture(":/pictures/device.png");
        QCOMPARE(picture.size(), QSize(1510, 1606));
        QVERIFY(picture.hasAlphaChannel());
        const QPixmap shown = form->DevicePicture()->pixmap();
        QVERIFY(!shown.isNull());
        // Fits the 137 x 156 control, touching it on one side.
        QVERIFY(shown.width() <= 137 && shown.height() <= 156);
        // The picture is wider in proportion than the control (0.940 against 137 / 156 = 0.878),
        // so the width is the side that is reached.
        QVERIFY(shown.width() == 137 || shown.height() == 156);
        // Whole pixels cannot keep the ratio exactly: 137 wide calls for a height of 145.7, and
        // 137 / 146 = 0.938 against 0.940. The tolerance covers such rounding but not a stretched
        // picture: filling 137 x 156 would be off by 0.06.
        QVERIFY(qAbs(double(shown.width()) / shown.height() - 1510.0 / 1606.0) < 0.02);
    }

    void FontIsTahomaElevenPixels() {
        const auto form = ShownForm();
        QVERIFY(form);
        QCOMPARE(form->font().pixelSize(), 11);
        QCOMPARE(form->UpdateButton()->font().pixelSize(), 11);
        if (QFile::exists(WineTahoma))
            QCOMPARE(QFontInfo(form->font()).family(), QString("Tahoma"));
        // Red warning text in the same font, readable on the window's grey
        // (a contrast of at least 4.5:1).
        form->UpdatingLabel()->ensurePolished();
        // A hidden widget may not have been polished yet, and its style can set colours at that
        // point. Hence ensurePolished() before the palette is read.
        const QColor red = form->UpdatingLabel()->palette().color(QPalette::WindowText);
        // Red must be more than twice the stronger of the other two channels: 200, 90, 0 passes,
        // 200, 110, 0 does not.
        QVERIFY(red.red() > 2 * std::max(red.green(), red.blue()));
        const double contrast = Contrast(red, form->palette().color(QPalette::Window));
        QVERIFY2(contrast >= 4.5, qPrintable(QString::number(contrast)));
        QCOMPARE(form->UpdatingLabel()->font().pixelSize(), 11);
    }

    // Accessible names only where a part has no text of its own; the status
    // is read as itself, and the hidden warning holds nothing to read.
    void ScreenReadersHearTheStatusAndNoHiddenWarning() {
        const auto form = ShownForm();
        QVERIFY(form);
        for (QWidget* part : std::initializer_list<QWidget*>{form->DevicePicture(),
                                                             form->UpdateStatusProgressBar()}) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(part);
            QVERIFY(accessible);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                     part->metaObject()->className());
        }
        const auto panels = form->StatusBar()->findChildren<QLabel*>();
        QCOMPARE(panels.size(), 1);
        // An accessible name set on the label would be read in place of its text, and the status
        // would no longer be heard.
        QCOMPARE(panels.front()->accessibleName(), QString());
        // The status is empty until the first check is shown, so the text is awaited before the
        // accessible name is compared with it.
        QTRY_COMPARE_WITH_TIMEOUT(form->StatusText(), QString("MERVIX not detected"), 10000);
        QAccessibleInterface* status = QAccessible::queryAccessibleInterface(panels.front());
        QVERIFY(status);
        QCOMPARE(status->text(QAccessible::Name), QString("MERVIX not detected"));
        QAccessibleInterface* warning =
            QAccessible::queryAccessibleInterface(form->UpdatingLabel());
        QVERIFY(warning);
        QVERIFY(warning->state().invisible);
        QCOMPARE(warning->text(QAccessible::Name), QString());
    }

    // The notice and the share line are read as their texts, the notice only
    // while it is shown; the menu is read as its entries, and Alt with the
    // title's letter opens it from the keyboard.
    void ScreenReadersHearTheNewLinesAndTheMenu() {
        const auto form = ShownForm();
        QVERIFY(form);
        // No device: the notice says how to connect one.
        QTRY_VERIFY_WITH_TIMEOUT(form->NoticeLabel()->isVisible(), 10000);
        QAccessibleInterface* notice = QAccessible::queryAccessibleInterface(form->NoticeLabel());
        QVERIFY(notice);
        QVERIFY(!notice->state().invisible);
        QCOMPARE(notice->text(QAccessible::Name), form->NoticeLabel()->text());
        QVERIFY(notice->text(QAccessible::Name).contains("USB data cable"));
        QAccessibleInterface* share = QAccessible::queryAccessibleInterface(form->ShareLabel());
        QVERIFY(share);
        QCOMPARE(share->text(QAccessible::Name), QString());

        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(form->MenuBar());
        QVERIFY(bar);
        QCOMPARE(bar->childCount(), 1);
        // The accessible name comes without the ampersand that marks the shortcut letter in a menu
        // title. The letter itself is tried with Alt+U below.
        QCOMPARE(bar->child(0)->text(QAccessible::Name), QString("Updater"));
        QMenu* menu = form->MenuBar()->actions().front()->menu();
        QVERIFY(menu);
        QStringList entries;
        // A separator would appear here as an empty text, so the comparison also settles that
        // there is none, and their order.
        for (const QAction* action : menu->actions()) entries << action->text();
        QCOMPARE(entries,
                 (QStringList{QString::fromUtf8("Save report…"), "About MERVIX Updater", "Quit"}));
        // Shortcuts reach the active window only, so the key press below needs this window
        // activated first.
        form->activateWindow();
        QTest::keyClick(form.get(), Qt::Key_U, Qt::AltModifier);
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 5000);
        QAccessibleInterface* opened = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(opened);
        QCOMPARE(opened->childCount(), 3);
        QCOMPARE(opened->child(1)->text(QAccessible::Name), QString("About MERVIX Updater"));
        // An open menu is a popup that takes mouse and keyboard input, so it is closed before the
        // window goes away.
        menu->close();
    }

    // The first check comes about 100 ms after start, on the device thread.
    void FirstCheckComesAfterOneHundredMilliseconds() {
        // Started before the window is built, so the whole delay falls within the measured time,
        // whenever in the constructor the timer is set.
        QElapsedTimer clock;
        clock.start();
        MainWindow form({});
        QTRY_VERIFY_WITH_TIMEOUT(form.ChecksShown() >= 1, 10000);
        QVERIFY(clock.elapsed() >= 100);
        QCOMPARE(form.StatusText(), QString("MERVIX not detected"));
        QCOMPARE(form.LastCheck().nextCheckInMs, 1000);
    }

    // Checks come 1000 ms apart, from the end of one to the start of the next;
    // no check comes early. Here every check finds no device and ends at once.
    void ChecksComeNoEarlierThanTheInterval() {
        MainWindow form({});
        QList<CheckResult> checks;
        // LastCheck() is copied at each signal because the next check replaces it. A failed
        // comparison leaves only the lambda, but still marks the test as failed.
        connect(&form, &MainWindow::checkShown, [&] {
            checks << form.LastCheck();
            QCOMPARE(form.StatusText(), QString("MERVIX not detected"));
        });
        // Six checks give five gaps, so this takes at least five seconds. The bound leaves room
        // for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(checks.size() >= 6, 30000);
        // Starts at 1 because each check is measured against the one before it. A check that ended
        // at 250 ms allows the next from 1250 ms on.
        for (qsizetype i = 1; i < checks.size(); ++i)
            QVERIFY2(checks[i].startedMs - checks[i - 1].endedMs >= 1000,
                     qPrintable(QString("check %1 came %2 ms after the previous one")
                                    .arg(i)
                                    .arg(checks[i].startedMs - checks[i - 1].endedMs)));
    }

    // The switch counts when one whole parameter equals /DOWNGRADE in any letter case, at any
    // position. Giving it twice does not turn it off again, and nothing is trimmed or split, so a
    // trailing blank or "=1" makes it a different parameter.
    void DowngradeSwitchComesFromTheParameters_data() {
        QTest::addColumn<QStringList>("parameters");
        QTest::addColumn<bool>("downgrade");
        QTest::newRow("none") << QStringList() << false;
        QTest::newRow("lower case") << QStringList{"/downgrade"} << true;
        QTest::newRow("among others") << QStringList{"x", "/Downgrade", "y"} << true;
        QTest::newRow("twice") << QStringList{"/DOWNGRADE", "/DOWNGRADE"} << true;
        QTest::newRow("trailing blank") << QStringList{"/DOWNGRADE "} << false;
        QTest::newRow("dash") << QStringList{"-DOWNGRADE"} << false;
        QTest::newRow("with value") << QStringList{"/DOWNGRADE=1"} << false;
        QTest::newRow("no slash") << QStringList{"DOWNGRADE"} << false;
    }
    void DowngradeSwitchComesFromTheParameters() {
        QFETCH(QStringList, parameters);
        QFETCH(bool, downgrade);
        MainWindow form(parameters);
        QCOMPARE(form.AllowDowngrade(), downgrade);
        // The switch alone does not enable the button. No event loop has run here, so no check has
        // found a device to update.
        QVERIFY(!form.UpdateButton()->isEnabled());
    }
};

// Creates the QApplication that widgets need and runs the private slots as tests. A slot whose
// name ends in _data is not a test itself but supplies the rows for its namesake.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
