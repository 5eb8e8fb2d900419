#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <climits>

#include "DialogDriver.h"
#include "window/dialog/MessageDialog.h"

namespace {

// The designed form: client area, the memo's place and the check box's height.
constexpr int kDesignedClientWidth = 404;
constexpr int kDesignedClientHeight = 139;
constexpr int kMemoLeft = 80;
constexpr int kMemoTop = 20;
constexpr int kDesignedMemoHeight = 40;
constexpr int kMarginRightOfMemo = 20;
constexpr int kCheckBoxHeight = 17;
constexpr int kButtonStep = 88;
constexpr int kButtonWidth = 75;
constexpr int kButtonRightMargin = 15;
const int kFrameWidth = MessageDialog::kFrameAllowance.width();

const QString kUpdateMessage = QStringLiteral("Error entering bootloader to upgrade firmware!");

struct Call {
    QString caption = QStringLiteral("Caption");
    QString text = QStringLiteral("Message");
    QString buttons = QStringLiteral("OK");
    int iconKind = 0;
    int defaultButton = 1;
    QString checkBoxCaption = QStringLiteral("0");
    bool* checkBoxState = nullptr;
};

// Shows the dialog for `call`, takes a snapshot and then runs `act` on it.
DialogRun ShowAndAct(const Call& call, FormSnapshot& seen,
                     const std::function<void(MessageDialog&)>& act) {
    return DriveDialog(
        [&] {
            return ShowMessageDialog(call.caption, call.text, call.buttons, call.iconKind,
                                     call.defaultButton, call.checkBoxCaption, call.checkBoxState);
        },
        [&](MessageDialog& form) {
            seen = TakeSnapshot(form);
            act(form);
        });
}

void PressFocused(MessageDialog& form, Qt::Key key) {
    QTest::keyClick(form.focusWidget(), key);
}

void ClickButton1(MessageDialog& form) {
    QTest::mouseClick(form.FirstButton, Qt::LeftButton);
}

QPushButton* ButtonNumber(MessageDialog& form, int number) {
    return number == 3 ? form.ThirdButton : number == 2 ? form.SecondButton : form.FirstButton;
}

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
    void buttons_data();
    void buttons();
    void pictures_data();
    void pictures();
    void heightRule_data();
    void heightRule();
    void widthRule_data();
    void widthRule();
    void longLineWrapsWithoutWidening_data();
    void longLineWrapsWithoutWidening();
    void checkBox_data();
    void checkBox();
    void closingBeforeAClickIsRefused();
    void tabMovesBetweenButtonsAndCheckBox();
    void placement_data();
    void placement();
    void badInput_data();
    void badInput();
};

void MessageDialogTest::updateProcedureCall() {
    FormSnapshot seen;
    Qt::WindowFlags flags;
    const DialogRun run = DriveDialog(
        [] { return ShowMessageDialog("Error", kUpdateMessage, "OK", 3, 1, "0", nullptr); },
        [&](MessageDialog& form) {
            seen = TakeSnapshot(form);
            flags = form.windowFlags();
            ClickButton1(form);
        });
    QVERIFY(run.visited);
    QVERIFY(!run.timedOut);
    QCOMPARE(run.result, 1);
    QVERIFY(seen.isMessageForm);
    QCOMPARE(ShownMessageDialog, nullptr);

    QCOMPARE(seen.title, QStringLiteral("Error"));
    QVERIFY(seen.buttons[0].visible);
    QCOMPARE(seen.buttons[0].text, QStringLiteral("OK"));
    QVERIFY(seen.buttons[0].isDefault);
    QVERIFY(seen.buttons[0].focused);
    QVERIFY(!seen.buttons[1].visible);
    QVERIFY(!seen.buttons[2].visible);
    QCOMPARE(seen.pictures, QStringList{"ErrorImage"});
    QVERIFY(!seen.checkBoxVisible);
    QCOMPARE(seen.clientHeight, kDesignedClientHeight - kCheckBoxHeight);
    QCOMPARE(seen.memoLines, 1);
    QCOMPARE(seen.memo.height(), kDesignedMemoHeight);

    // Title bar with no icons at all.
    QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowTitleHint));
    for (Qt::WindowType icon : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint,
                                Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint}) {
        QVERIFY(!flags.testFlag(icon));
    }
}

