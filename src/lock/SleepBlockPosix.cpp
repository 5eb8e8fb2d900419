#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>

#include "lock/SleepBlock.h"

namespace {

// A bus that answers slowly must not hold up the update for long.
constexpr std::uint64_t kCallTimeoutUs = 2'000'000;

// The inhibitor's descriptor from logind, or -1.
int TakeInhibitor() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return -1;
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int held = -1;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss",
                           "sleep:idle:handle-lid-switch", "MERVIX Updater",
                           "Writing firmware to a device", "block") >= 0) {
        int received = -1;
        // The reply owns the descriptor it carries: keep a copy of our own.
        if (sd_bus_message_read(reply, "h", &received) >= 0)
            held = fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    sd_bus_flush_close_unref(bus);
    return held;
}

}  // namespace

SleepBlock::SleepBlock() : inhibitor_(TakeInhibitor()) {}

SleepBlock::~SleepBlock() {
    if (inhibitor_ >= 0) close(inhibitor_);
}
