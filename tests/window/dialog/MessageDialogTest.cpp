/*
 * Shows real message dialogs and checks their size, position, pictures, buttons and keyboard
 * handling against the design numbers below. Each test goes through DriveDialog: the visitor takes
 * a FormSnapshot, acts on the form and presses a button or key that ends the modal loop, and the
 * assertions on the snapshot run after the call has returned. That order matters, because a
 * failing QVERIFY only leaves the enclosing function; inside the visitor it would skip the press
 * and leave the dialog waiting for the watchdog. Functions ending in _data supply the rows for the
 * test of the same name.
 */
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>

#include "DialogDriver.h"
#include "window/dialog/MessageDialog.h"

namespace {

// The designed form: client area and the memo's place.
constexpr int kDesignedClientWidth = 404;
constexpr int kDesignedClientHeight = 122;
constexpr int kMemoLeft = 80;
constexpr int kMemoTop = 20;
constexpr int kDesignedMemoHeight = 40;
constexpr int kMarginRightOfMemo = 20;
constexpr int kButtonWidth = 75;
constexpr int kButtonRightMargin = 15;
// Turns the dialog's outer width limits into client widths, which is what the snapshot's
// clientWidth is compared with.
const int kFrameWidth = MessageDialog::kFrameAllowance.width();

const QString kUpdateMessage = QStringLiteral("Error entering bootloader to upgrade firmware!");

// Shows the dialog with `text`, takes a snapshot and then runs `act` on it.
DialogRun ShowAndAct(const QString& text, FormSnapshot& seen,
                     const std::function<void(MessageDialog&)>& act,
                     DialogIcon icon = DialogIcon::Error) {
    return DriveDialog([&] { ShowMessageDialog("Caption", text, icon); },
                       [&](MessageDialog& form) {
                           // The snapshot comes first since `act` ends the dialog, after which
                           // isVisible() would be false for its buttons and pictures.
                           seen = TakeSnapshot(form);
                           act(form);
                       });
}

// Looks up the focus at the time of the press, so a key sent after Tab goes to the widget Tab
// reached.
void PressFocused(MessageDialog& form, Qt::Key key) {
    QTest::keyClick(form.focusWidget(), key);
}

void ClickOk(MessageDialog& form) {
    QTest::mouseClick(form.OkButton, Qt::LeftButton);
}

// Splits at LF only, so callers pass text without CR. Empty text gives one empty line and a width
// of 0.
int WidestLine(const QFont& font, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(line));
    }
    return widest;
}

QRect WorkArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

}  // namespace

class MessageDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void updateProcedureCall();
    void keysPressOk_data();
    void keysPressOk();
    void pictures_data();
    void pictures();
    void heightRule_data();
    void heightRule();
    void widthRule_data();
    void widthRule();
    void longLineWrapsWithoutWidening_data();
    void longLineWrapsWithoutWidening();
    void closingBeforeAClickIsRefused();
    void placement_data();
    void placement();
    void badInput_data();
    void badInput();
    void reportButtonBesideOk_data();
    void reportButtonBesideOk();
};

void MessageDialogTest::updateProcedureCall() {
    FormSnapshot seen;
    Qt::WindowFlags flags;
    // Goes to DriveDialog directly because the window flags are not part of the snapshot and have
    // to be read while the form exists.
    const DialogRun run =
        DriveDialog([] { ShowMessageDialog("Error", kUpdateMessage, DialogIcon::Error); },
                    [&](MessageDialog& form) {
                        seen = TakeSnapshot(form);
                        flags = form.windowFlags();
                        ClickOk(form);
                    });
    QVERIFY(run.visited);
    QVERIFY(!run.timedOut);
    QVERIFY(seen.isMessageForm);
    // By now the call has returned, so the pointer that matched the form during the visit must be
    // null again.
    QCOMPARE(ShownMessageDialog, nullptr);

    QCOMPARE(seen.title, QStringLiteral("Error"));
    QVERIFY(seen.ok.visible);
    QCOMPARE(seen.ok.text, QStringLiteral("OK"));
    QVERIFY(seen.ok.isDefault);
    QVERIFY(seen.ok.focused);
    QCOMPARE(seen.pictures, QStringList{"ErrorImage"});
    QCOMPARE(seen.clientHeight, kDesignedClientHeight);
    QCOMPARE(seen.memoLines, 1);
    QCOMPARE(seen.memo.height(), kDesignedMemoHeight);
    // OK sits 15 from the right edge.
    QCOMPARE(seen.clientWidth - (seen.ok.geometry.x() + kButtonWidth), kButtonRightMargin);

    // Title bar with no icons at all.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
        QVERIFY(!flags.testFlag(icon));
    }
}

