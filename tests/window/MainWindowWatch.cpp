/*
 * A timer owned by the application object looks for a visible MainWindow and passes it to the
 * callback once.
 */
#include "MainWindowWatch.h"

#include <QApplication>
#include <QTimer>
#include <utility>

#include "window/MainWindow.h"

void WhenMainWindowShows(std::function<void(MainWindow&)> act) {
    auto* watch = new QTimer(qApp);
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [watch, act = std::move(act)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<MainWindow*>(widget);
            if (form == nullptr || !form->isVisible()) continue;
            // Stopped before act, whose own modal loop could otherwise fire this timer again.
            watch->stop();
            act(*form);
            return;
        }
    });
    watch->start();
}
