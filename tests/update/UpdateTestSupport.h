#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ExpectedWire.h"
#include "SimDevice.h"
#include "bootloader/FirmwareImage.h"
#include "core/SystemUpdaterCore.h"
#include "core/UpdateEnd.h"
#include "core/UpdateObserver.h"
#include "core/UpdaterCore.h"

struct ProgressStep {
    std::uint64_t bytes;
    std::uint64_t total;
    std::uint32_t block;
    std::uint32_t blocks;

    bool operator==(const ProgressStep&) const = default;
};

// Writes down what the procedure tells, in order: "restart request",
// "updating on" (waiting for the bootloader: the notice shows from here),
// "open", "replug request", "erase", "write", "progress" (once for all blocks), "verify",
// "reset",
// "end".
class RecordingObserver : public UpdateObserver {
  public:
    void Phase(UpdatePhase phase, const PhaseFacts& facts) override {
        if (onPhase) onPhase(phase);
        switch (phase) {
            case UpdatePhase::RestartingIntoBootloader:
                events.push_back("restart request");
                break;
            case UpdatePhase::WaitingForBootloader:
                updatingVisible = true;
                events.push_back("updating on");
                break;
            case UpdatePhase::OpeningBootloader:
                events.push_back("open");
                openedPort = facts.port;
                break;
            case UpdatePhase::WaitingForReplug:
                events.push_back("replug request");
                if (onReplugRequest) onReplugRequest();
                break;
            case UpdatePhase::Erasing:
                events.push_back("erase");
                break;
            case UpdatePhase::Writing:
                events.push_back("write");
                break;
            case UpdatePhase::Verifying:
                events.push_back("verify");
                break;
            case UpdatePhase::Restarting:
                events.push_back("reset");
                break;
        }
    }
    void Progress(const UpdateProgress& step) override {
        EXPECT_TRUE(updatingVisible) << "progress before the updating notice";
        progress.push_back({step.bytes, step.total, step.block, step.blocks});
        if (events.empty() || events.back() != "progress") events.push_back("progress");
        if (step.block == failAtBlock) throw std::runtime_error("the face failed");
    }
    void Ended(const UpdateOutcome& outcome) override {
        events.push_back("end");
        ended = outcome;
    }
    bool StopRequested() const override { return stopRequested; }

    // The user's hand on the cable (or on Ctrl-C) when asked to replug.
    std::function<void()> onReplugRequest;
    // A look at the machine as each phase begins.
    std::function<void(UpdatePhase)> onPhase;
    bool stopRequested = false;

    std::vector<std::string> events;
    std::vector<ProgressStep> progress;
    UpdateOutcome ended;
    bool updatingVisible = false;
    std::string openedPort;
    // A face whose own code throws once this block has been written.
    std::uint32_t failAtBlock = 0;
};

// A simulated device on its own sysfs root, an updater core looking at that
// root, and the core's port open on the device's application port as the
// connection check leaves it.
class UpdateOnSimulator : public ::testing::Test {
  protected:
    void TearDown() override;

    // Starts the simulator and connects to `device`'s application port
    // (none when device is -1).
    void StartDevice(const SimOptions& options, int device = 0);
    void ConnectTo(int device);

    // Runs the update with a fresh image of these bytes; times it.
    UpdateOutcome RunUpdate(const std::vector<std::uint8_t>& bytes);

    // The monitor commands the device received after the restart request.
    std::vector<std::string> BootloaderCommands(int device = 0) const;
    // The same, once the reset has reached the device (the procedure ends
    // as soon as the reset is written), or after 10 s without it.
    std::vector<std::string> BootloaderCommandsUpToReset(int device = 0) const;
    // Everything the device received after the restart request, raw data
    // as DataMarker, once the reset has arrived (or after 10 s without it).
    std::vector<std::string> BootloaderTrafficUpToReset(int device = 0) const;

    std::unique_ptr<SimDevice> sim;
    // Its check timer starts stopped: the procedure must leave it alone
    // unless a port fault schedules the check.
    std::unique_ptr<SystemUpdaterCore> updater;
    RecordingObserver observer;
    std::string applicationPort;
    std::int64_t tookMs = 0;
};

// A deterministic image: a stand-in with a version marker when the size
// allows one, else plain patterned bytes.
std::vector<std::uint8_t> TestImage(std::size_t size, const std::string& version = "3.33");
bool CarriesVersionMarker(std::size_t size);