void MessageDialogTest::buttons_data() {
    QTest::addColumn<QString>("captions");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QStringList>(
        "shownCaptions");  // FirstButton, SecondButton, ThirdButton in turn
    QTest::addColumn<int>("expectedDefault");
    QTest::addColumn<QString>("press");  // "Enter", "Space" or the number of a button to click
    QTest::addColumn<int>("expectedResult");

    const QStringList yesNoCancel{"Yes", "No", "Cancel"};
    QTest::newRow("three, default 3, Enter")
        << "Yes\nNo\nCancel" << 3 << yesNoCancel << 3 << "Enter" << 3;
    QTest::newRow("three, default 3, click")
        << "Yes\nNo\nCancel" << 3 << yesNoCancel << 3 << "3" << 3;
    QTest::newRow("two, default 5 lowered to 2")
        << "Retry\nCancel" << 5 << QStringList{"Retry", "Cancel"} << 2 << "Space" << 2;
    QTest::newRow("three, default 0") << "Yes\nNo\nCancel" << 0 << yesNoCancel << 1 << "Space" << 1;
    QTest::newRow("three, negative default")
        << "Yes\nNo\nCancel" << -7 << yesNoCancel << 1 << "2" << 2;
    QTest::newRow("CR LF separated")
        << "A\r\nB\r\nC" << 2 << QStringList{"A", "B", "C"} << 2 << "3" << 3;
    QTest::newRow("CR separated") << "A\rB" << 1 << QStringList{"A", "B"} << 1 << "Enter" << 1;
    QTest::newRow("final line break adds no button")
        << "A\nB\n"
        << 3 << QStringList{"A", "B"} << 2 << "Enter" << 2;
    QTest::newRow("one caption, default 3")
        << "Close" << 3 << QStringList{"Close"} << 1 << "Space" << 1;
    QTest::newRow("four captions keep the designed OK")
        << "A\nB\nC\nD" << 3 << QStringList{"OK"} << 1 << "Enter" << 1;
    QTest::newRow("no caption keeps the designed OK")
        << "" << 2 << QStringList{"OK"} << 1 << "1" << 1;
}

void MessageDialogTest::buttons() {
    QFETCH(QString, captions);
    QFETCH(int, defaultButton);
    QFETCH(QStringList, shownCaptions);
    QFETCH(int, expectedDefault);
    QFETCH(QString, press);
    QFETCH(int, expectedResult);

    Call call;
    call.buttons = captions;
    call.defaultButton = defaultButton;
    FormSnapshot seen;
    const DialogRun run = ShowAndAct(call, seen, [&](MessageDialog& form) {
        if (press == "Enter") {
            PressFocused(form, Qt::Key_Return);
        } else if (press == "Space") {
            PressFocused(form, Qt::Key_Space);
        } else {
            QTest::mouseClick(ButtonNumber(form, press.toInt()), Qt::LeftButton);
        }
    });
    QVERIFY(!run.timedOut);
    QCOMPARE(run.result, expectedResult);

    const auto shown = static_cast<int>(shownCaptions.size());
    int defaults = 0;
    for (int i = 0; i < 3; ++i) {
        const ButtonState& button = seen.buttons[i];
        QCOMPARE(button.visible, i < shown);
        if (button.visible) QCOMPARE(button.text, shownCaptions[i]);
        QCOMPARE(button.isDefault, i + 1 == expectedDefault);
        QCOMPARE(button.focused, i + 1 == expectedDefault);
        defaults += button.isDefault ? 1 : 0;
    }
    QCOMPARE(defaults, 1);

    // Right to left in caption order, 88 apart, 15 from the right edge, all inside.
    const QRect first = seen.buttons[0].geometry;
    QCOMPARE(seen.clientWidth - (first.x() + kButtonWidth), kButtonRightMargin);
    QCOMPARE(seen.buttons[1].geometry.x(), first.x() - kButtonStep);
    QCOMPARE(seen.buttons[2].geometry.x(), first.x() - 2 * kButtonStep);
    QVERIFY(seen.buttons[shown - 1].geometry.x() >= 13);
    QVERIFY(seen.outerWidth >= MessageDialog::kMinOuterWidth + (shown - 1) * kButtonStep);
}

