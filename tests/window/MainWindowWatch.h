#pragma once

#include <functional>

class MainWindow;

// Polls the top-level widgets every 20 ms and, once the main window is
// visible, stops polling and hands the window to act. Call it while the
// application object is being built (a start-up function), before the
// window exists.
void WhenMainWindowShows(std::function<void(MainWindow&)> act);
