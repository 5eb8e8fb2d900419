/*
 * Shows a message in a modal dialog sized to its text and reports the button pressed.
 * ShowMessageDialog fills the memo, measures its wrapped lines and passes the figures to
 * LayOutMessageDialog, then applies the resulting size and position before it runs the dialog.
 * Sizes called outer include the frame allowance, which is subtracted before they reach Qt as
 * client sizes. The anchors recorded in the constructor place the controls when the size changes,
 * and a button's click stores the answer that is returned in the end.
 */
#include "window/dialog/MessageDialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "ui_MessageDialog.h"
#include "window-model/MessageDialogGeometry.h"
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

// Without a primary screen this is an empty rectangle, and the constructor's maximum height falls
// back to the minimum height.
QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

const QRegularExpression& LineBreak() {
    // The pair \r\n is tried first; otherwise one such line end would become two breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    return lineBreak;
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
        // A text that ends in a break leaves an empty last block: "A\n" counts as one line,
        // "A\n\n" as two and an empty text as none.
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
    // The margins go in after the text, because setPlainText clears the document and its root
    // frame's format with it.
    QTextFrameFormat margins = memo.document()->rootFrame()->frameFormat();
    margins.setTopMargin(0);
    margins.setBottomMargin(0);
    margins.setLeftMargin(kMemoSideMargin);
    margins.setRightMargin(kMemoSideMargin);
    memo.document()->rootFrame()->setFrameFormat(margins);
}

}  // namespace

// CustomizeWindowHint switches off the default title bar controls, which leaves a title without a
// close button.
MessageDialog::MessageDialog(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      ui_(std::make_unique<Ui::MessageDialog>()) {
    ui_->setupUi(this);
    ButtonPanel = ui_->ButtonPanel;
    OkButton = ui_->OkButton;
    ReportButton = ui_->ReportButton;
    ReportButton->setText(QString::fromUtf8(SaveReportLabel));
    ErrorImage = ui_->ErrorImage;
    WarningImage = ui_->WarningImage;
    MessagePanel = ui_->MessagePanel;
    MessageView = ui_->MessageView;

    setFont(DesignedFont());
    MessagePanel->setBackgroundRole(QPalette::Base);
    ErrorImage->setPixmap(QPixmap::fromImage(ErrorPicture()));
    WarningImage->setPixmap(QPixmap::fromImage(WarningPicture()));

    // Outer containers first: the memo follows the message panel.
    anchors_.Anchor(MessagePanel, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
    anchors_.Anchor(ButtonPanel, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
    // Without the bottom edge the memo keeps its height when the anchors are applied, so the
    // height ShowMessageDialog gives it lasts.
    anchors_.Anchor(MessageView, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors_.Anchor(OkButton, Qt::TopEdge | Qt::RightEdge);
    anchors_.Anchor(ReportButton, Qt::TopEdge | Qt::RightEdge);
    connect(OkButton, &QPushButton::clicked, this, [this] {
        answer_ = DialogAnswer::Ok;
        accept();
    });
    connect(ReportButton, &QPushButton::clicked, this, [this] {
        // Read at the time of the click, so OfferSecondButton can still change it after this
        // connection is made.
        answer_ = secondAnswer_;
        accept();
    });

    // In client pixels the minimum is 109 - 6 = 103 wide and 144 - 29 = 115 high.
    setMinimumSize(kMinOuterWidth - kFrameAllowance.width(),
                   kMinOuterHeight - kFrameAllowance.height());
    // The width is limited to 410 - 6 = 404. The height may fill the work area, 1011 for an area
    // 1040 high, but does not drop below the minimum.
    setMaximumSize(kMaxOuterWidth - kFrameAllowance.width(),
                   std::max(minimumHeight(), WorkArea().height() - kFrameAllowance.height()));
}

// Defined here because the unique_ptr needs the complete Ui::MessageDialog to delete it.
MessageDialog::~MessageDialog() = default;

void MessageDialog::OfferSecondButton(DialogButtons buttons) {
    ReportButton->setVisible(buttons != DialogButtons::Ok);
    if (buttons == DialogButtons::Ok) return;
    ReportButton->setText(QString::fromUtf8(SecondButtonLabel(buttons)));
    secondAnswer_ = SecondButtonAnswer(buttons);
}

void MessageDialog::SetOuterSize(int outerWidth, int outerHeight) {
    resize(outerWidth - kFrameAllowance.width(), outerHeight - kFrameAllowance.height());
    // A hidden widget gets its resize event only when it is about to be shown, so the controls are
    // placed directly.
    ApplyAnchors();
}

void MessageDialog::SetMinOuterWidth(int outerWidth) {
    // Capped so that the minimum does not pass the maximum: with a maximum of 404, an outer width
    // of 500 gives 404 and not 494.
    setMinimumWidth(std::min(outerWidth - kFrameAllowance.width(), maximumWidth()));
    ApplyAnchors();
}

void MessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // the focus then stays where it was.
    if (!event->spontaneous()) OkButton->setFocus();
}

void MessageDialog::closeEvent(QCloseEvent* event) {
    // A close request from the window system is refused until a button has stored an answer.
    event->setAccepted(answer_.has_value());
}

void MessageDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    ApplyAnchors();
}

DialogAnswer ShowMessageDialog(const QString& caption, const QString& text, DialogIcon icon,
                               DialogButtons buttons) {
    auto dialog = std::make_unique<MessageDialog>();
    ShownMessageDialog = dialog.get();

    dialog->setWindowTitle(caption);
    SetMemoText(*dialog->MessageView, text);
    (icon == DialogIcon::Error ? dialog->ErrorImage : dialog->WarningImage)->show();
    dialog->OfferSecondButton(buttons);

    const int lineHeight =
        QFontMetrics(dialog->font()).size(Qt::TextSingleLine, kMeasuringText).height();
    // Measured at the designed width; the shared geometry fits the dialog to it.
    const DisplayedLines lines = MeasureDisplayedLines(*dialog->MessageView);

    const QRect workArea = WorkArea();
    // Read before exec, while the new dialog is still hidden and cannot itself be the active
    // window.
    const QWidget* active = QApplication::activeWindow();
    const QRect over = active ? active->frameGeometry() : workArea;
    MessageDialogMeasures measures;
    measures.displayedLines = lines.count;
    measures.lineHeight = lineHeight;
    measures.widestLine = lines.widest;
    measures.frameWidth = MessageDialog::kFrameAllowance.width();
    measures.frameHeight = MessageDialog::kFrameAllowance.height();
    measures.over = {over.x(), over.y(), over.width(), over.height()};
    measures.workAreaWidth = workArea.width();
    measures.workAreaHeight = workArea.height();
    measures.buttons = buttons;
    const MessageDialogLayout layout = LayOutMessageDialog(measures);
    dialog->SetMinOuterWidth(layout.minOuterWidth);
    dialog->SetOuterSize(layout.outer.width, layout.outer.height);
    // Comes after SetOuterSize, whose anchors set the memo's width; just the height is taken from
    // the layout.
    dialog->MessageView->resize(dialog->MessageView->width(), layout.memo.height);
    dialog->move(layout.outer.left, layout.outer.top);

    dialog->setFixedSize(dialog->size());
    dialog->exec();

    ShownMessageDialog = nullptr;
    // Should exec return without a button having been pressed, the answer is OK.
    return dialog->Answer().value_or(DialogAnswer::Ok);
}
