#include "window/dialog/MessageDialog.h"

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

#include "dialog-layout/MessageDialogGeometry.h"
#include "ui_MessageDialog.h"
#include "window/dialog/DesignedFont.h"
#include "window/dialog/DialogPictures.h"

MessageDialog* ShownMessageDialog = nullptr;

namespace {

// The text whose height in the dialog's font is the height of one memo line.
const QString kMeasuringText =
    QStringLiteral("Abcdefghijklmnopqrstuvwxyz1234567890!@#$%^&*(){}[];':,./<>?|`~");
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
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return lineBreak;
}

QStringList SplitLines(const QString& text) {
    QStringList lines = text.split(LineBreak());
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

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

}  // namespace

MessageDialog::MessageDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::MessageDialog>()) {
    ui_->setupUi(this);
    ButtonPanel = ui_->ButtonPanel;
    FirstButton = ui_->FirstButton;
    SecondButton = ui_->SecondButton;
    ThirdButton = ui_->ThirdButton;
    ErrorImage = ui_->ErrorImage;
    WarningImage = ui_->WarningImage;
    QuestionImage = ui_->QuestionImage;
    MessagePanel = ui_->MessagePanel;
    CheckBox = ui_->CheckBox;
    MessageView = ui_->MessageView;

    setFont(DesignedFont());
    MessagePanel->setBackgroundRole(QPalette::Base);
    ErrorImage->setPixmap(QPixmap::fromImage(ErrorPicture()));
    WarningImage->setPixmap(QPixmap::fromImage(WarningPicture()));
    QuestionImage->setPixmap(QPixmap::fromImage(QuestionPicture()));

    // Outer containers first: the memo follows the message panel.
    anchors_.Anchor(MessagePanel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors_.Anchor(ButtonPanel, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors_.Anchor(MessageView, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    for (QPushButton* button : {FirstButton, SecondButton, ThirdButton}) {
        anchors_.Anchor(button, Qt::TopEdge | Qt::RightEdge);
        connect(button, &QPushButton::clicked, this, [this, button] { ButtonClick(button); });
    }

    setMinimumSize(kMinOuterWidth - kFrameAllowance.width(),
                   kMinOuterHeight - kFrameAllowance.height());
    setMaximumSize(kMaxOuterWidth - kFrameAllowance.width(),
                   std::max(minimumHeight(), WorkArea().height() - kFrameAllowance.height()));
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::SetOuterSize(int outerWidth, int outerHeight) {
    resize(outerWidth - kFrameAllowance.width(), outerHeight - kFrameAllowance.height());
    ApplyAnchors();
}

void MessageDialog::SetMinOuterWidth(int outerWidth) {
    setMinimumWidth(std::min(outerWidth - kFrameAllowance.width(), maximumWidth()));
    ApplyAnchors();
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FitToContents();
}

void MessageDialog::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    CheckClose(canClose);
    event->setAccepted(canClose);
}

void MessageDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ApplyAnchors();
}

void MessageDialog::FitToContents() {
    for (QPushButton* button : {FirstButton, SecondButton, ThirdButton}) {
        if (button->isDefault()) button->setFocus();
    }
}

void MessageDialog::CheckClose(bool& canClose) const {
    canClose = ButtonClicked;
}

void MessageDialog::ButtonClick(const QPushButton* button) {
    ButtonClicked = true;
    done(button->property("modalResult").toInt());
}

int ShowMessageDialog(const QString& MessageCaption, const QString& MessageText,
                      const QString& ButtonCaptions, int IconKind, int DefaultButton,
                      const QString& CheckBoxCaption, bool* CheckBoxState) {
    const QStringList captions = SplitLines(ButtonCaptions);
    auto dialog = std::make_unique<MessageDialog>();
    ShownMessageDialog = dialog.get();

    dialog->setWindowTitle(MessageCaption);
    SetMemoText(*dialog->MessageView, MessageText);

    const int lineHeight =
        QFontMetrics(dialog->font()).size(Qt::TextSingleLine, kMeasuringText).height();

    // Measured at the designed width; the shared geometry fits the dialog to it.
    const DisplayedLines lines = MeasureDisplayedLines(*dialog->MessageView);

    switch (IconKind) {
        case 1:
            dialog->QuestionImage->show();
            break;
        case 2:
            dialog->WarningImage->show();
            break;
        case 3:
            dialog->ErrorImage->show();
            break;
        default:
            break;
    }

    const auto buttonCount = captions.size();
    if (buttonCount >= 1 && buttonCount <= 3) {
        if (buttonCount == 3) {
            dialog->ThirdButton->setText(captions[2]);
            dialog->ThirdButton->show();
        }
        if (buttonCount >= 2) {
            dialog->SecondButton->setText(captions[1]);
            dialog->SecondButton->show();
        }
        dialog->FirstButton->setText(captions[0]);
    }

    // Buttons beyond the third never show, so a default among them falls back to FirstButton.
    const auto shownButtons = buttonCount > 3 ? 1 : buttonCount;
    const qsizetype defaultButton = std::min<qsizetype>(DefaultButton, shownButtons);
    dialog->FirstButton->setDefault(defaultButton != 2 && defaultButton != 3);
    dialog->SecondButton->setDefault(defaultButton == 2);
    dialog->ThirdButton->setDefault(defaultButton == 3);

    const bool checkBoxShown = CheckBoxCaption != QLatin1String("0") && CheckBoxState != nullptr;
    if (checkBoxShown) {
        dialog->CheckBox->setText(CheckBoxCaption);
        dialog->CheckBox->setChecked(*CheckBoxState);
    } else {
        dialog->CheckBox->hide();
    }

    const QRect workArea = WorkArea();
    const QWidget* active = QApplication::activeWindow();
    const QRect over = active ? active->frameGeometry() : workArea;
    MessageDialogMeasures measures;
    measures.displayedLines = lines.count;
    measures.lineHeight = lineHeight;
    measures.widestLine = lines.widest;
    measures.buttonCount = static_cast<int>(std::min<qsizetype>(buttonCount, 4));
    measures.checkBoxShown = checkBoxShown;
    measures.frameWidth = MessageDialog::kFrameAllowance.width();
    measures.frameHeight = MessageDialog::kFrameAllowance.height();
    measures.over = {over.x(), over.y(), over.width(), over.height()};
    measures.workAreaWidth = workArea.width();
    measures.workAreaHeight = workArea.height();
    const MessageDialogLayout layout = LayOutMessageDialog(measures);
    dialog->SetMinOuterWidth(layout.minOuterWidth);
    dialog->SetOuterSize(layout.outer.width, layout.outer.height);
    dialog->MessageView->resize(dialog->MessageView->width(), layout.memo.height);
    dialog->move(layout.outer.left, layout.outer.top);

    dialog->setFixedSize(dialog->size());
    const int modalResult = dialog->exec();

    if (CheckBoxState != nullptr) *CheckBoxState = dialog->CheckBox->isChecked();

    ShownMessageDialog = nullptr;
    dialog.reset();
    return modalResult;
}
