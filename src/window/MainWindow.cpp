#include "window/MainWindow.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <string>
#include <vector>

#include "core/CommandLine.h"
#include "core/VersionResource.h"
#include "discovery/DeviceRegistry.h"
#include "ui_MainWindow.h"
#include "window/dialog/DesignedFont.h"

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

}  // namespace

MainWindow::MainWindow(const QStringList& parameters, QWidget* parent)
    : MainWindow(parameters, LoadOwnVersionResource().get(), parent) {}

MainWindow::MainWindow(const QStringList& parameters, const VersionResource* versionInfo,
                       QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      registry_(CreateSystemRegistry()),
      core_(*registry_, checkTimer_) {
    InitPictures();
    ui_->setupUi(this);

    // Fixed frame with system menu and minimise box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(274, 226);
    setFont(DesignedFont());
    setWindowIcon(WindowIcon());

    const QPixmap picture(":/pictures/device.png");
    ui_->DevicePicture->setPixmap(
        picture.scaled(ui_->DevicePicture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // One panel taking the whole bar; it starts empty.
    statusPanel_ = new QLabel(ui_->StatusBar);
    // Port names come from the system; they are shown as they are, never as markup.
    statusPanel_->setTextFormat(Qt::PlainText);
    ui_->StatusBar->addWidget(statusPanel_, 1);

    // What screen readers call the parts that have no text of their own.
    ui_->DevicePicture->setAccessibleName("MERVIX device");
    ui_->UpdateStatusProgressBar->setAccessibleName("Firmware update progress");
    statusPanel_->setAccessibleName("Device status");
    updatingWarning_ = ui_->UpdatingLabel->text();
    ShowUpdatingWarning(false);

    // Precise: a coarse timer may fire up to 5% early, and checks must come a
    // full interval after the end of the previous one.
    connectionTimer_.setTimerType(Qt::PreciseTimer);
    connectionTimer_.setInterval(100);
    connect(&connectionTimer_, &QTimer::timeout, this, &MainWindow::RunConnectionCheck);
    connect(ui_->UpdateButton, &QPushButton::clicked, this, &MainWindow::StartUpdate);

    ApplyStartup(parameters, versionInfo);
    connectionTimer_.start();
}

MainWindow::~MainWindow() = default;

void MainWindow::ApplyStartup(const QStringList& parameters, const VersionResource* versionInfo) {
    ui_->UpdateButton->setEnabled(false);

    const CarriedVersion version = ReadCarriedFirmwareVersion(versionInfo);
    core_.FirmwareMajor = version.major;
    core_.FirmwareMinor = version.minor;

    std::vector<std::string> arguments;
    for (const QString& parameter : parameters) arguments.push_back(parameter.toStdString());
    if (HasDowngradeSwitch(arguments)) core_.AllowDowngrade = true;

    ui_->VersionLabel->setText(
        QString("Version %1.%2").arg(core_.FirmwareMajor).arg(core_.FirmwareMinor));
    ui_->VersionLabel->adjustSize();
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

void MainWindow::SetUpdateButtonEnabled(bool enabled) {
    ui_->UpdateButton->setEnabled(enabled);
    if (enabled) ui_->UpdateButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::ShowUpdatingWarning(bool visible) {
    ui_->UpdatingLabel->setText(visible ? updatingWarning_ : QString());
    ui_->UpdatingLabel->setVisible(visible);
}

QString MainWindow::StatusText() const {
    return statusPanel_->text();
}
void MainWindow::SetStatusText(const QString& text) {
    statusPanel_->setText(text);
}
