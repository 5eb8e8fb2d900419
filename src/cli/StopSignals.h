#pragma once

#include <string>

// The signals that ask the tool to stop (SIGINT, SIGTERM and, where it
// exists, SIGHUP) only set a flag once these are installed: the update then
// ends at a point where it can leave the device in a state it can bring back.
void InstallStopSignals();

// The number of the first stop signal received, 0 while none has come.
int StopSignalReceived();

// "SIGINT", "SIGTERM", "SIGHUP" or "signal <n>".
std::string StopSignalName(int signalNumber);