// OK has the keyboard: Enter and Space press it, Tab keeps it.
void MessageDialogTest::keysPressOk_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << static_cast<int>(Qt::Key_Return);
    QTest::newRow("Space") << static_cast<int>(Qt::Key_Space);
}

void MessageDialogTest::keysPressOk() {
    QFETCH(int, key);
    FormSnapshot seen;
    QString focusAfterTab;
    const DialogRun run = ShowAndAct(kUpdateMessage, seen, [&](MessageDialog& form) {
        PressFocused(form, Qt::Key_Tab);
        focusAfterTab = form.focusWidget()->objectName();
        PressFocused(form, static_cast<Qt::Key>(key));
    });
    QVERIFY(run.visited);
    // This is the check that the key worked: if it had not pressed OK, the dialog would have
    // stayed open until the watchdog closed it.
    QVERIFY(!run.timedOut);
    QCOMPARE(focusAfterTab, QString("OkButton"));
}

void MessageDialogTest::pictures_data() {
    QTest::addColumn<int>("icon");
    QTest::addColumn<QStringList>("shown");
    // Stored as int and cast back in pictures(), so the enum needs no metatype declaration.
    QTest::newRow("warning") << static_cast<int>(DialogIcon::Warning)
                             << QStringList{"WarningImage"};
    QTest::newRow("error") << static_cast<int>(DialogIcon::Error) << QStringList{"ErrorImage"};
}

void MessageDialogTest::pictures() {
    QFETCH(int, icon);
    QFETCH(QStringList, shown);
    FormSnapshot seen;
    QVERIFY(ShowAndAct("Message", seen, ClickOk, static_cast<DialogIcon>(icon)).visited);
    QCOMPARE(seen.pictures, shown);
    QCOMPARE(seen.memo.topLeft(), QPoint(kMemoLeft, kMemoTop));
}

void MessageDialogTest::heightRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("displayedLines");
    QTest::newRow("one line") << "Hello" << 1;
    QTest::newRow("three lines, LF") << "one\ntwo\nthree" << 3;
    // A CR LF pair is one break: four lines, not seven.
    QTest::newRow("four lines, CR LF") << "one\r\ntwo\r\nthree\r\nfour" << 4;
    QTest::newRow("four lines, CR") << "one\rtwo\rthree\rfour" << 4;
    QTest::newRow("final line break not counted") << "one\ntwo\nthree\nfour\n" << 4;
    QTest::newRow("only line breaks") << "\n\n\n" << 3;
    QTest::newRow("eight lines") << "1\n2\n3\n4\n5\n6\n7\n8" << 8;
}

void MessageDialogTest::heightRule() {
    QFETCH(QString, message);
    QFETCH(int, displayedLines);
    FormSnapshot seen;
    QVERIFY(ShowAndAct(message, seen, ClickOk).visited);

    const int needed = displayedLines * seen.lineHeight;
    // With a line height of 16, three lines need 48: the excess is 8, the memo becomes 48 and the
    // client 130. One line needs 16, so the excess is 0 and the memo stays at 40.
    const int excess = std::max(0, needed - kDesignedMemoHeight);
    QCOMPARE(seen.memoLines, displayedLines);
    QCOMPARE(seen.memo.height(), std::max(needed, kDesignedMemoHeight));
    QCOMPARE(seen.clientHeight, kDesignedClientHeight + excess);
    // Every line shows: the memo's own layout ends within the memo.
    QVERIFY2(seen.lastLineBottom <= seen.memo.height(),
             qPrintable(QString("last line ends at %1").arg(seen.lastLineBottom)));
}

