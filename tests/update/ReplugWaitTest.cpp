// The wait for a device to come back from being unplugged, on the simulated
// device's sysfs tree: only a device that left its USB port (or enumerated
// anew) and is back in its bootloader counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "SimDevice.h"
#include "core/ReplugWait.h"
#include "discovery/DeviceLookup.h"
#include "serial/Deadline.h"

namespace {

struct ReplugCase {
    const char* name;
    // What the user does: before the wait begins, and at each look of the wait.
    std::function<void(SimDevice&)> beforeWait;
    std::function<bool(SimDevice&, int look)> atLook;  // true: the user asks to stop
    ReplugWaitEnd end;
};

constexpr std::int32_t kTimeoutMs = 1500;

TEST(ReplugWait, OnlyADeviceBackFromBeingUnpluggedCounts) {
    const ReplugCase cases[] = {
        {"left plugged in", [](SimDevice&) {}, [](SimDevice&, int) { return false; },
         ReplugWaitEnd::TimedOut},
        {"replugged between two looks", [](SimDevice& sim) { ASSERT_TRUE(sim.Replug(0)); },
         [](SimDevice&, int) { return false; }, ReplugWaitEnd::Back},
        {"seen gone, then plugged in", [](SimDevice& sim) { ASSERT_TRUE(sim.Unplug(0)); },
         [](SimDevice& sim, int look) {
             if (look == 3) {
                 EXPECT_TRUE(sim.Plug(0));
             }
             return false;
         },
         ReplugWaitEnd::Back},
        {"unplugged and left out", [](SimDevice& sim) { ASSERT_TRUE(sim.Unplug(0)); },
         [](SimDevice&, int) { return false; }, ReplugWaitEnd::TimedOut},
        {"stopped by the user", [](SimDevice&) {}, [](SimDevice&, int look) { return look == 2; },
         ReplugWaitEnd::Stopped},
    };
    for (const ReplugCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimOptions options;
        options.deviceStarts[0] = SimStart::Erased;
        SimDevice sim(options);
        ASSERT_TRUE(sim.Start()) << sim.Error();
        setenv("MERVIX_SYSROOT", sim.Root().c_str(), 1);
        const std::unique_ptr<DeviceRegistry> registry = CreateSystemRegistry();
        DeviceLookup lookup(*registry);

        ReplugWatch watch(lookup, sim.UsbPath(0));
        c.beforeWait(sim);
        int looks = 0;
        const std::int64_t start = NowMilliseconds();
        const ReplugWait wait = watch.Wait(kTimeoutMs, [&] { return c.atLook(sim, ++looks); });
        const std::int64_t tookMs = NowMilliseconds() - start;

        EXPECT_EQ(wait.end, c.end);
        if (c.end == ReplugWaitEnd::Back) {
            EXPECT_EQ(wait.port.name, sim.PortName(0));
        } else {
            EXPECT_TRUE(wait.port.name.empty());
        }
        if (c.end == ReplugWaitEnd::TimedOut) {
            EXPECT_GE(tookMs, kTimeoutMs);
        } else {
            EXPECT_LT(tookMs, kTimeoutMs);
        }
        unsetenv("MERVIX_SYSROOT");
    }
}

}  // namespace
