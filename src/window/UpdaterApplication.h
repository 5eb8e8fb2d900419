#pragma once

#include <QApplication>
#include <QString>

// The application object: reports an exception that escapes an event handler
// in a message box and lets the event loop go on.
class UpdaterApplication : public QApplication {
  public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Shows message in a modal error box captioned with the application's title.
void ShowException(const QString& message);
