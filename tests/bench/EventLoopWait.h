#pragma once

#include <QApplication>
#include <QElapsedTimer>

// Runs the event loop until done() holds or timeoutMs passes.
template <typename Done>
bool RunUntil(Done done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}