void MessageDialogTest::pictures_data() {
    QTest::addColumn<int>("iconKind");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("1 question") << 1 << QStringList{"QuestionImage"};
    QTest::newRow("2 warning") << 2 << QStringList{"WarningImage"};
    QTest::newRow("3 error") << 3 << QStringList{"ErrorImage"};
    QTest::newRow("0 none") << 0 << QStringList{};
    QTest::newRow("4 none") << 4 << QStringList{};
    QTest::newRow("-1 none") << -1 << QStringList{};
}

void MessageDialogTest::pictures() {
    QFETCH(int, iconKind);
    QFETCH(QStringList, shown);
    Call call;
    call.iconKind = iconKind;
    FormSnapshot seen;
    const DialogRun run = ShowAndAct(call, seen, ClickButton1);
    QCOMPARE(run.result, 1);
    QCOMPARE(seen.pictures, shown);
    QCOMPARE(seen.memo.topLeft(), QPoint(kMemoLeft, kMemoTop));
}

void MessageDialogTest::heightRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("displayedLines");
    QTest::newRow("one line") << "Hello" << 1;
    QTest::newRow("three lines, LF") << "one\ntwo\nthree" << 3;
    QTest::newRow("four lines, CR LF") << "one\r\ntwo\r\nthree\r\nfour" << 4;
    QTest::newRow("four lines, CR") << "one\rtwo\rthree\rfour" << 4;
    QTest::newRow("final line break not counted") << "one\ntwo\nthree\nfour\n" << 4;
    QTest::newRow("only line breaks") << "\n\n\n" << 3;
    QTest::newRow("eight lines") << "1\n2\n3\n4\n5\n6\n7\n8" << 8;
}

void MessageDialogTest::heightRule() {
    QFETCH(QString, message);
    QFETCH(int, displayedLines);
    Call call;
    call.text = message;
    FormSnapshot seen;
    QCOMPARE(ShowAndAct(call, seen, ClickButton1).result, 1);

    const int needed = displayedLines * seen.lineHeight;
    const int excess = std::max(0, needed - kDesignedMemoHeight);
    QCOMPARE(seen.memoLines, displayedLines);
    QCOMPARE(seen.memo.height(), std::max(needed, kDesignedMemoHeight));
    QCOMPARE(seen.clientHeight, kDesignedClientHeight - kCheckBoxHeight + excess);
    // Every line shows: the memo's own layout ends within the memo.
    QVERIFY2(seen.lastLineBottom <= seen.memo.height(),
             qPrintable(QString("last line ends at %1").arg(seen.lastLineBottom)));
}

void MessageDialogTest::widthRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("captions");
    QTest::addColumn<int>("minOuterWidth");
    QTest::newRow("empty message") << ""
                                   << "OK" << 109;
    QTest::newRow("empty message, two buttons") << ""
                                                << "OK\nCancel" << 197;
    QTest::newRow("empty message, three buttons") << ""
                                                  << "Yes\nNo\nCancel" << 285;
    QTest::newRow("short word") << "Hi"
                                << "OK" << 109;
    QTest::newRow("widest of three lines") << "a\nThe widest line of all three\nbb"
                                           << "OK" << 109;
    QTest::newRow("the update procedure's message") << kUpdateMessage << "OK" << 109;
    QTest::newRow("short word, three buttons") << "Hi"
                                               << "Yes\nNo\nCancel" << 285;
}

