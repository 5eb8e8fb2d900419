#include "window/MainWindow.h"

#include <QCloseEvent>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <optional>
#include <string>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "core/CommandLine.h"
#include "ui_MainWindow.h"
#include "window-model/ReportSaving.h"
#include "window/ReportFile.h"
#include "window/dialog/DesignedFont.h"
#include "window/dialog/MessageDialog.h"

// The pictures live in a static library; their registration must be pulled
// in by name (and from the global namespace).
static void InitPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace {

// The window's own icon has four of the application icon's images.
QIcon WindowIcon() {
    QIcon icon;
    for (int size : {256, 48, 32, 16})
        icon.addFile(QString(":/pictures/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

// The panels' sizes, the single device's and the rows'; the menu bar sits
// above either.
constexpr QSize kSingleSize(320, 337);
constexpr QSize kRowsSize(560, 300);
// A failure's notice, as the dialogs' error text.
const QColor kFailureColour(0xB0, 0x00, 0x20);

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

void SetText(QLabel* label, const std::string& text) {
    const QString shown = Text(text);
    if (label->text() != shown) label->setText(shown);
}

}  // namespace

MainWindow::MainWindow(const QStringList& parameters, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    InitPictures();
    ui_->setupUi(this);

    // Fixed frame with system menu and minimise box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    AddMenu();
    setFixedSize(kSingleSize + QSize(0, menuBar_->height()));
    ui_->DevicePanel->move(0, menuBar_->height());
    setFont(DesignedFont());
    setWindowIcon(WindowIcon());
    setWindowTitle(WindowTitle);

    const QPixmap picture(":/pictures/device.png");
    ui_->DevicePicture->setPixmap(
        picture.scaled(ui_->DevicePicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // One panel taking the whole bar; it starts empty. Port names come from
    // the system; they are shown as they are, never as markup.
    statusPanel_ = new QLabel(ui_->StatusBar);
    statusPanel_->setTextFormat(Qt::PlainText);
    ui_->StatusBar->addWidget(statusPanel_, 1);

    // Names for screen readers only where a part has no text of its own;
    // the labels are read as their texts.
    ui_->DevicePicture->setAccessibleName("MERVIX device");
    ui_->UpdateStatusProgressBar->setAccessibleName("Firmware update progress");

    connect(ui_->UpdateButton, &QPushButton::clicked, this, &MainWindow::StartUpdate);
    OfferReportMenu(*ui_->StatusBar, [this] { SaveReport(); });

    std::vector<std::string> arguments;
    for (const QString& parameter : parameters) arguments.push_back(parameter.toStdString());
    allowDowngrade_ = HasDowngradeSwitch(arguments);

    Render();

    // Each fact comes over as a queued call, run when the window's event
    // loop gets to it, and dropped if the window is gone by then.
    facts_ = std::make_unique<DeviceFactPoster>([this](DeviceFact fact) {
        QMetaObject::invokeMethod(
            this, [this, fact = std::move(fact)] { Take(fact); }, Qt::QueuedConnection);
    });
    device_ = std::make_unique<DeviceThread>(*facts_, allowDowngrade_);
    rows_ = std::make_unique<DeviceRowsPanel>(model_, *device_, allowDowngrade_, this);
    connect(rows_.get(), &DeviceRowsPanel::shownChanged, this, &MainWindow::ShowRows);
    // The rows cover the window's own status bar; theirs offers the report.
    OfferReportMenu(*rows_->StatusBar(), [this] { SaveReport(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::AddMenu() {
    menuBar_ = new QMenuBar(this);
    QMenu* menu = menuBar_->addMenu(Text(MenuTitle));
    for (const MenuEntry& entry : WindowMenuEntries()) {
        const MenuCommand command = entry.command;
        menu->addAction(Text(entry.label), this, [this, command] { Choose(command); });
    }
    menuBar_->setGeometry(0, 0, kSingleSize.width(), menuBar_->sizeHint().height());
}

void MainWindow::Choose(MenuCommand command) {
    switch (command) {
        case MenuCommand::SaveReport:
            SaveReport();
            break;
        case MenuCommand::About:
            QMessageBox::about(this, Text(AboutCaption), Text(AboutText(model_.Carried())));
            break;
        case MenuCommand::Quit:
            // As the frame's close: refused while an update runs.
            close();
            break;
    }
}

void MainWindow::RequestCheck() {
    device_->RequestCheck();
}

void MainWindow::StartUpdate() {
    if (model_.UpdateClicked() == UpdateStart::Start)
        device_->RequestUpdate(FirmwareImage::LoadEmbedded());
    Render();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    const CloseAnswer answer = WindowCloseRequested(rows_->Model(), model_);
    rows_->Render();
    Render();
    event->setAccepted(answer == CloseAnswer::Close);
}

void MainWindow::Take(const DeviceFact& fact) {
    const auto* report = std::get_if<CheckResult>(&fact);
    if (report) {
        lastCheck_ = *report;
        ++checksShown_;
    }
    TakeFact(model_, rows_->Model(), fact);
    Render();
    rows_->Render();
    if (report) emit checkShown();
}

void MainWindow::ShowRows(bool shown) {
    ui_->DevicePanel->setVisible(!shown);
    rows_->setVisible(shown);
    setFixedSize((shown ? kRowsSize : kSingleSize) + QSize(0, menuBar_->height()));
    menuBar_->setFixedWidth(width());
    rows_->setGeometry(rect().adjusted(0, menuBar_->height(), 0, 0));
    if (shown) {
        rows_->setFocus(Qt::OtherFocusReason);
    } else if (ui_->UpdateButton->isEnabled()) {
        ui_->UpdateButton->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::Render() {
    const WindowView& view = model_.View();
    SetText(ui_->VersionLabel, view.versionLabel);
    SetText(statusPanel_, view.status);
    // A tooltip renders whatever looks like markup, and the hint holds a
    // port name: it goes in as escaped rich text, so every character shows
    // as is, in the model's lines.
    ui_->StatusBar->setToolTip(view.hint.empty() ? QString()
                                                 : Qt::convertFromPlainText(Text(view.hint)));
    ui_->UpdateStatusProgressBar->setValue(view.progress);
    ui_->UpdateStatusProgressBar->setVisible(view.progressVisible);
    SetText(ui_->UpdatingLabel, view.warning);
    ui_->UpdatingLabel->setVisible(view.warningVisible);
    SetText(ui_->PhaseLabel, view.LineUnderBar());
    SetText(ui_->ShareLabel, view.shareLine);
    // Hidden while empty, so that assistive technology finds nothing to read.
    SetText(ui_->NoticeLabel, view.notice);
    QPalette notice = palette();
    if (view.noticeIsFailure) notice.setColor(QPalette::WindowText, kFailureColour);
    ui_->NoticeLabel->setPalette(notice);
    ui_->NoticeLabel->setVisible(!view.notice.empty());
    // A disabled picture is drawn dimmed.
    ui_->DevicePicture->setEnabled(!view.pictureDimmed);
    if (ui_->UpdateButton->isEnabled() != view.updateEnabled) {
        ui_->UpdateButton->setEnabled(view.updateEnabled);
        // Enabled, the button takes the keyboard: Enter or Space starts the update.
        if (view.updateEnabled && !ui_->DevicePanel->isHidden())
            ui_->UpdateButton->setFocus(Qt::OtherFocusReason);
    }
    const std::optional<DialogAnswer> answer = ShowDueDialog(
        model_, [this] { Render(); },
        [](const DialogRequest& dialog) {
            return ShowMessageDialog(Text(dialog.caption), Text(dialog.text), dialog.icon,
                                     dialog.buttons);
        });
    if (answer == DialogAnswer::SaveReport) SaveReport();
    // OK to the question before an older or equal version is written.
    if (answer && model_.Answered(*answer) == UpdateStart::Start) {
        device_->RequestUpdate(FirmwareImage::LoadEmbedded());
        Render();
    }
}

void MainWindow::SaveReport() {
    ::SaveReport(
        model_, device_->LastUpdate(),
        [this](const std::string& proposedName) { return ReportPlace(this, proposedName); },
        rows_->View());
    Render();
}

QFrame* MainWindow::DevicePanel() const {
    return ui_->DevicePanel;
}
QLabel* MainWindow::VersionLabel() const {
    return ui_->VersionLabel;
}
QPushButton* MainWindow::UpdateButton() const {
    return ui_->UpdateButton;
}
QLabel* MainWindow::DevicePicture() const {
    return ui_->DevicePicture;
}
QProgressBar* MainWindow::UpdateStatusProgressBar() const {
    return ui_->UpdateStatusProgressBar;
}
QStatusBar* MainWindow::StatusBar() const {
    return ui_->StatusBar;
}
QLabel* MainWindow::UpdatingLabel() const {
    return ui_->UpdatingLabel;
}
QLabel* MainWindow::PhaseLabel() const {
    return ui_->PhaseLabel;
}
QLabel* MainWindow::ShareLabel() const {
    return ui_->ShareLabel;
}
QLabel* MainWindow::NoticeLabel() const {
    return ui_->NoticeLabel;
}

QString MainWindow::StatusText() const {
    return statusPanel_->text();
}
