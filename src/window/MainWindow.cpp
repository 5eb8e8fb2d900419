#include "window/MainWindow.h"

#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>
#include <stdexcept>
#include <string>
#include <vector>

#include "bootloader/FirmwareImage.h"
#include "common/TextWrap.h"
#include "core/CommandLine.h"
#include "core/FirmwareVersion.h"
#include "ui_MainWindow.h"
#include "window/dialog/DesignedFont.h"
#include "window/dialog/MessageDialog.h"

// The pictures live in a static library; their registration must be pulled
// in by name (and from the global namespace).
static void InitPictures() {
    Q_INIT_RESOURCE(pictures);
}

namespace {

// How the window's user tries the update again.
constexpr char kRetry[] = "press \"Update Firmware\" again";

// How long the window waits for the device to come back after an update,
// as the command-line tool does.
constexpr int kReturnWaitMs = 15000;

constexpr std::size_t kHintColumns = 60;

// The window's own icon has four of the application icon's images.
QIcon WindowIcon() {
    QIcon icon;
    for (int size : {256, 48, 32, 16})
        icon.addFile(QString(":/pictures/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString PhaseText(UpdatePhase phase) {
    switch (phase) {
        case UpdatePhase::RestartingIntoBootloader:
            return "Asking the device to restart into its bootloader…";
        case UpdatePhase::WaitingForBootloader:
            return "Waiting for the device's bootloader…";
        case UpdatePhase::OpeningBootloader:
            return "Opening the device's bootloader…";
        case UpdatePhase::WaitingForReplug:
            return "The device does not answer: unplug it and plug it back in…";
        case UpdatePhase::Erasing:
            return "Erasing the device's firmware…";
        case UpdatePhase::Writing:
            return "Writing…";
        case UpdatePhase::Verifying:
            return "Verifying…";
        case UpdatePhase::Restarting:
            return "Restarting the device…";
    }
    return {};
}

}  // namespace

// Hands what the device thread finds to the window's thread: each fact is a
// queued call, run when the window's event loop gets to it, and dropped if
// the window is gone by then.
class MainWindow::DeviceFacts : public DeviceListener {
  public:
    explicit DeviceFacts(MainWindow& window) : window_(window) {}

    void Checked(const CheckReport& report) override {
        Post([report](MainWindow& w) { w.ShowCheck(report); });
    }
    void Phase(UpdatePhase phase, const PhaseFacts&) override {
        Post([phase](MainWindow& w) { w.ShowPhase(phase); });
    }
    void Progress(const UpdateProgress& progress) override {
        Post([progress](MainWindow& w) { w.ShowProgress(progress); });
    }
    void Ended(const UpdateOutcome& outcome) override {
        Post([outcome](MainWindow& w) { w.ShowEnd(outcome); });
    }

  private:
    template <typename Show>
    void Post(Show show) {
        MainWindow* window = &window_;
        QMetaObject::invokeMethod(
            window, [window, show] { show(*window); }, Qt::QueuedConnection);
    }

    MainWindow& window_;
};

MainWindow::MainWindow(const QStringList& parameters, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::MainWindow>()) {
    InitPictures();
    ui_->setupUi(this);

    // Fixed frame with system menu and minimise box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(274, 250);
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

    ui_->UpdateButton->setEnabled(false);
    connect(ui_->UpdateButton, &QPushButton::clicked, this, &MainWindow::StartUpdate);
    returnWait_.setSingleShot(true);
    returnWait_.setInterval(kReturnWaitMs);
    connect(&returnWait_, &QTimer::timeout, this, [this] {
        awaitingReturn_ = false;
        SetPhaseText({});
    });

    std::vector<std::string> arguments;
    for (const QString& parameter : parameters) arguments.push_back(parameter.toStdString());
    allowDowngrade_ = HasDowngradeSwitch(arguments);

    ui_->VersionLabel->setText("Version " +
                               QString::fromStdString(VersionNumbers(CarriedFirmwareVersion)));
    ui_->VersionLabel->adjustSize();

    facts_ = std::make_unique<DeviceFacts>(*this);
    device_ = std::make_unique<DeviceThread>(*facts_, allowDowngrade_);
}

MainWindow::~MainWindow() = default;

void MainWindow::RequestCheck() {
    device_->RequestCheck();
}

void MainWindow::StartUpdate() {
    if (updating_) return;
    std::optional<FirmwareImage> image = FirmwareImage::LoadEmbedded();
    // Without its image the program cannot update anything; the application
    // object reports the failure.
    if (!image) throw std::runtime_error("This program carries no firmware image.");
    if (!device_->RequestUpdate(std::move(*image))) return;
    updating_ = true;
    awaitingReturn_ = false;
    confirmedState_.reset();
    ShowButton();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!updating_) {
        event->accept();
        return;
    }
    event->ignore();
    ShowMessageDialog(windowTitle(),
                      "The firmware is being written. Closing now would leave the device "
                      "without working firmware; the window can be closed when the update "
                      "has finished.",
                      "OK", 2, 1, "0", nullptr);
}

void MainWindow::ShowCheck(const CheckReport& report) {
    const DeviceState& state = report.state;
    lastCheck_ = report;
    ++checksShown_;
    statusPanel_->setText(QString::fromStdString(StatusSentence(state)));
    // Shown as the status bar's tooltip, next to the failure text it explains,
    // in lines of a readable length. A tooltip renders whatever looks like
    // markup, and the hint holds a port name: it goes in as escaped rich
    // text, so every character shows as is.
    ui_->StatusBar->setToolTip(state.accessHint.empty()
                                   ? QString()
                                   : Qt::convertFromPlainText(QString::fromStdString(WrapText(
                                                                  state.accessHint, kHintColumns)),
                                                              Qt::WhiteSpaceNormal));
    if (state.kind != StateKind::Connected) ui_->UpdateStatusProgressBar->setValue(0);

    if (awaitingReturn_ && state.kind == StateKind::Connected) {
        awaitingReturn_ = false;
        returnWait_.stop();
        if (state.version == CarriedFirmwareVersion) {
            confirmedState_ = state;
            SetPhaseText("Updated to " + QString::fromStdString(VersionText(state.version)));
        } else {
            SetPhaseText({});
        }
    } else if (confirmedState_ && state != *confirmedState_) {
        confirmedState_.reset();
        SetPhaseText({});
    }
    ShowButton();
    emit checkShown();
}

void MainWindow::ShowPhase(UpdatePhase phase) {
    if (phase == UpdatePhase::WaitingForBootloader) {
        // From here until the end the device must keep its power.
        ui_->UpdateStatusProgressBar->setValue(ui_->UpdateStatusProgressBar->minimum());
        ui_->UpdateStatusProgressBar->show();
        ShowUpdatingWarning(true);
    }
    // Writing shows the block in the progress that follows.
    if (phase != UpdatePhase::Writing) SetPhaseText(PhaseText(phase));
}

void MainWindow::ShowProgress(const UpdateProgress& progress) {
    QProgressBar* bar = ui_->UpdateStatusProgressBar;
    const auto span = static_cast<std::uint64_t>(bar->maximum() - bar->minimum());
    const std::uint64_t share = progress.total > 0 ? progress.bytes * span / progress.total : span;
    bar->setValue(bar->minimum() + static_cast<int>(share));
    SetPhaseText(QString("Writing block %1 of %2…").arg(progress.block).arg(progress.blocks));
}

void MainWindow::ShowEnd(const UpdateOutcome& outcome) {
    ui_->UpdateStatusProgressBar->hide();
    ShowUpdatingWarning(false);
    if (outcome.end == UpdateEnd::Complete) {
        // The device restarts with the new firmware; a check will find it.
        awaitingReturn_ = true;
        returnWait_.start();
        SetPhaseText(PhaseText(UpdatePhase::Restarting));
    } else {
        SetPhaseText({});
        ShowMessageDialog(UpdateErrorCaption,
                          QString::fromStdString(UpdateEndMessage(outcome, kRetry)), "OK", 3, 1,
                          "0", nullptr);
    }
    updating_ = false;
    ShowButton();
}

void MainWindow::ShowButton() {
    // Offered to a device whose version the rule finds older, and to one
    // waiting in its bootloader whatever its version.
    SetUpdateButtonEnabled(!updating_ && lastCheck_.state.updateOffered);
}

void MainWindow::SetPhaseText(const QString& text) {
    ui_->PhaseLabel->setText(text);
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