void MessageDialogTest::widthRule() {
    QFETCH(QString, message);
    QFETCH(QString, captions);
    QFETCH(int, minOuterWidth);
    FormSnapshot seen;
    QFont font;
    const DialogRun run = DriveDialog(
        [&] { return ShowMessageDialog("Width", message, captions, 0, 1, "0", nullptr); },
        [&](MessageDialog& form) {
            seen = TakeSnapshot(form);
            font = form.font();
            ClickButton1(form);
        });
    QCOMPARE(run.result, 1);

    // Widest line plus 6, unless the minimum width holds the form wider.
    const int fitted = kMemoLeft + WidestLine(font, message) + 6 + kMarginRightOfMemo;
    const int expectedClient = std::max(fitted, minOuterWidth - kFrameWidth);
    QVERIFY2(
        std::abs(seen.clientWidth - expectedClient) <= 1,
        qPrintable(
            QString("client width %1, expected %2").arg(seen.clientWidth).arg(expectedClient)));
    QCOMPARE(seen.memo.width(), seen.clientWidth - kMemoLeft - kMarginRightOfMemo);
    QVERIFY(seen.outerWidth >= minOuterWidth);
    if (message.isEmpty()) {
        QCOMPARE(seen.outerWidth,
                 std::max(minOuterWidth, kMemoLeft + 6 + kMarginRightOfMemo + kFrameWidth));
        if (minOuterWidth == 109) QCOMPARE(seen.memo.width(), 6);
    }
    QCOMPARE(seen.memoLines, static_cast<int>(message.count('\n')) + (message.isEmpty() ? 0 : 1));
}

void MessageDialogTest::longLineWrapsWithoutWidening_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("words") << QString("All work and no play makes a dull boy. ").repeated(12);
    QTest::newRow("one unbroken word") << QString("x").repeated(400);
}

void MessageDialogTest::longLineWrapsWithoutWidening() {
    QFETCH(QString, message);
    Call call;
    call.text = message;
    FormSnapshot seen;
    QCOMPARE(ShowAndAct(call, seen, ClickButton1).result, 1);
    QVERIFY(seen.memoLines >= 2);
    QVERIFY(seen.clientWidth <= kDesignedClientWidth);
    QVERIFY(seen.clientWidth >= kDesignedClientWidth - kMemoLeft);
    // The lines at the final width are the ones the height was fitted to.
    QCOMPARE(seen.memo.height(), std::max(seen.memoLines * seen.lineHeight, kDesignedMemoHeight));
}

void MessageDialogTest::checkBox_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("hasState");
    QTest::addColumn<bool>("stateIn");
    QTest::addColumn<bool>("toggle");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("stateOut");
    QTest::newRow("shown checked, user unchecks")
        << "Do not ask again" << true << true << true << true << false;
    QTest::newRow("shown unchecked, user checks")
        << "Remember" << true << false << true << true << true;
    QTest::newRow("shown checked, left alone")
        << "Remember" << true << true << false << true << true;
    QTest::newRow("caption 0 hides and writes false")
        << "0" << true << true << false << false << false;
    QTest::newRow("caption ' 0' is a caption") << " 0" << true << false << false << true << false;
    QTest::newRow("no state pointer hides")
        << "Remember" << false << false << false << false << false;
}