void MessageDialogTest::widthRule_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("empty message") << "";
    QTest::newRow("short word") << "Hi";
    QTest::newRow("widest of three lines") << "a\nThe widest line of all three\nbb";
    QTest::newRow("the update procedure's message") << kUpdateMessage;
}

void MessageDialogTest::widthRule() {
    QFETCH(QString, message);
    FormSnapshot seen;
    QFont font;
    const DialogRun run =
        DriveDialog([&] { ShowMessageDialog("Width", message, DialogIcon::Error); },
                    [&](MessageDialog& form) {
                        seen = TakeSnapshot(form);
                        font = form.font();
                        ClickOk(form);
                    });
    QVERIFY(run.visited);

    // Widest line plus 6, unless the minimum width holds the form wider.
    const int fitted = kMemoLeft + WidestLine(font, message) + 6 + kMarginRightOfMemo;
    // An empty message fits at 80 + 0 + 6 + 20 = 106. The minimum is an outer width, so the frame
    // comes off before the two are compared.
    const int expectedClient = std::max(fitted, MessageDialog::kMinOuterWidth - kFrameWidth);
    QVERIFY2(
        std::abs(seen.clientWidth - expectedClient) <= 1,
        qPrintable(
            QString("client width %1, expected %2").arg(seen.clientWidth).arg(expectedClient)));
    QCOMPARE(seen.memo.width(), seen.clientWidth - kMemoLeft - kMarginRightOfMemo);
    QVERIFY(seen.outerWidth >= MessageDialog::kMinOuterWidth);
    // 106 - 80 - 20 leaves 6; a form held wider by the minimum would fail here.
    if (message.isEmpty()) QCOMPARE(seen.memo.width(), 6);
    // None of the messages ends in a break, so lines are breaks plus one: two breaks give three
    // lines. A higher count would mean the fitted width made a line wrap.
    QCOMPARE(seen.memoLines, static_cast<int>(message.count('\n')) + (message.isEmpty() ? 0 : 1));
}

void MessageDialogTest::longLineWrapsWithoutWidening_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("words") << QString("All work and no play makes a dull boy. ").repeated(12);
    QTest::newRow("one unbroken word") << QString("x").repeated(400);
}

void MessageDialogTest::longLineWrapsWithoutWidening() {
    QFETCH(QString, message);
    FormSnapshot seen;
    QVERIFY(ShowAndAct(message, seen, ClickOk).visited);
    QVERIFY(seen.memoLines >= 2);
    // The form may end up narrower than designed, down to 404 - 80 = 324, but not wider.
    QVERIFY(seen.clientWidth <= kDesignedClientWidth);
    QVERIFY(seen.clientWidth >= kDesignedClientWidth - kMemoLeft);
    // The lines at the final width are the ones the height was fitted to.
    QCOMPARE(seen.memo.height(), std::max(seen.memoLines * seen.lineHeight, kDesignedMemoHeight));
}

void MessageDialogTest::closingBeforeAClickIsRefused() {
    // The starting values are the failing ones, so the test also fails if the visitor did not run.
    bool closed = true;
    bool openAfterClose = false;
    bool openAfterEscape = false;
    const DialogRun run =
        DriveDialog([] { ShowMessageDialog("Error", kUpdateMessage, DialogIcon::Error); },
                    [&](MessageDialog& form) {
                        closed = form.close();
                        openAfterClose = form.isVisible();
                        PressFocused(form, Qt::Key_Escape);
                        openAfterEscape = form.isVisible();
                        ClickOk(form);
                    });
    QVERIFY(!run.timedOut);
    QVERIFY(!closed);
    QVERIFY(openAfterClose);
    QVERIFY(openAfterEscape);
}

