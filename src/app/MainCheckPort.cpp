#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "app/ConnectionCheck.h"
#include "app/Main.h"

namespace {

// The window's widgets as the connection check sees them.
class MainFormMonitorView : public MonitorView {
  public:
    explicit MainFormMonitorView(TMainForm& form) : form_(form) {}

    void SetStatusText(const std::string& text) override {
        form_.SetStatusText(QString::fromStdString(text));
    }
    std::string StatusText() const override { return form_.StatusText().toStdString(); }
    void SetUpdateButtonEnabled(bool enabled) override {
        form_.UpdateButton()->setEnabled(enabled);
    }
    bool UpdateButtonEnabled() const override { return form_.UpdateButton()->isEnabled(); }
    void SetProgressPosition(int position) override {
        form_.UpdateStatusProgressBar()->setValue(position);
    }
    // Shown as the status bar's tooltip, next to the failure text it explains.
    void SetAccessHint(const std::string& hint) override {
        form_.StatusBar()->setToolTip(QString::fromStdString(hint));
    }

  private:
    TMainForm& form_;
};

}  // namespace

void TMainForm::CheckPortTimerTimer() {
    MainFormMonitorView view(*this);
    ::CheckPortTimerTimer(core_, view);
}
