#include "app/Main.h"

#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <string>
#include <vector>

#include "app/AppFont.h"
#include "app/CommandLine.h"
#include "app/VersionResource.h"
#include "discovery/DeviceRegistry.h"
#include "ui_Main.h"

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

TMainForm::TMainForm(const QStringList& parameters, QWidget* parent)
    : TMainForm(parameters, LoadOwnVersionResource().get(), parent) {}

TMainForm::TMainForm(const QStringList& parameters, const VersionResource* versionInfo,
                     QWidget* parent)
    : QWidget(parent),
      ui_(std::make_unique<Ui::TMainForm>()),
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
    ui_->Image1->setPixmap(
        picture.scaled(ui_->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // One panel taking the whole bar; it starts empty.
    statusPanel_ = new QLabel(ui_->StatusBar);
    // Port names come from the system; they are shown as they are, never as markup.
    statusPanel_->setTextFormat(Qt::PlainText);
    ui_->StatusBar->addWidget(statusPanel_, 1);

    // Precise: a coarse timer may fire up to 5% early, and checks must come a
    // full interval after the end of the previous one.
    checkPortTimer_.setTimerType(Qt::PreciseTimer);
    checkPortTimer_.setInterval(100);
    connect(&checkPortTimer_, &QTimer::timeout, this, &TMainForm::CheckPortTimerTimer);
    connect(ui_->UpdateButton, &QPushButton::clicked, this, &TMainForm::UpdateButtonClick);

    FormCreate(parameters, versionInfo);
    checkPortTimer_.start();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate(const QStringList& parameters, const VersionResource* versionInfo) {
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

QFrame* TMainForm::Panel1() const {
    return ui_->Panel1;
}
QLabel* TMainForm::VersionLabel() const {
    return ui_->VersionLabel;
}
QPushButton* TMainForm::UpdateButton() const {
    return ui_->UpdateButton;
}
QLabel* TMainForm::Image1() const {
    return ui_->Image1;
}
QProgressBar* TMainForm::UpdateStatusProgressBar() const {
    return ui_->UpdateStatusProgressBar;
}
QStatusBar* TMainForm::StatusBar() const {
    return ui_->StatusBar;
}
QLabel* TMainForm::UpdatingLabel() const {
    return ui_->UpdatingLabel;
}

QString TMainForm::StatusText() const {
    return statusPanel_->text();
}
void TMainForm::SetStatusText(const QString& text) {
    statusPanel_->setText(text);
}