void MessageDialogTest::placement_data() {
    const QRect work = WorkArea();
    QTest::addColumn<QRect>("activeWindow");  // none when invalid
    QTest::addColumn<int>("messageLines");
    QTest::addColumn<QString>("expect");
    QTest::newRow("no active window: centred on the work area") << QRect() << 1 << "centred";
    QTest::newRow("centred over the active window") << (QRect(100, 80, 500, 400)) << 1 << "centred";
    // On a 1920 by 1080 work area the window starts at (1770, 980), so its centre (1970, 1130) is
    // outside and a centred dialog would overhang both far edges.
    QTest::newRow("kept inside the right and bottom edges")
        << (QRect(work.width() - 150, work.height() - 100, 400, 300)) << 1 << "far edges";
    // This window ends at (-400, -400), so plain centring would put the dialog at negative
    // coordinates.
    QTest::newRow("kept off negative coordinates")
        << (QRect(-700, -600, 300, 200)) << 1 << "origin";
    QTest::newRow("taller than the work area") << QRect() << 3000 << "full height";
}

void MessageDialogTest::placement() {
    QFETCH(QRect, activeWindow);
    QFETCH(int, messageLines);
    QFETCH(QString, expect);

    std::unique_ptr<QWidget> owner;
    QRect over = WorkArea();
    if (activeWindow.isValid()) {
        owner = std::make_unique<QWidget>();
        owner->setGeometry(activeWindow);
        owner->show();
        owner->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(owner.get()));
        // Read only once the window is active, since its frame and position can change when the
        // window system shows it. The frame is counted to match the dialog's outer size.
        over = owner->frameGeometry();
    } else {
        // The previous row's window may still count as active for a moment after it is destroyed,
        // so this waits for it to go.
        QTRY_COMPARE(QApplication::activeWindow(), nullptr);
    }
    QStringList lines;
    for (int i = 0; i < messageLines; ++i) lines << QString("line %1").arg(i);
    FormSnapshot seen;
    QVERIFY(ShowAndAct(lines.join('\n'), seen, ClickOk).visited);

    const QRect work = WorkArea();
    QVERIFY(seen.left >= 0 && seen.left + seen.outerWidth <= work.width());
    QVERIFY(seen.top >= 0 && seen.top + seen.outerHeight <= work.height());
    if (expect == "centred") {
        // Compares doubled centres to stay in integers. Over a window at x 100, 500 wide, the
        // target is 700; a dialog 301 wide at 200 gives 701, half a pixel off, and passes.
        QVERIFY(std::abs(2 * seen.left + seen.outerWidth - (2 * over.x() + over.width())) <= 1);
        QVERIFY(std::abs(2 * seen.top + seen.outerHeight - (2 * over.y() + over.height())) <= 1);
    } else if (expect == "far edges") {
        QCOMPARE(seen.left + seen.outerWidth, work.width());
        QCOMPARE(seen.top + seen.outerHeight, work.height());
    } else if (expect == "origin") {
        QCOMPARE(QPoint(seen.left, seen.top), QPoint(0, 0));
    } else {
        // Grown to the work-area height.
        QCOMPARE(seen.outerHeight, work.height());
        QVERIFY(std::abs(2 * seen.top + seen.outerHeight - (2 * over.y() + over.height())) <= 1);
        // The form stops at the work area, but the memo keeps the height of all its lines.
        QCOMPARE(seen.memo.height(), messageLines * seen.lineHeight);
    }
}

void MessageDialogTest::badInput_data() {
    QTest::addColumn<QString>("text");
    QStringList thousands;
    for (int i = 0; i < 5000; ++i) thousands << QString("line number %1 of many").arg(i);
    QTest::newRow("empty") << "";
    QTest::newRow("only line breaks") << "\r\n\r\n\r\n\n\r";
    QTest::newRow("very long unbroken line") << QString("W").repeated(100000);
    QTest::newRow("thousands of lines") << thousands.join("\r\n");
    QTest::newRow("non-Latin text") << QString::fromUtf8("Ошибка 错误 خطأ エラー 🚀\nשגיאה");
}

// Extreme text is held to limits, not exact sizes: the form stays within the work area and its
// width limits and still shows one picture. Return has to press OK through whatever holds the
// focus.
void MessageDialogTest::badInput() {
    QFETCH(QString, text);
    FormSnapshot seen;
    const DialogRun run =
        ShowAndAct(text, seen, [](MessageDialog& form) { PressFocused(form, Qt::Key_Return); });
    QVERIFY(run.visited);
    QVERIFY(!run.timedOut);
    QVERIFY(seen.ok.isDefault);
    const QRect work = WorkArea();
    QVERIFY(seen.left >= 0 && seen.left + seen.outerWidth <= work.width());
    QVERIFY(seen.top >= 0 && seen.top + seen.outerHeight <= work.height());
    QVERIFY(seen.outerWidth >= MessageDialog::kMinOuterWidth);
    QVERIFY(seen.outerWidth <= MessageDialog::kMaxOuterWidth);
    QCOMPARE(seen.pictures.size(), 1);
}