void MessageDialogTest::checkBox() {
    QFETCH(QString, caption);
    QFETCH(bool, hasState);
    QFETCH(bool, stateIn);
    QFETCH(bool, toggle);
    QFETCH(bool, shown);
    QFETCH(bool, stateOut);

    bool state = stateIn;
    Call call;
    call.text = "one\ntwo\nthree\nfour\nfive";  // the memo grows; the check box stays put
    call.checkBoxCaption = caption;
    call.checkBoxState = hasState ? &state : nullptr;
    FormSnapshot seen;
    const DialogRun run = ShowAndAct(call, seen, [&](MessageDialog& form) {
        if (toggle) QTest::mouseClick(form.CheckBox, Qt::LeftButton, {}, QPoint(6, 8));
        ClickButton1(form);
    });
    QCOMPARE(run.result, 1);
    QCOMPARE(seen.checkBoxVisible, shown);
    if (shown) {
        QCOMPARE(seen.checkBoxText, caption);
        QCOMPARE(seen.checkBoxChecked, stateIn);
    }
    if (hasState) QCOMPARE(state, stateOut);
    QCOMPARE(seen.checkBox, QRect(kMemoLeft, 70, 304, kCheckBoxHeight));
    const int excess = std::max(0, 5 * seen.lineHeight - kDesignedMemoHeight);
    QCOMPARE(seen.clientHeight, kDesignedClientHeight + excess - (shown ? 0 : kCheckBoxHeight));
}

void MessageDialogTest::closingBeforeAClickIsRefused() {
    bool closed = true;
    bool openAfterClose = false;
    bool openAfterEscape = false;
    const DialogRun run = DriveDialog(
        [] { return ShowMessageDialog("Error", kUpdateMessage, "OK\nCancel", 3, 2, "0", nullptr); },
        [&](MessageDialog& form) {
            closed = form.close();
            openAfterClose = form.isVisible();
            PressFocused(form, Qt::Key_Escape);
            openAfterEscape = form.isVisible();
            QTest::mouseClick(form.SecondButton, Qt::LeftButton);
        });
    QVERIFY(!run.timedOut);
    QVERIFY(!closed);
    QVERIFY(openAfterClose);
    QVERIFY(openAfterEscape);
    QCOMPARE(run.result, 2);
}

void MessageDialogTest::tabMovesBetweenButtonsAndCheckBox() {
    bool state = false;
    QStringList focusOrder;
    const DialogRun run = DriveDialog(
        [&] { return ShowMessageDialog("Tab", "Message", "A\nB\nC", 0, 1, "Check", &state); },
        [&](MessageDialog& form) {
            for (int i = 0; i < 4; ++i) {
                focusOrder << form.focusWidget()->objectName();
                PressFocused(form, Qt::Key_Tab);
            }
            // Back on the check box: Space ticks it, Enter presses the default button.
            PressFocused(form, Qt::Key_Space);
            focusOrder << form.focusWidget()->objectName();
            PressFocused(form, Qt::Key_Return);
        });
    QVERIFY(!run.timedOut);
    QCOMPARE(focusOrder, (QStringList{"FirstButton", "SecondButton", "ThirdButton", "CheckBox",
                                      "FirstButton"}));
    QCOMPARE(run.result, 1);
}

void MessageDialogTest::placement_data() {
    const QRect work = WorkArea();
    QTest::addColumn<QRect>("activeWindow");  // none when invalid
    QTest::addColumn<int>("messageLines");
    QTest::addColumn<QString>("expect");
    QTest::newRow("no active window: centred on the work area") << QRect() << 1 << "centred";
    QTest::newRow("centred over the active window") << (QRect(100, 80, 500, 400)) << 1 << "centred";
    QTest::newRow("kept inside the right and bottom edges")
        << (QRect(work.width() - 150, work.height() - 100, 400, 300)) << 1 << "far edges";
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
        over = owner->frameGeometry();
    } else {
        QTRY_COMPARE(QApplication::activeWindow(), nullptr);
    }
    QStringList lines;
    for (int i = 0; i < messageLines; ++i) lines << QString("line %1").arg(i);
    Call call;
    call.text = lines.join('\n');
    FormSnapshot seen;
    QCOMPARE(ShowAndAct(call, seen, ClickButton1).result, 1);

    const QRect work = WorkArea();
    QVERIFY(seen.left >= 0 && seen.left + seen.outerWidth <= work.width());
    QVERIFY(seen.top >= 0 && seen.top + seen.outerHeight <= work.height());
    if (expect == "centred") {
        QVERIFY(std::abs(2 * seen.left + seen.outerWidth - (2 * over.x() + over.width())) <= 1);
        QVERIFY(std::abs(2 * seen.top + seen.outerHeight - (2 * over.y() + over.height())) <= 1);
    } else if (expect == "far edges") {
        QCOMPARE(seen.left + seen.outerWidth, work.width());
        QCOMPARE(seen.top + seen.outerHeight, work.height());
    } else if (expect == "origin") {
        QCOMPARE(QPoint(seen.left, seen.top), QPoint(0, 0));
    } else {
        // Grown to the work-area height, then lowered by the hidden check box.
        QCOMPARE(seen.outerHeight, work.height() - kCheckBoxHeight);
        QVERIFY(std::abs(2 * seen.top + seen.outerHeight - (2 * over.y() + over.height())) <= 1);
        QCOMPARE(seen.memo.height(), messageLines * seen.lineHeight);
    }
}

