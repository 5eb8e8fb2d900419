#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>

#include "common/TextWrap.h"
#include "core/ConnectionCheck.h"
#include "window/MainWindow.h"

namespace {

constexpr std::size_t kHintColumns = 60;

// The window's widgets as the connection check sees them.
class WindowMonitorView : public MonitorView {
  public:
    explicit WindowMonitorView(MainWindow& window) : window_(window) {}

    void SetStatusText(const std::string& text) override {
        window_.SetStatusText(QString::fromStdString(text));
    }
    std::string StatusText() const override { return window_.StatusText().toStdString(); }
    void SetUpdateButtonEnabled(bool enabled) override { window_.SetUpdateButtonEnabled(enabled); }
    bool UpdateButtonEnabled() const override { return window_.UpdateButton()->isEnabled(); }
    void SetProgressPosition(int position) override {
        window_.UpdateStatusProgressBar()->setValue(position);
    }
    // Shown as the status bar's tooltip, next to the failure text it explains,
    // in lines of a readable length. A tooltip renders whatever looks like
    // markup, and the hint holds a port name: it goes in as escaped rich
    // text, so every character shows as is.
    void SetAccessHint(const std::string& hint) override {
        window_.StatusBar()->setToolTip(
            hint.empty()
                ? QString()
                : Qt::convertFromPlainText(QString::fromStdString(WrapText(hint, kHintColumns)),
                                           Qt::WhiteSpaceNormal));
    }

  private:
    MainWindow& window_;
};

}  // namespace

void MainWindow::RunConnectionCheck() {
    WindowMonitorView view(*this);
    ::RunConnectionCheck(core_, view);
}
