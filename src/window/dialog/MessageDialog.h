#pragma once

#include <QDialog>
#include <QSize>
#include <QString>
#include <memory>

#include "window/dialog/EdgeAnchors.h"

class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTextEdit;
namespace Ui {
class MessageDialog;
}

// The modal message dialog: a title, a message, one to three buttons, an
// optional picture and an optional check box. It closes only through one of
// its buttons; each button ends it with its own modal result (1, 2 or 3).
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

    QWidget* ButtonPanel;
    QPushButton* FirstButton;
    QPushButton* SecondButton;
    QPushButton* ThirdButton;
    QLabel* ErrorImage;
    QLabel* WarningImage;
    QLabel* QuestionImage;
    QWidget* MessagePanel;
    QCheckBox* CheckBox;
    QTextEdit* MessageView;

  public slots:
    // There is no cancel button: Escape and other rejections do nothing.
    void reject() override {}

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void FitToContents();
    void CheckClose(bool& canClose) const;
    void ButtonClick(const QPushButton* button);

    std::unique_ptr<Ui::MessageDialog> ui_;
    EdgeAnchors anchors_;
    bool ButtonClicked = false;
};

// The dialog while a call of ShowMessageDialog runs; null otherwise.
extern MessageDialog* ShownMessageDialog;

// Shows the message dialog modally and returns the modal result of the button
// the user pressed (1, 2 or 3). ButtonCaptions holds one caption per line.
// IconKind: 1 question, 2 warning, 3 error, other values no picture.
// CheckBoxCaption "0" or a null CheckBoxState means no check box; a non-null
// CheckBoxState gives the initial state and receives the final one.
int ShowMessageDialog(const QString& MessageCaption, const QString& MessageText,
                      const QString& ButtonCaptions, int IconKind, int DefaultButton,
                      const QString& CheckBoxCaption, bool* CheckBoxState);
