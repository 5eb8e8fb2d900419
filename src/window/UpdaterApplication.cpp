/*
 * Wraps Qt's event delivery so that an exception thrown while an event is handled ends in a modal
 * error box and a result of false.
 */
#include "window/UpdaterApplication.h"

#include <QMessageBox>
#include <exception>

bool UpdaterApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        // Not a standard exception: reported with an empty message.
        ShowException(QString());
    }
    return false;
}

void ShowException(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, QApplication::activeWindow());
    // This runs a nested event loop, so notify is entered again while the box is open.
    box.exec();
}
