#pragma once

// The updater's process entry: builds the application object and the main
// window from the command line, runs the event loop until the window closes
// and returns the exit code, always 0.
int RunUpdater(int& argc, char** argv);
