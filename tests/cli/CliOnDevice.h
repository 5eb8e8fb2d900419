#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CliScenario.h"
#include "SimDevice.h"
#include "ToolProcess.h"

// A table-driven test of one tool run against the simulated device: starts
// the device as the row says, runs the tool to its end and keeps the device,
// its first port's name and the run for the row's checks.
template <typename Case>
class CliOnDevice : public testing::TestWithParam<Case> {
  protected:
    // Call inside ASSERT_NO_FATAL_FAILURE: a device that will not start or a
    // tool that has to be killed leaves nothing to check.
    void RunAgainstDevice(const DeviceSetup& setup, const std::vector<std::string>& arguments) {
        sim = std::make_unique<SimDevice>(OptionsFor(setup));
        ASSERT_TRUE(sim->Start()) << sim->Error();
        if (setup.unplugged) {
            ASSERT_TRUE(sim->Unplug(0));
        }
        port = sim->PortName(0);
        run = RunTool(arguments, sim->Root());
        ASSERT_FALSE(run.timedOut);
    }

    std::unique_ptr<SimDevice> sim;
    std::string port;
    ToolRun run;
};
