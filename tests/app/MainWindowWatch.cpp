/*
 * Polls the top-level windows every 20 ms and hands the first visible TMainForm to act, once.
 */
#include "MainWindowWatch.h"

#include <QApplication>
#include <QTimer>
#include <utility>

#include "app/Main.h"

void WhenMainWindowShows(std::function<void(TMainForm&)> act) {
    auto* watch = new QTimer(qApp);
    watch->setInterval(20);
    QObject::connect(watch, &QTimer::timeout, [watch, act = std::move(act)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* form = qobject_cast<TMainForm*>(widget);
            if (form == nullptr || !form->isVisible()) continue;
            // Stopped before act runs, so an event loop nested in act cannot call it again.
            watch->stop();
            act(*form);
            return;
        }
    });
    watch->start();
}
