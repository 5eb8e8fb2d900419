#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

#include "window-model/WindowView.h"
#include "window/dialog/EdgeAnchors.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTextEdit;
namespace Ui {
class MessageDialog;
}

// The modal message dialog: a caption, a message, an error or warning
// picture and its buttons: OK, and beside it "Save report…" where the model
// offers it. It closes only through a button.
class MessageDialog : public QDialog {
    Q_OBJECT

  public:
    explicit MessageDialog(QWidget* owner = nullptr);
    ~MessageDialog() override;

    // Distance the window frame adds around the client area, as designed (a
    // fixed dialog frame with a title bar). The size limits and the placement
    // work on the outer size.
    static constexpr QSize kFrameAllowance{6, 29};
    static constexpr int kMinOuterWidth = 109;
    static constexpr int kMaxOuterWidth = 410;
    static constexpr int kMinOuterHeight = 144;

    int OuterWidth() const { return width() + kFrameAllowance.width(); }
    int OuterHeight() const { return height() + kFrameAllowance.height(); }
    // Changes the outer size within the size limits; anchored controls follow.
    void SetOuterSize(int outerWidth, int outerHeight);
    void SetMinOuterWidth(int outerWidth);
    // Places the anchored controls for the form's present size.
    void ApplyAnchors() const { anchors_.Apply(); }
    // The button beside OK, "Save report…" or "Cancel", or none.
    void OfferSecondButton(DialogButtons buttons);
    // The button that ended the dialog; nothing while it is open.
    std::optional<DialogAnswer> Answer() const { return answer_; }

    QWidget* ButtonPanel;
    QPushButton* OkButton;
    QPushButton* ReportButton;
    QLabel* ErrorImage;
    QLabel* WarningImage;
    QWidget* MessagePanel;
    QTextEdit* MessageView;

  public slots:
    // There is no cancel button: Escape and other rejections do nothing.
    void reject() override {}

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    std::unique_ptr<Ui::MessageDialog> ui_;
    EdgeAnchors anchors_;
    std::optional<DialogAnswer> answer_;
    DialogAnswer secondAnswer_ = DialogAnswer::SaveReport;
};

// The dialog while a call of ShowMessageDialog runs; null otherwise.
extern MessageDialog* ShownMessageDialog;

// Shows the message dialog modally until its user presses one of its buttons,
// and returns which.
DialogAnswer ShowMessageDialog(const QString& caption, const QString& text, DialogIcon icon,
                               DialogButtons buttons = DialogButtons::Ok);
