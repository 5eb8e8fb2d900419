#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

// Runs the event loop until done() holds or timeoutMs passes. Between events
// the thread sleeps; a timer wakes it every 20 ms to look at done(), which
// may change on other threads. (processEvents with a time limit returns at
// once when nothing is queued, so looping on it would keep a core busy and
// starve the device threads the benchmarks measure.)
template <typename Done>
bool RunUntil(Done done, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(20);
    while (!done() && waited.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return done();
}
