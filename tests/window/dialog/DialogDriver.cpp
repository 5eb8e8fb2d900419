/*
 * Lets a test work on a dialog whose show call blocks, by running code from timers that fire
 * inside the dialog's own event loop. DriveDialog starts a polling timer and a watchdog, then
 * makes the blocking call; the first poll that finds a visible MessageDialog as the active modal
 * widget hands it to the visitor. TakeSnapshot is meant for use in that visitor: it copies plain
 * values out of the live form, so they can be compared once the call has returned.
 */
#include "DialogDriver.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include "window/dialog/MessageDialog.h"

DialogRun DriveDialog(const std::function<void()>& call,
                      const std::function<void(MessageDialog&)>& visit) {
    DialogRun run;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* form = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        if (form == nullptr || !form->isVisible()) return;
        // Stopped before the visit, because a visit that runs events would let the timer fire
        // again and visit the same dialog twice.
        poll.stop();
        run.visited = true;
        visit(*form);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    watchdog.setInterval(30000);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        auto* form = qobject_cast<MessageDialog*>(QApplication::activeModalWidget());
        if (form == nullptr) return;
        run.timedOut = true;
        form->OkButton->click();
    });
    poll.start();
    watchdog.start();
    call();
    return run;
}

namespace {

// Counts the lines the memo shows (without a final empty one) and finds how
// far down the last of them reaches.
void MeasureMemoLines(QTextEdit& memo, FormSnapshot& seen) {
    QTextDocument& document = *memo.document();
    QAbstractTextDocumentLayout& layout = *document.documentLayout();
    // The returned size is dropped: asking for it makes Qt finish its lazy layout, without which
    // later blocks could report no lines.
    layout.documentSize();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // "one\n" is two blocks, the second empty, so it counts as one line; an empty memo counts
        // as none.
        if (!block.next().isValid() && block.text().isEmpty()) break;
        const QTextLayout& lines = *block.layout();
        seen.memoLines += lines.lineCount();
        if (lines.lineCount() > 0) {
            const QTextLine last = lines.lineAt(lines.lineCount() - 1);
            // A line's y is relative to its block, so the block's top is added.
            seen.lastLineBottom = layout.blockBoundingRect(block).top() + last.y() + last.height();
        }
    }
}

ButtonState StateOf(const MessageDialog& form, const QPushButton& button) {
    return {button.isVisible(), button.text(), button.isDefault(), form.focusWidget() == &button,
            button.geometry()};
}

}  // namespace

FormSnapshot TakeSnapshot(MessageDialog& form) {
    FormSnapshot seen;
    seen.title = form.windowTitle();
    seen.clientWidth = form.width();
    seen.clientHeight = form.height();
    seen.outerWidth = form.OuterWidth();
    seen.outerHeight = form.OuterHeight();
    seen.left = form.pos().x();
    seen.top = form.pos().y();
    seen.lineHeight = QFontMetrics(form.font()).height();
    seen.memo = form.MessageView->geometry();
    MeasureMemoLines(*form.MessageView, seen);
    seen.memoHasFocus = form.focusWidget() == form.MessageView;
    seen.ok = StateOf(form, *form.OkButton);
    seen.report = StateOf(form, *form.ReportButton);
    for (const QLabel* picture : {form.WarningImage, form.ErrorImage}) {
        if (picture->isVisible()) seen.pictures << picture->objectName();
    }
    seen.isMessageForm = ShownMessageDialog == &form;
    return seen;
}
