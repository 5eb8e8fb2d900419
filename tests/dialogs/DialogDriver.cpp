/*
 * Operates a modal message dialog from a test and records what it shows. The call that opens the
 * dialog blocks, so timers started beforehand run inside the dialog's own event loop: one finds
 * the visible form and hands it to the visitor once, the other presses a button if the dialog
 * stays open too long. A snapshot copies the form's state into plain values that can still be
 * compared after the dialog has closed.
 */
#include "DialogDriver.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include "dialogs/MessageWindow.h"

DialogRun DriveDialog(const std::function<int()>& call,
                      const std::function<void(TMessageForm&)>& visit) {
    DialogRun run;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (form == nullptr || !form->isVisible()) return;
        // Stopped before the visit, since a visitor that lets events run would otherwise be called
        // again.
        poll.stop();
        run.visited = true;
        visit(*form);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(30000);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        auto* form = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        if (form == nullptr) return;
        run.timedOut = true;
        // Pressing a button lets the blocked call return, so a stuck dialog becomes a reported
        // timeout.
        form->Button1->click();
    });
    poll.start();
    watchdog.start();
    run.result = call();
    return run;
}

namespace {

// Counts the lines the memo shows (without a final empty one) and finds how
// far down the last of them reaches.
void MeasureMemoLines(QTextEdit& memo, FormSnapshot& seen) {
    QTextDocument& document = *memo.document();
    QAbstractTextDocumentLayout& layout = *document.documentLayout();
    // Called for its side effect: it makes Qt finish the layout, without which line counts could
    // be incomplete.
    layout.documentSize();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Text ending in a line break has an empty last block, which is not counted; empty lines
        // in between are.
        if (!block.next().isValid() && block.text().isEmpty()) break;
        const QTextLayout& lines = *block.layout();
        seen.memoLines += lines.lineCount();
        if (lines.lineCount() > 0) {
            const QTextLine last = lines.lineAt(lines.lineCount() - 1);
            seen.lastLineBottom = layout.blockBoundingRect(block).top() + last.y() + last.height();
        }
    }
}

ButtonState StateOf(const TMessageForm& form, const QPushButton& button) {
    // The form's focus widget is compared because it is known even while the window is not active.
    return {button.isVisible(), button.text(), button.isDefault(), form.focusWidget() == &button,
            button.geometry()};
}

}  // namespace

FormSnapshot TakeSnapshot(TMessageForm& form) {
    FormSnapshot seen;
    seen.title = form.windowTitle();
    seen.clientWidth = form.width();
    seen.clientHeight = form.height();
    seen.outerWidth = form.OuterWidth();
    seen.outerHeight = form.OuterHeight();
    seen.left = form.pos().x();
    seen.top = form.pos().y();
    seen.lineHeight = QFontMetrics(form.font()).height();
    seen.memo = form.Memo->geometry();
    MeasureMemoLines(*form.Memo, seen);
    seen.memoHasFocus = form.focusWidget() == form.Memo;
    seen.checkBoxVisible = form.CheckBox->isVisible();
    seen.checkBoxChecked = form.CheckBox->isChecked();
    seen.checkBoxText = form.CheckBox->text();
    seen.checkBox = form.CheckBox->geometry();
    seen.buttons = {StateOf(form, *form.Button1), StateOf(form, *form.Button2),
                    StateOf(form, *form.Button3)};
    for (const QLabel* picture : {form.QuestionImage, form.WarningImage, form.ErrorImage}) {
        if (picture->isVisible()) seen.pictures << picture->objectName();
    }
    seen.isMessageForm = MessageForm == &form;
    return seen;
}
