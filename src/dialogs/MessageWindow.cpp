/*
 * Builds a modal message box whose size follows its text, and returns the clicked button's result.
 * ShowMessageWindow fills the memo, measures the wrapped lines, grows the height, narrows the
 * width, sets up buttons and check box, then places the window and blocks in exec(). The order
 * matters: lines are counted at the memo's width before narrowing, and SetOuterSize applies the
 * anchors at once, so each step reads child sizes the previous one left. Close events are refused
 * until ButtonClick has run.
 */
#include "dialogs/MessageWindow.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "app/AppFont.h"
#include "dialogs/DialogPictures.h"
#include "ui_MessageWindow.h"

// Set by ShowMessageWindow while its form exists; it does not own the form.
TMessageForm* MessageForm = nullptr;

namespace {

// The text whose height in the form's font is the height of one memo line.
const QString kMeasuringText =
    QStringLiteral("Abcdefghijklmnopqrstuvwxyz1234567890!@#$%^&*(){}[];':,./<>?|`~");
// Room the memo keeps beside its widest line.
constexpr int kWidestLineAllowance = 6;
// Each extra button needs this much more width (75 wide and 13 apart).
constexpr int kButtonStep = 88;
// The memo's inner margin left and right of the text; none above or below, so
// that N lines fit exactly into N line heights.
constexpr int kMemoSideMargin = 2;

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Splits at CR LF, CR or LF; a final line break adds no line and an empty
// text gives none.
const QRegularExpression& LineBreak() {
    // CR LF stands first in the alternation, so the pair counts as one break, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return lineBreak;
}

QStringList SplitLines(const QString& text) {
    // split() returns at least one element even for an empty text, so last() is valid. Only one
    // empty end is dropped: "Yes\nNo\n" gives two captions.
    QStringList lines = text.split(LineBreak());
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The count is 64-bit so that multiplying it by the line height does not overflow for a huge text.
struct DisplayedLines {
    qint64 count = 0;
    int widest = 0;
};

// The lines the memo shows after word wrapping at its present width, without
// a final empty line, and the width of the widest of them.
DisplayedLines MeasureDisplayedLines(QTextEdit& memo) {
    QTextDocument& document = *memo.document();
    document.setTextWidth(memo.width());
    document.documentLayout()->documentSize();  // lays out every block
    DisplayedLines lines;
    qreal widest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.next().isValid() && block.text().isEmpty()) break;
        const QTextLayout& layout = *block.layout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            widest = std::max(widest, layout.lineAt(i).naturalTextWidth());
        }
        lines.count += layout.lineCount();
    }
    // Rounded up, so that a fraction of a pixel does not make the memo too narrow for its widest
    // line.
    lines.widest = static_cast<int>(std::ceil(widest));
    return lines;
}

void SetMemoText(QTextEdit& memo, const QString& text) {
    memo.setPlainText(QString(text).replace(LineBreak(), QStringLiteral("\n")));
    QTextFrameFormat margins = memo.document()->rootFrame()->frameFormat();
    margins.setTopMargin(0);
    margins.setBottomMargin(0);
    margins.setLeftMargin(kMemoSideMargin);
    margins.setRightMargin(kMemoSideMargin);
    memo.document()->rootFrame()->setFrameFormat(margins);
}

// Brings a 64-bit height into the range Qt accepts for a widget before it is narrowed to int.
int ClampToInt(qint64 value) {
    return static_cast<int>(std::clamp<qint64>(value, 0, QWIDGETSIZE_MAX));
}

// Centres the outer rectangle over `over`, then keeps it inside a work area
// of the given size that starts at the screen's origin.
int PlaceAlong(int overStart, int overLength, int length, int workAreaLength) {
    int start = overStart + (overLength - length) / 2;
    // With start 1700, length 400 and a work area of 1920 the end would be 2100, so start moves
    // back to 1520.
    if (start + length > workAreaLength) start = workAreaLength - length;
    // Done last: a window longer than the work area starts at 0 and runs over the far end.
    return std::max(start, 0);
}

}  // namespace

