/*
 * Keeps the first stop signal in one lock-free atomic, written by the handler and polled by the
 * rest of the program.
 */
#include "cli/StopSignals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "read from a signal handler");

extern "C" void NoteStopSignal(int signalNumber) {
    int none = 0;
    // The exchange succeeds only while received is 0: after SIGINT, a SIGTERM finds 2 there and
    // changes nothing.
    received.compare_exchange_strong(none, signalNumber);
}

}  // namespace

void InstallStopSignals() {
#ifdef _WIN32
    std::signal(SIGINT, NoteStopSignal);
    std::signal(SIGTERM, NoteStopSignal);
#else
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted waits restart or see EINTR and go on; the flag is looked
    // at between exchanges.
    action.sa_flags = SA_RESTART;
    // SIGHUP is included, so closing the terminal asks for a stop instead of killing the process.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
#endif
}

int StopSignalReceived() {
    return received.load();
}

std::string StopSignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
#ifndef _WIN32
        case SIGHUP:
            return "SIGHUP";
#endif
    }
    return "signal " + std::to_string(signalNumber);
}