// The failure dialog's second button: left of OK at its size, 6 apart, the
// dialog sized by the same rules but never narrower than both buttons with
// OK's margin on either side; OK keeps the keyboard, Tab reaches the
// report's button, and each button says which ended the dialog.
void MessageDialogTest::reportButtonBesideOk_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("pressReport");
    QTest::newRow("empty message, OK") << "" << false;
    QTest::newRow("short word, Save report") << "Hi" << true;
    QTest::newRow("the update procedure's message, OK") << kUpdateMessage << false;
    QTest::newRow("a long message, Save report")
        << QString("The device did not confirm erasing its firmware. ").repeated(6) << true;
}

void MessageDialogTest::reportButtonBesideOk() {
    QFETCH(QString, message);
    QFETCH(bool, pressReport);
    FormSnapshot seen;
    QFont font;
    QString focusAfterTab;
    // Starts as the answer the row does not expect, so the comparison fails if the call assigns
    // nothing.
    DialogAnswer answer = pressReport ? DialogAnswer::Ok : DialogAnswer::SaveReport;
    const DialogRun run = DriveDialog(
        [&] {
            answer = ShowMessageDialog("Error", message, DialogIcon::Error,
                                       DialogButtons::OkAndSaveReport);
        },
        [&](MessageDialog& form) {
            seen = TakeSnapshot(form);
            font = form.font();
            PressFocused(form, Qt::Key_Tab);
            focusAfterTab = form.focusWidget()->objectName();
            QTest::mouseClick(pressReport ? form.ReportButton : form.OkButton, Qt::LeftButton);
        });
    QVERIFY(run.visited);
    QVERIFY(!run.timedOut);
    QCOMPARE(answer, pressReport ? DialogAnswer::SaveReport : DialogAnswer::Ok);

    QVERIFY(seen.report.visible);
    QCOMPARE(seen.report.text, QString("Save report…"));
    QVERIFY(!seen.report.isDefault);
    QVERIFY(seen.ok.isDefault);
    QVERIFY(seen.ok.focused);
    QCOMPARE(focusAfterTab, QString("ReportButton"));
    // 75 + 6 = 81 pixels to the left, with the same size and top.
    QCOMPARE(seen.report.geometry, seen.ok.geometry.translated(-(kButtonWidth + 6), 0));
    QCOMPARE(seen.clientWidth - (seen.ok.geometry.x() + kButtonWidth), kButtonRightMargin);
    // 2 * 15 + 2 * 75 + 6 = 186.
    const int bothButtons = 2 * kButtonRightMargin + 2 * kButtonWidth + 6;
    // 171 is 15 + 75 + 6 + 75, the distance from the right edge to the report button's left side.
    // At 404 wide the button starts at 233; at 186 wide, at 15.
    QCOMPARE(seen.report.geometry.x(), std::max(kButtonRightMargin, seen.clientWidth - 171));
    // Picks the rows whose message stays unwrapped: the update message has spaces but only 46
    // characters. The repeated sentence goes to the other branch.
    if (!message.contains(' ') || message.size() < 60) {
        const int fitted = kMemoLeft + WidestLine(font, message) + 6 + kMarginRightOfMemo;
        // The empty message fits at 106, so the 186 for two buttons wins.
        QVERIFY2(std::abs(seen.clientWidth - std::max(fitted, bothButtons)) <= 1,
                 qPrintable(QString("client width %1").arg(seen.clientWidth)));
    } else {
        QVERIFY(seen.memoLines >= 2);
        QVERIFY(seen.clientWidth <= kDesignedClientWidth);
    }
    QVERIFY(seen.outerWidth >= bothButtons + kFrameWidth);
}

QTEST_MAIN(MessageDialogTest)
#include "MessageDialogTest.moc"