void MessageDialogTest::badInput_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("captions");
    QTest::addColumn<int>("iconKind");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("checkBoxCaption");
    QTest::addColumn<bool>("hasState");

    QStringList thousands;
    for (int i = 0; i < 5000; ++i) thousands << QString("line number %1 of many").arg(i);
    QTest::newRow("everything empty") << ""
                                      << "" << 0 << 0 << "" << true;
    QTest::newRow("only line breaks") << "\r\n\r\n\r\n\n\r"
                                      << "\n\n"
                                      << 1 << 2 << "\r\n"
                                      << true;
    QTest::newRow("very long unbroken line")
        << QString("W").repeated(100000) << "OK" << 2 << 1 << "0" << false;
    QTest::newRow("thousands of lines")
        << thousands.join("\r\n") << "A\nB\nC" << 3 << 3 << "Keep" << true;
    QTest::newRow("non-Latin text")
        << QString::fromUtf8("Ошибка 错误 خطأ エラー 🚀\nשגיאה") << QString::fromUtf8("确定\nОтмена")
        << 3 << 2 << QString::fromUtf8("Не спрашивать") << true;
    QTest::newRow("extreme numbers") << "Message"
                                     << "A\nB\nC" << INT_MIN << INT_MAX << "Box" << false;
    QTest::newRow("lowest default") << "Message"
                                    << "A\nB\nC" << INT_MAX << INT_MIN << "0" << true;
}

void MessageDialogTest::badInput() {
    QFETCH(QString, text);
    QFETCH(QString, captions);
    QFETCH(int, iconKind);
    QFETCH(int, defaultButton);
    QFETCH(QString, checkBoxCaption);
    QFETCH(bool, hasState);

    bool state = true;
    Call call{"Caption",
              text,
              captions,
              iconKind,
              defaultButton,
              checkBoxCaption,
              hasState ? &state : nullptr};
    FormSnapshot seen;
    const DialogRun run =
        ShowAndAct(call, seen, [](MessageDialog& form) { PressFocused(form, Qt::Key_Return); });
    QVERIFY(!run.timedOut);
    int defaultNumber = 0;
    for (int i = 0; i < 3; ++i) {
        if (seen.buttons[i].isDefault) defaultNumber = i + 1;
    }
    QCOMPARE(run.result, defaultNumber);
    const QRect work = WorkArea();
    QVERIFY(seen.left >= 0 && seen.left + seen.outerWidth <= work.width());
    QVERIFY(seen.top >= 0 && seen.top + seen.outerHeight <= work.height());
    QVERIFY(seen.outerWidth >= MessageDialog::kMinOuterWidth);
    QVERIFY(seen.outerWidth <= MessageDialog::kMaxOuterWidth);
    QVERIFY(seen.pictures.size() <= 1);
}

QTEST_MAIN(MessageDialogTest)
#include "MessageDialogTest.moc"