TMessageForm::TMessageForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::TMessageForm>()) {
    ui_->setupUi(this);
    ButtonPanel = ui_->ButtonPanel;
    Button1 = ui_->Button1;
    Button2 = ui_->Button2;
    Button3 = ui_->Button3;
    ErrorImage = ui_->ErrorImage;
    WarningImage = ui_->WarningImage;
    QuestionImage = ui_->QuestionImage;
    MessagePanel = ui_->MessagePanel;
    CheckBox = ui_->CheckBox;
    Memo = ui_->Memo;

    setFont(DesignedFont());
    MessagePanel->setBackgroundRole(QPalette::Base);
    ErrorImage->setPixmap(QPixmap::fromImage(ErrorPicture()));
    WarningImage->setPixmap(QPixmap::fromImage(WarningPicture()));
    QuestionImage->setPixmap(QPixmap::fromImage(QuestionPicture()));

    // Outer containers first: the memo follows the message panel.
    anchors_.Anchor(MessagePanel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors_.Anchor(ButtonPanel, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors_.Anchor(Memo, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    for (QPushButton* button : {Button1, Button2, Button3}) {
        anchors_.Anchor(button, Qt::TopEdge | Qt::RightEdge);
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    }

    setMinimumSize(kMinOuterWidth - kFrameAllowance.width(),
                   kMinOuterHeight - kFrameAllowance.height());
    // Without a screen WorkArea() is empty and the difference negative; the minimum height then
    // becomes the maximum too, keeping the range valid.
    setMaximumSize(kMaxOuterWidth - kFrameAllowance.width(),
                   std::max(minimumHeight(), WorkArea().height() - kFrameAllowance.height()));
}

// Defined here because destroying ui_ needs the complete type from ui_MessageWindow.h.
TMessageForm::~TMessageForm() = default;

void TMessageForm::SetOuterSize(int outerWidth, int outerHeight) {
    // Qt delays the resize event of a hidden widget until it is shown, so the anchors are applied
    // directly for callers that read child sizes before exec().
    resize(outerWidth - kFrameAllowance.width(), outerHeight - kFrameAllowance.height());
    ApplyAnchors();
}

void TMessageForm::SetMinOuterWidth(int outerWidth) {
    // Capped at the maximum width so the limits never cross; a window narrower than the new
    // minimum is widened by Qt at once.
    setMinimumWidth(std::min(outerWidth - kFrameAllowance.width(), maximumWidth()));
    ApplyAnchors();
}

void TMessageForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimizing, and must
    // not move the focus.
    if (!event->spontaneous()) FormShow();
}

void TMessageForm::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

void TMessageForm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ApplyAnchors();
}

void TMessageForm::FormShow() {
    for (QPushButton* button : {Button1, Button2, Button3}) {
        if (button->isDefault()) button->setFocus();
    }
}

void TMessageForm::FormCloseQuery(bool& canClose) const {
    canClose = ButtonClicked;
}

void TMessageForm::ButtonClick(const QPushButton* button) {
    // Set before done(), so that a close event it raises passes FormCloseQuery.
    ButtonClicked = true;
    done(button->property("modalResult").toInt());
}

int ShowMessageWindow(const QString& MessageCaption, const QString& MessageText,
                      const QString& ButtonCaptions, int IconKind, int DefaultButton,
                      const QString& CheckBoxCaption, bool* CheckBoxState) {
    const QStringList captions = SplitLines(ButtonCaptions);
    auto form = std::make_unique<TMessageForm>();
    MessageForm = form.get();

    form->setWindowTitle(MessageCaption);
    SetMemoText(*form->Memo, MessageText);

    const int lineHeight =
        QFontMetrics(form->font()).size(Qt::TextSingleLine, kMeasuringText).height();

    const DisplayedLines lines = MeasureDisplayedLines(*form->Memo);
    const qint64 linesHeight = lines.count * lineHeight;
    if (linesHeight > form->Memo->height()) {
        // Computed before the resize, while the memo has its old height: text of 160 in a memo of
        // 60 adds 100 to the window.
        const qint64 grownHeight = qint64(form->OuterHeight()) + linesHeight - form->Memo->height();
        form->SetOuterSize(form->OuterWidth(), ClampToInt(grownHeight));
        // The memo has no bottom anchor, so growing the window leaves its height alone and it is
        // set here.
        form->Memo->resize(form->Memo->width(), ClampToInt(linesHeight));
    }

    // The memo's side margins take 4 of the 6 allowed pixels.
    const int neededWidth = lines.widest + kWidestLineAllowance;
    if (form->Memo->width() > neededWidth) {
        // The memo is anchored on both sides and narrows with the window: a memo of 400 that needs
        // 206 takes 194 off the outer width. The form's minimum width still limits this.
        form->SetOuterSize(form->OuterWidth() - (form->Memo->width() - neededWidth),
                           form->OuterHeight());
    }

    switch (IconKind) {
        case 1:
            form->QuestionImage->show();
            break;
        case 2:
            form->WarningImage->show();
            break;
        case 3:
            form->ErrorImage->show();
            break;
        default:
            break;
    }

    const auto buttonCount = captions.size();
    // With no caption or more than three, the buttons keep their texts and visibility from the
    // form.
    if (buttonCount >= 1 && buttonCount <= 3) {
        int minWidth = TMessageForm::kMinOuterWidth;
        if (buttonCount == 3) {
            form->Button3->setText(captions[2]);
            form->Button3->show();
            minWidth += kButtonStep;
        }
        if (buttonCount >= 2) {
            form->Button2->setText(captions[1]);
            form->Button2->show();
            minWidth += kButtonStep;
        }
        form->Button1->setText(captions[0]);
        // May widen the window again after the narrowing above: three captions raise the minimum
        // by 176, whatever the text needs.
        form->SetMinOuterWidth(minWidth);
    }

    // Buttons beyond the third never show, so a default among them falls back to Button1.
    const auto shownButtons = buttonCount > 3 ? 1 : buttonCount;
    // With two captions a DefaultButton of 3 becomes 2; with four it becomes 1.
    const qsizetype defaultButton = std::min<qsizetype>(DefaultButton, shownButtons);
    // Zero and negative values also select Button1, so exactly one button is the default.
    form->Button1->setDefault(defaultButton != 2 && defaultButton != 3);
    form->Button2->setDefault(defaultButton == 2);
    form->Button3->setDefault(defaultButton == 3);

    // The caption "0" means no check box, as does a null state pointer.
    if (CheckBoxCaption != QLatin1String("0") && CheckBoxState != nullptr) {
        form->CheckBox->setText(CheckBoxCaption);
        form->CheckBox->setChecked(*CheckBoxState);
    } else {
        form->CheckBox->hide();
        // A hidden widget keeps its height, so it can still be read here to take the unused strip
        // off the window.
        form->SetOuterSize(form->OuterWidth(), form->OuterHeight() - form->CheckBox->height());
    }

    const QRect workArea = WorkArea();
    const QWidget* active = QApplication::activeWindow();
    // Without an active window of this application the box is centred in the work area.
    const QRect over = active ? active->frameGeometry() : workArea;
    form->move(PlaceAlong(over.x(), over.width(), form->OuterWidth(), workArea.width()),
               PlaceAlong(over.y(), over.height(), form->OuterHeight(), workArea.height()));

    // Comes after all sizing, since it sets minimum and maximum to the present size and would
    // block any later SetOuterSize.
    form->setFixedSize(form->size());
    const int modalResult = form->exec();

    // Written back whichever button ended the window, so callers must check the result if only
    // some buttons should count.
    if (CheckBoxState != nullptr) *CheckBoxState = form->CheckBox->isChecked();

    // Cleared before the form is destroyed, so the global never points to a deleted form.
    MessageForm = nullptr;
    form.reset();
    return modalResult;
}
