#pragma once

#include <poll.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "DeviceMemory.h"
#include "FaultFlags.h"
#include "PseudoTerminal.h"
#include "SimContext.h"

enum class DeviceMode { Absent, Application, Bootloader };

// "app", "bootloader" or "absent", as the control answers and the plug events name them.
const char* ModeName(DeviceMode mode);

struct DeviceConfig {
    int index = 0;
    std::string version = "3.30";  // installed in flash at start
    std::string fallbackVersion;   // reported when the flash carries no version marker
    int hardwareType = 1;
    bool prompt = false;
    bool erasedFlash = false;  // no application at start: the device can only show its bootloader
    std::string usbPath = "1-1.1";
    FaultFlags faults;
};

// One MERVIX: its USB presence, its application console and its bootloader. Single-threaded:
// the simulator's loop polls Fd() for PollEvents() and calls Service() whenever the fd is
// ready or NextWakeup() has come.
class SimulatedDevice {
  public:
    SimulatedDevice(SimContext& context, DeviceConfig config);
    ~SimulatedDevice();
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    bool Appear(DeviceMode mode);
    // Cable pulled: the device leaves and nothing brings it back by itself.
    void Unplug();
    // Cable plugged: the device boots the way its flash decides.
    bool Plug();
    // Gone for good: unplugged and refusing to come back.
    void Remove();
    // The reset button pressed twice in quick succession: the device resets and stays in its
    // bootloader whatever its flash holds. False when it has no power (unplugged or removed).
    bool PressResetTwice();
    // The tty name the device takes whenever it appears from now on; empty: the kernel's
    // "ttyACM<lowest free number>". A present device re-enumerates at once to take it.
    bool SetTtyName(const std::string& name);

    DeviceMode Mode() const { return mode_; }
    bool Removed() const { return removed_; }
    std::string ReportedVersion() const;
    std::string PortName() const;  // "/dev/ttyACM0", empty while absent
    const std::string& UsbPath() const { return port_.usbPath; }
    FaultFlags& Faults() { return config_.faults; }
    const DeviceMemory& Memory() const { return memory_; }

    int Fd() const { return pty_.Master(); }
    short PollEvents() const;
    void Service(short revents);
    std::int64_t NextWakeup() const;  // -1: nothing pending

  private:
    enum class Recording { None, Text, Data };
    enum class ReturnTo { Flash, Application, Bootloader };
    struct Outgoing {
        std::string bytes;
        int delayMs = 0;  // counted from the moment the item reaches the front
        std::int64_t notBefore = -1;
        std::size_t sent = 0;
        Recording recording = Recording::None;
        std::string recordText;
        std::function<void()> then;
    };
    struct Timer {
        std::int64_t at;
        std::uint64_t epoch;
        std::function<void()> action;
    };

    void Vanish(const std::string& why);
    void ReturnLater(ReturnTo target);
    DeviceMode BootMode() const;
    void After(int delayMs, std::function<void()> action);
    void Send(const std::string& bytes, Recording recording = Recording::Text, int delayMs = 0,
              std::function<void()> then = nullptr);
    void Pump();
    void ReadInput();
    void ProcessInput();
    void RunTimers();

    // Application console
    void ConsumeConsoleByte(char c);
    void RunConsoleCommand(const std::string& command);
    void ReplyToVersionQuery();
    void ReplyToRestart(const std::string& command);

    // Bootloader monitor
    void ConsumeMonitorByte(char c);
    void RunMonitorCommand(const std::string& command);
    void Acknowledge(char letter, AckFault fault, int workMs);
    void ReceiveData(char c);
    void ReplyWithMemory(std::uint32_t address, std::uint32_t count);
    void ReplyChecksum(std::uint32_t address, std::uint32_t count);
    void WriteWord(std::uint32_t address, std::uint32_t value, unsigned width);
    int ScaledMs(double ms) const;
    // The stall fault, when it is due at this byte of the block; true when it began.
    bool StallIfDue();
    // The cut fault, when it is due at this point of the transfer; true when the device left.
    bool CutIfDue(bool atChecksum);

    SimContext& context_;
    DeviceConfig config_;
    DeviceMemory memory_;
    PseudoTerminal pty_;
    UsbTtyPort port_;
    DeviceMode mode_ = DeviceMode::Absent;
    bool removed_ = false;
    std::string ttyNameOverride_;
    std::uint64_t epoch_ = 0;  // timers of an earlier presence are void
    std::vector<Timer> timers_;
    std::deque<Outgoing> outgoing_;
    bool writeBlocked_ = false;
    std::string inbox_;

    std::string line_;  // console command or monitor command being received
    std::string echo_;  // what the console sent back for line_ so far
    bool binaryMode_ = false;
    std::uint32_t copySource_ = 0;
    int block_ = -1;  // index of the last "S" since the bootloader appeared
    std::uint32_t dataAddress_ = 0;
    std::uint32_t dataLength_ = 0;
    std::uint32_t dataReceived_ = 0;
};
