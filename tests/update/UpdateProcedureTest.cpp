/*
 * Runs the firmware update against a simulated device and compares what the procedure told its
 * observer with what reached the device. A test sets its faults in SimOptions, StartDevice builds
 * the simulator and connects the updater core, RunUpdate blocks until the outcome is known, and
 * the assertions then look at the outcome, the observer's events, the received commands and, after
 * some runs, the flash. The fixture's state lasts for a whole test, so the tests that loop over a
 * table call TearDown and replace the observer before each case. Time is real here, so the upper
 * bounds on tookMs are generous.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "bootloader/BootloaderCommands.h"
#include "bootloader/Crc16.h"
#include "bootloader/FirmwareImage.h"
#include "core/ConnectionCheck.h"
#include "core/UpdateEnd.h"
#include "serial/Deadline.h"

namespace {

// The events are compared whole and in order, so a phase added to the procedure has to be added
// here as well. "progress" stands once however many blocks there are, because the observer folds
// consecutive progress calls into one event.
const std::vector<std::string> kIdleAfterSuccess = {"restart request", "updating on", "open",
                                                    "erase",           "write",       "progress",
                                                    "verify",          "reset",       "end"};

// The window's way to try again.
constexpr char UpdateButtonRetry[] = "press \"Update Firmware\" again";

// Works out the progress calls of a complete update without using the code under test. With
// 4096-byte blocks, 72832 bytes give 18 steps: positions 1 to 16 add 4096 each, position 17 adds
// the short block's 3200 for 68736, and position 18 adds the 4096 of block 0 to reach 72832.
std::vector<ProgressStep> ExpectedProgress(std::size_t size) {
    std::vector<ProgressStep> steps;
    // Rounds up, so 1001 bytes make one block and 8192 exactly two. An empty image makes none,
    // which also keeps the modulo below from ever seeing a zero divisor.
    const auto blocks = static_cast<std::uint32_t>((size + BlockSize - 1) / BlockSize);
    // The first block goes last: every other block adds its length first.
    std::uint64_t written = 0;
    for (std::uint32_t position = 1; position <= blocks; ++position) {
        // The modulo turns the last position into block 0 and leaves the others alone: 4 blocks go
        // in the order 1, 2, 3, 0. A single block gives 1 % 1 = 0, so it is first and last at
        // once.
        const std::uint32_t block = position % blocks;
        // Only the image's last block can be shorter than BlockSize. The offset is computed in 64
        // bits, and since block stays below blocks it is always less than size, so the unsigned
        // subtraction cannot wrap.
        written += std::min<std::uint64_t>(size - std::uint64_t{block} * BlockSize, BlockSize);
        steps.push_back({written, size, position, blocks});
    }
    return steps;
}

// Each size takes the block arithmetic down another path: a short last block, no remainder, one
// partial block, and no block at all.
TEST_F(UpdateOnSimulator, CompleteUpdateWritesEveryBlockAndVerifiesTheChecksum) {
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case cases[] = {
        {"carried size: 17 full blocks and 3200 bytes", 72832},
        {"exact multiple of the block size", 8192},
        {"under one block, odd length", 1001},
        {"empty image", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is built once per test, not once per case. The previous updater and
        // simulator have to go and the observer has to start empty, or events and progress of
        // earlier cases would be counted into this one.
        TearDown();
        observer = RecordingObserver();
        SimOptions options;
        // Differs from the 3.33 that TestImage uses by default, so the version check at the end of
        // the case cannot be met by the fallback.
        options.fallbackVersion = "9.99";
        StartDevice(options);
        const std::vector<std::uint8_t> image = TestImage(c.size);

        const UpdateOutcome outcome = RunUpdate(image);

        EXPECT_EQ(outcome.end, UpdateEnd::Complete) << UpdateEndMessage(outcome, UpdateButtonRetry);
        // Raw data appears here as markers with a length only; the bytes themselves are compared
        // with the flash further down.
        EXPECT_EQ(BootloaderTrafficUpToReset(), ExpectedTraffic(c.size));
        EXPECT_EQ(observer.progress, ExpectedProgress(c.size));
        std::vector<std::string> events = kIdleAfterSuccess;
        // Without blocks there is no Progress call, though the write phase is still announced. The
        // search always succeeds, since kIdleAfterSuccess contains "progress"; erasing end() would
        // be undefined.
        if (c.size == 0) events.erase(std::find(events.begin(), events.end(), "progress"));
        EXPECT_EQ(observer.events, events);
        // No port fault, no check brought forward.
        EXPECT_EQ(updater->core.nextCheckInMs, CheckIntervalMs);
        EXPECT_LT(tookMs, 30000);

        // The device resets and boots what its flash now holds.
        ASSERT_TRUE(sim->WaitReady());
        const std::vector<std::uint8_t> flash = sim->Flash();
        // Leaves the test before the comparison below could read past the end of a flash that is
        // too short.
        ASSERT_GE(flash.size(), FlashStart + c.size);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + FlashStart));
        // The other sizes hold plain patterned bytes, so there is no version to wait for.
        if (CarriesVersionMarker(c.size)) {
            EXPECT_TRUE(sim->WaitVersion("3.33"));
        }
    }
}

// Writes the firmware embedded in the updater instead of a generated image, and ties three
// checksums together: the one computed here, the one in the outcome, and the one in the device's
// own reply.
TEST_F(UpdateOnSimulator, CarriedImageIsWrittenAndTheDevicesOwnChecksumAgrees) {
    const std::optional<FirmwareImage> carried = FirmwareImage::LoadEmbedded();
    ASSERT_TRUE(carried.has_value());
    const std::vector<std::uint8_t> image(carried->Bytes().begin(), carried->Bytes().end());
    const std::uint16_t crc = Crc16(image.data(), static_cast<std::int32_t>(image.size()));
    StartDevice(SimOptions{});

    const UpdateOutcome outcome = RunUpdate(image);

    ASSERT_EQ(outcome.end, UpdateEnd::Complete) << UpdateEndMessage(outcome, UpdateButtonRetry);
    EXPECT_EQ(outcome.imageChecksum, crc);
    EXPECT_EQ(outcome.deviceChecksum, crc);
    EXPECT_EQ(BootloaderTrafficUpToReset(), ExpectedTraffic(image.size()));
    char reply[16];
    // The 16-bit checksum is sent as eight hex digits, so the upper four are zeros: 0x1A2B becomes
    // Z00001A2B#, followed by the two line-end characters. That makes 12 characters and a
    // terminator, which fit in the 16 bytes.
    std::snprintf(reply, sizeof reply, "Z%08X#\n\r", static_cast<unsigned>(crc));
    std::vector<std::string> checksumReplies;
    for (const SimRecordEntry& entry : sim->Record()) {
        // "tx" is what the device sends. With position 0, rfind can match only at the very start,
        // which makes this a prefix test.
        if (entry.direction == "tx" && entry.text.rfind('Z', 0) == 0) {
            checksumReplies.push_back(entry.text);
        }
    }
    // Comparing the whole list also demands that the checksum was answered exactly once.
    EXPECT_EQ(checksumReplies, std::vector<std::string>{reply});
    ASSERT_TRUE(sim->WaitVersion(MERVIX_TEST_VERSION_TEXT));
    const std::vector<std::uint8_t> flash = sim->Flash();
    ASSERT_GE(flash.size(), FlashStart + image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + FlashStart));
}

// One faulty run and what has to come of it. stop and failedBlock also feed ExpectedCommands,
// which gives the commands that should have reached the device. failedBlock is 0 where the failure
// belongs to no block, as with the erase and the checksum.
struct FailureCase {
    const char* name;
    std::vector<std::string> faults;
    std::size_t size;
    UpdateEnd end;
    StopAt stop;
    std::uint32_t failedBlock;  // 1-based
};

// The number after @ counts transfers from 0 and failedBlock counts from 1, so @17 on the 18-block
// image means block 18. That transfer carries the image's first block with the vector table. When
// only its acknowledgement is late, the table is already in flash, and only an erase before the
// reset keeps the device from starting the image.
TEST_F(UpdateOnSimulator, FailedTransferStopsSendsTheResetAndNamesTheEnd) {
    // The simulator counts blocks from 0.
    const FailureCase cases[] = {
        {"erase answered CR first",
         {"ack-x=wrong"},
         72832,
         UpdateEnd::EraseNotAcknowledged,
         StopAt::Erase,
         0},
        {"erase answered too late",
         {"ack-x=late"},
         8192,
         UpdateEnd::EraseNotAcknowledged,
         StopAt::Erase,
         0},
        {"first copy source unanswered",
         {"ack-ysrc=missing@0"},
         8192,
         UpdateEnd::BlockNotAcknowledged,
         StopAt::CopySource,
         1},
        {"third copy unanswered",
         {"ack-ycopy=missing@2"},
         16384,
         UpdateEnd::BlockNotAcknowledged,
         StopAt::Copy,
         3},
        {"last copy answered wrongly",
         {"ack-ycopy=wrong@17"},
         72832,
         UpdateEnd::BlockNotAcknowledged,
         StopAt::Copy,
         18},
        {"vector table copied, its acknowledgement late",
         {"ack-ycopy=late@17"},
         72832,
         UpdateEnd::BlockNotAcknowledged,
         StopAt::Copy,
         18},
        {"checksum differs",
         {"z-reply=wrong"},
         8192,
         UpdateEnd::ChecksumMismatch,
         StopAt::Checksum,
         0},
        {"checksum reply short",
         {"z-reply=short"},
         8192,
         UpdateEnd::ChecksumMissing,
         StopAt::Checksum,
         0},
        {"checksum reply missing",
         {"z-reply=missing"},
         4096,
         UpdateEnd::ChecksumMissing,
         StopAt::Checksum,
         0},
        // A late reply tells a slow bootloader from one that answers nothing.
        {"erase acknowledged after 1.2 s",
         {"slow-erase=1200"},
         8192,
         UpdateEnd::EraseNotAcknowledged,
         StopAt::Erase,
         0},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        observer = RecordingObserver();
        SimOptions options;
        options.faults = c.faults;
        StartDevice(options);

        const UpdateOutcome outcome = RunUpdate(TestImage(c.size));

        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.block, c.failedBlock);
        // The total is filled in even when the failure came before the first block or after the
        // last: 72832 bytes give 18, 4096 give 1.
        EXPECT_EQ(outcome.blocks, (c.size + BlockSize - 1) / BlockSize);
        EXPECT_EQ(BootloaderCommandsUpToReset(), ExpectedCommands(c.size, c.stop, c.failedBlock));
        EXPECT_EQ(observer.events.back(), "end");
        EXPECT_EQ(observer.events[observer.events.size() - 2], "reset");
        // A wrong or late answer still shows a bootloader that talks, so it has to end as a
        // failure and not as a request to replug.
        EXPECT_EQ(std::count(observer.events.begin(), observer.events.end(), "replug request"), 0);
        EXPECT_EQ(observer.ended.end, outcome.end);
        EXPECT_EQ(observer.ended.block, outcome.block);
        EXPECT_LT(tookMs, 30000);

        // No failure lets the updater's own reset start what it wrote: the
        // device comes back in its bootloader with its reset vector erased.
        ASSERT_TRUE(sim->WaitReady());
        EXPECT_EQ(sim->State(), SimState::Bootloader);
        const std::vector<std::uint8_t> flash = sim->Flash();
        ASSERT_GE(flash.size(), FlashStart + 8u);
        // Bytes 4 to 7 of the image area are the reset vector. Erased flash reads as 0xFF, so all
        // four must have that value.
        EXPECT_EQ(std::count(flash.begin() + FlashStart + 4, flash.begin() + FlashStart + 8, 0xFF),
                  4);
    }
}

// Something nobody foresaw (here the face's own code throwing) ends the
// update with an end of its own, and the device is left as after any other
// failure: erased again and reset, waiting in its bootloader.
TEST_F(UpdateOnSimulator, UnforeseenFailureEndsAsInternalErrorWithTheDeviceInItsBootloader) {
    StartDevice(SimOptions{});
    // The observer records the step before it throws out of Progress, so "progress" still belongs
    // to the expected events. At the third of 4 blocks the vector table's block, which goes last,
    // is not written yet.
    observer.failAtBlock = 3;

    const UpdateOutcome outcome = RunUpdate(TestImage(16384));

    EXPECT_EQ(outcome.end, UpdateEnd::InternalError);
    EXPECT_EQ(outcome.left, DeviceLeft::InBootloader);
    EXPECT_EQ(outcome.detail, "the face failed");
    EXPECT_EQ(observer.ended.end, UpdateEnd::InternalError);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"restart request", "updating on", "open", "erase", "write",
                                        "progress", "erase", "reset", "end"}));
    const std::vector<std::string> commands = BootloaderCommandsUpToReset();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), ResetCommand);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string(EraseCommand)), 2)
        << "erased before writing and again after the failure";
    EXPECT_EQ(UpdateEndMessage(outcome, UpdateButtonRetry),
              "The update was stopped by an internal error (the face failed). What was written "
              "has been erased, and the device is waiting in its bootloader; press \"Update "
              "Firmware\" again to write the firmware.");
    ASSERT_TRUE(sim->WaitReady());
    EXPECT_EQ(sim->State(), SimState::Bootloader);
    // The lock has to be released on the way out of the exception too, or the next updater could
    // not have the device.
    EXPECT_FALSE(updater->core.deviceLock.Held());
}

// A refusal comes before anything has changed, so the updating notice must not appear and the core
// must keep its open connection to the same application port.
TEST_F(UpdateOnSimulator, RefusedRestartShowsTheDialogAndLeavesThePortAlone) {
    SimOptions options;
    options.faults = {"rst-refused"};
    StartDevice(options);

    const UpdateOutcome outcome = RunUpdate(TestImage(8192));

    EXPECT_EQ(outcome.end, UpdateEnd::BootloaderNotEntered);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"restart request", "end"}));
    EXPECT_EQ(UpdateEndMessage(observer.ended, UpdateButtonRetry),
              "Error entering bootloader to upgrade firmware!");
    EXPECT_TRUE(updater->core.comPort.Connected());
    EXPECT_EQ(updater->core.comPort.Port(), applicationPort);
    EXPECT_TRUE(BootloaderCommands().empty());
    EXPECT_EQ(sim->State(), SimState::Application);
}

// The device leaves its application, so the old port is gone, but no bootloader port shows up in
// its place. The procedure has to wait its full time and then give up without a connection.
TEST_F(UpdateOnSimulator, NoBootloaderPortEndsAfterTenSeconds) {
    SimOptions options;
    options.faults = {"no-bootloader"};
    StartDevice(options);

    const UpdateOutcome outcome = RunUpdate(TestImage(8192));

    EXPECT_EQ(outcome.end, UpdateEnd::NoBootloaderPort);
    // Sits 10 ms below the ten seconds, so that rounding in the millisecond clock does not fail
    // the test.
    EXPECT_GE(tookMs, 9990);
    EXPECT_LT(tookMs, 30000);
    EXPECT_FALSE(updater->core.comPort.Connected());
    EXPECT_TRUE(BootloaderCommands().empty());
    EXPECT_EQ(observer.events, (std::vector<std::string>{"restart request", "updating on", "end"}));
}

// Devices 0 and 1 are in their bootloaders from the start, and a third one, running its
// application, is the one to update. Once it has been asked to restart, the bootloader to write to
// is ambiguous, and the procedure must end instead of picking one.
TEST_F(UpdateOnSimulator, TwoBootloadersEndTheWaitAtOnce) {
    SimOptions options;
    options.devices = 2;
    options.startInBootloader = true;
    // With -1 no connection is made: ConnectTo waits for the application state, and the devices
    // started here are in their bootloaders.
    StartDevice(options, -1);
    const int device = sim->AddDevice();
    ASSERT_GE(device, 0);
    ConnectTo(device);

    const UpdateOutcome outcome = RunUpdate(TestImage(8192));

    EXPECT_EQ(outcome.end, UpdateEnd::MultipleBootloaders);
    EXPECT_LT(tookMs, 8000);  // well inside the ten-second wait
    for (int other : {0, 1}) {
        EXPECT_TRUE(sim->ReceivedCommands(other).empty()) << other;
    }
    // Lists only what follows the restart request, so the request itself is allowed.
    EXPECT_TRUE(BootloaderCommands(device).empty());
    EXPECT_FALSE(updater->core.comPort.Connected());
}

TEST_F(UpdateOnSimulator, UnopenableBootloaderPortEndsAfterTwoSecondsWithoutReset) {
    SimOptions options;
    options.faults = {"boot-unopenable=5000"};
    StartDevice(options);

    const UpdateOutcome outcome = RunUpdate(TestImage(8192));

    EXPECT_EQ(outcome.end, UpdateEnd::PortNotOpened);
    EXPECT_GE(tookMs, 2000);
    EXPECT_LT(tookMs, 30000);
    EXPECT_FALSE(outcome.port.empty());
    // The core keeps the name of the port it failed to open, although it is not connected to it.
    EXPECT_EQ(updater->core.comPort.Port(), outcome.port);
    EXPECT_FALSE(updater->core.comPort.Connected());
    EXPECT_TRUE(BootloaderCommands().empty());
    EXPECT_EQ(observer.ended.port, outcome.port);
    EXPECT_NE(UpdateEndMessage(observer.ended, UpdateButtonRetry).find(outcome.port),
              std::string::npos);
}

TEST_F(UpdateOnSimulator, HangUpDuringABlockClosesThePortAndSendsNothingMore) {
    SimOptions options;
    // Counted from 0, so this is the second of four blocks, which the outcome reports as 2.
    options.faults = {"hangup-block=1"};
    StartDevice(options);

    const UpdateOutcome outcome = RunUpdate(TestImage(16384));

    EXPECT_EQ(outcome.end, UpdateEnd::BlockNotAcknowledged);
    EXPECT_EQ(outcome.block, 2u);
    // Asking for a stop at block 1 gives the commands through the first block's copy, followed by
    // the clean-up of a failed transfer, which is cut off next. In the command added after that,
    // 1000 is hexadecimal for the 4096 bytes of a full block.
    std::vector<std::string> sent = ExpectedCommands(16384, StopAt::Copy, 1);
    sent.resize(sent.size() - 2);           // no erase and no reset on a dead port,
    sent.push_back("S20002400,00001000#");  // only the second block's send
    EXPECT_EQ(outcome.left, DeviceLeft::Disconnected);
    // Read without waiting for a reset, since none is expected and the waiting variant would use
    // up its whole 10 s.
    EXPECT_EQ(BootloaderCommands(), sent);
    EXPECT_FALSE(updater->core.comPort.Connected());
    // The port fault brought the check forward.
    EXPECT_EQ(updater->core.nextCheckInMs, PortFaultRecheckMs);
    EXPECT_EQ(observer.events.back(), "end");
}

// After a written update the connection check follows the device until one
// check says how it came back: with the version written, with another, or
// not within 15 s of the end (then with the status it was last seen in).
TEST_F(UpdateOnSimulator, TheCheckThatEndsTheWaitSaysHowTheDeviceCameBack) {
    struct ReturnCase {
        const char* name;
        std::vector<std::string> faults;
        UpdateEnd end;
        FirmwareVersion returned;
        std::string detail;
    };
    // All three devices are given the same 3.33 image. The second reports 3.30 only because its
    // version reply is overridden; the doubled backslash hands the simulator a backslash and an r,
    // not a carriage return.
    const ReturnCase cases[] = {
        {"back with the version written", {}, UpdateEnd::Updated, {3, 33}, ""},
        {"back with another version",
         {"ver-reply=SW 3.30, HW 1\\r"},
         UpdateEnd::WrongVersion,
         {3, 30},
         ""},
        {"not back", {"no-app-return"}, UpdateEnd::NotReturned, {}, "MERVIX not detected"},
    };
    for (const ReturnCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        observer = RecordingObserver();
        SimOptions options;
        options.faults = c.faults;
        StartDevice(options);
        // RunUpdate passes on nothing but bytes, so the test itself sets the offered version to
        // match the image.
        updater->core.offered = FirmwareVersion{3, 33};
        ASSERT_EQ(RunUpdate(TestImage(8192, "3.33")).end, UpdateEnd::Complete);
        updater->core.comPort.Close();

        const std::int64_t reset = NowMilliseconds();
        std::optional<UpdateOutcome> returned;
        // Stands in for the check timer: run a check, sleep for as long as it asks, and go on
        // until one reports the end. The 30 s limit turns an end that is never reported into a
        // failed assertion instead of an endless loop.
        for (;;) {
            const CheckResult check = RunConnectionCheck(updater->core);
            returned = check.returnEnd;
            if (returned || NowMilliseconds() - reset > 30000) break;
            // Never later than the deadline, so the end is told on time.
            EXPECT_LE(check.nextCheckInMs, CheckIntervalMs);
            SleepUntil(NowMilliseconds() + check.nextCheckInMs);
        }
        // Hides the fixture's tookMs: this one times the wait for the return, not the update.
        const std::int64_t tookMs = NowMilliseconds() - reset;
        ASSERT_TRUE(returned);
        EXPECT_EQ(returned->end, c.end);
        EXPECT_EQ(returned->written, (FirmwareVersion{3, 33}));
        EXPECT_EQ(returned->returned, c.returned);
        EXPECT_EQ(returned->detail, c.detail);
        if (c.end == UpdateEnd::NotReturned) {
            // The clock here starts after RunUpdate has returned and the port is closed, a little
            // later than the end from which the 15 s run, so slightly less than 15000 is correct.
            EXPECT_GE(tookMs, 14900);
            EXPECT_LT(tookMs, 16000);
        }
        // The next updater may have the device; the next check looks anywhere.
        EXPECT_FALSE(updater->core.deviceLock.Held());
        // The end is told by one check only; the one after it must carry none.
        EXPECT_FALSE(RunConnectionCheck(updater->core).returnEnd);
    }
}

// A bootloader that answers the erase with nothing at all, however long, is
// asked to be replugged; nothing more is sent to it, and once it is back the
// update goes on from the erase by itself.
TEST_F(UpdateOnSimulator, SilentBootloaderIsAskedForAReplugAndTheUpdateGoesOn) {
    SimOptions options;
    options.faults = {"ack-x=missing"};
    StartDevice(options);
    std::string portAfterReplug;
    // Runs inside the procedure's call to the observer. The fault is cleared before the replug so
    // that the next erase is answered, and the port name is read afterwards because the device may
    // come back under another one.
    observer.onReplugRequest = [&] {
        ASSERT_TRUE(sim->ClearFaults(0));
        ASSERT_TRUE(sim->Replug(0));
        portAfterReplug = sim->PortName(0);
    };
    const std::vector<std::uint8_t> image = TestImage(16384);

    const UpdateOutcome outcome = RunUpdate(image);

    EXPECT_EQ(outcome.end, UpdateEnd::Complete) << UpdateEndMessage(outcome, UpdateButtonRetry);
    EXPECT_EQ(outcome.port, portAfterReplug);
    // The erase that got no answer did reach the device, so it stands in front of the full command
    // list of the second attempt.
    std::vector<std::string> sent{EraseCommand};
    const std::vector<std::string> complete = ExpectedCommands(image.size());
    sent.insert(sent.end(), complete.begin(), complete.end());
    EXPECT_EQ(BootloaderCommandsUpToReset(), sent);
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"restart request", "updating on", "open", "erase",
                                        "replug request", "open", "erase", "write", "progress",
                                        "verify", "reset", "end"}));
    EXPECT_GE(tookMs, 3000) << "the usual second and the late wait";
    ASSERT_TRUE(sim->WaitVersion("3.33"));
}

TEST_F(UpdateOnSimulator, StopWhileAwaitingTheReplugLeavesTheDeviceAsItIs) {
    SimOptions options;
    options.faults = {"ack-x=missing"};
    StartDevice(options);
    // The flag is set while the request is still being announced; the procedure learns of it
    // through StopRequested.
    observer.onReplugRequest = [this] { observer.stopRequested = true; };

    const UpdateOutcome outcome = RunUpdate(TestImage(8192));

    EXPECT_EQ(outcome.end, UpdateEnd::ReplugStopped);
    EXPECT_EQ(RowOf(outcome.end).exitCode, ExitCode::InBootloader);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"restart request", "updating on", "open",
                                                         "erase", "replug request", "end"}));
    // Gives a reset sent by mistake time to arrive, so that its absence from the list below proves
    // something.
    SleepUntil(DeadlineAfter(300));
    EXPECT_EQ(BootloaderCommands(), std::vector<std::string>{EraseCommand}) << "no reset";
    EXPECT_FALSE(updater->core.comPort.Connected());
    EXPECT_EQ(sim->State(), SimState::Bootloader);
}

}  // namespace
