#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <optional>
#include <stdexcept>

#include "bootloader/FirmwareImage.h"
#include "core/UpdateObserver.h"
#include "core/UpdateProcedure.h"
#include "window/MainWindow.h"
#include "window/dialog/MessageDialog.h"

namespace {

// The window's side of an update: the button, the "updating" label with the
// progress bar under it, and the error dialog.
class WindowUpdateObserver : public UpdateObserver {
  public:
    explicit WindowUpdateObserver(MainWindow& window) : window_(window) {}

    void SetUpdateButtonEnabled(bool enabled) override { window_.SetUpdateButtonEnabled(enabled); }

    void ShowUpdating(bool visible) override {
        QProgressBar* bar = window_.UpdateStatusProgressBar();
        QLabel* label = window_.UpdatingLabel();
        if (visible) bar->setValue(bar->minimum());
        bar->setVisible(visible);
        window_.ShowUpdatingWarning(visible);
        if (visible) {
            // Painted now: a platform may defer painting past the one round
            // of pending events the procedure allows.
            label->repaint();
            bar->repaint();
        }
    }

    void ProcessPendingEventsOnce() override { QApplication::processEvents(); }

    void Progress(std::uint64_t bytesWritten, std::uint64_t totalBytes, std::uint32_t,
                  std::uint32_t) override {
        QProgressBar* bar = window_.UpdateStatusProgressBar();
        const std::uint64_t span = static_cast<std::uint64_t>(bar->maximum() - bar->minimum());
        const std::uint64_t share = totalBytes > 0 ? bytesWritten * span / totalBytes : span;
        bar->setValue(bar->minimum() + static_cast<int>(share));
        // Painted now: no events are dispatched while the transfer runs.
        bar->repaint();
    }

    void ShowError(const std::string& caption, const std::string& message) override {
        ShowMessageDialog(QString::fromStdString(caption), QString::fromStdString(message), "OK", 3,
                          1, QString::asprintf("%i", 0), nullptr);
    }

  private:
    MainWindow& window_;
};

}  // namespace

void MainWindow::StartUpdate() {
    // Without its image the program cannot update anything; the failure
    // leaves before the button is touched and the application reports it.
    std::optional<FirmwareImage> image = FirmwareImage::LoadEmbedded();
    if (!image) throw std::runtime_error("This program carries no firmware image.");
    WindowUpdateObserver observer(*this);
    RunFirmwareUpdate(core_, *image, observer);
}
