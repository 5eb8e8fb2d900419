#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Drives the simulated MERVIX (tools/mervix-sim) as a child process for end-to-end tests.
//
// The simulator builds a sysfs tree and /dev links under a fresh temporary root; point the
// code under test at it with MERVIX_SYSROOT=Root(). Every call is bounded in time: control
// commands answer within CommandTimeoutMs, and the Wait* calls take their own limit. The child
// is stopped when this object is destroyed, and killed when the thread that started it ends
// (so start it from the test's main thread), including when the test process dies.
//
// Devices are numbered from 0 in the order they were created; device 0 always exists. Device d
// sits on its own port of one USB hub: its USB path (the sysfs name of the USB device) is
// "1-1.<d+1>" and stays the same while its tty name and device number change. Tty names are
// handed out as the kernel does: the lowest free ttyACM number to whichever device appears
// next.

enum class SimState { Absent, Application, Bootloader };

// How a device is found when the simulator starts: running its application, waiting in its
// bootloader with the application still in flash (as after a double press of its reset
// button), or in its bootloader with the application area erased.
enum class SimStart { Application, Bootloader, Erased };

// How the simulator can make the tty class directory unreadable, whatever the reader's
// privileges: opening it fails with ENOTDIR (a plain file in its place) or with ELOOP (a link
// to itself in its place). Devices keep coming and going meanwhile.
enum class SimSysfs { Readable, NotADirectory, LinkLoop };

struct SimOptions {
    // Firmware version the device starts with ("3.30"): written into its flash, and reported by
    // "ver;" as "SW 3.30, HW <hardwareType>".
    std::string version = "3.30";
    int hardwareType = 1;
    // Version the application reports after a reset when its flash carries no version marker.
    // Empty: the starting version.
    std::string fallbackVersion;
    bool startInBootloader = false;
    // By device number: the version in that device's flash, and how it starts (overriding
    // version and startInBootloader).
    std::map<int, std::string> deviceVersions;
    std::map<int, SimStart> deviceStarts;
    // Multiplies the flash timings (erase about 0.7 s for the application area, about 2 ms per
    // KB written); 0 makes erase and write instant.
    double timingScale = 0.0;
    // Time between a device leaving (restart request, reset, hang-up) and its return.
    int reenumerationDelayMs = 200;
    // The application sends one ">" before echoing each command.
    bool prompt = false;
    int devices = 1;
    // Fault flags for device 0 (see SetFault for the names), applied before it first appears.
    std::vector<std::string> faults;
    // Further simulator arguments, as its command line takes them, after those above (a later
    // flag overrides an earlier one).
    std::vector<std::string> arguments;
    // Path of the simulator binary; empty: the one built with the tests.
    std::string simulatorPath;
};

// One line of the simulator's record of the wire traffic and its own events.
struct SimRecordEntry {
    std::int64_t timeMs = 0;  // since the simulator started
    int device = -1;          // -1 for events that concern no device
    std::string direction;    // "rx" (to the device), "tx" (from the device) or "event"
    std::string text;         // command or reply text, or the event; empty for raw data
    bool isData = false;      // raw bytes: only their count is recorded
    std::size_t byteCount = 0;
};

class SimDevice {
  public:
    static constexpr int CommandTimeoutMs = 5000;

    explicit SimDevice(SimOptions options = {});
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    // Creates the root, starts the simulator and waits (up to timeoutMs) until its devices are
    // present. False on any failure; Error() says why.
    bool Start(int timeoutMs = 10000);
    // Dumps the flash of every device, removes the devices and ends the child (killed if it does
    // not end within timeoutMs). The root stays until destruction so that FinalFlash and Record
    // keep working. True when the child ended on its own.
    bool Stop(int timeoutMs = 5000);
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    const std::string& Error() const { return error_; }

    // The directory to put into MERVIX_SYSROOT.
    const std::string& Root() const { return root_; }

    SimState State(int device = 0);
    // The version the application reports (or will report once it is back), e.g. "3.33".
    std::string Version(int device = 0);
    // The port name as the updater shows it ("/dev/ttyACM0"), empty while absent. The raw
    // bytes, also for a hostile name set with SetTtyName.
    std::string PortName(int device = 0);
    // The device's USB path, "1-1.1" for device 0; empty when there is no such device.
    std::string UsbPath(int device = 0);
    // Bounded waits, polling the simulator; true when the state was reached in time.
    bool WaitState(SimState state, int device = 0, int timeoutMs = 10000);
    bool WaitReady(int device = 0, int timeoutMs = 10000);  // present in either state
    bool WaitVersion(const std::string& version, int device = 0, int timeoutMs = 10000);

    // Cable actions. Plug brings the device back in the state its flash decides (application
    // when the word at 0x2004 is programmed, else bootloader); Replug does both with no delay.
    bool Plug(int device = 0);
    bool Unplug(int device = 0);
    bool Replug(int device = 0);
    // The reset button pressed twice: the device leaves and returns after the re-enumeration
    // delay in its bootloader, whatever its flash holds. False while it is unplugged.
    bool PressResetTwice(int device = 0);
    // From now on the device appears under this tty name (any bytes but '/' and NUL: escape
    // sequences, CR, LF, non-UTF-8); a present device re-enumerates at once to take it. An
    // empty name goes back to the kernel's ttyACM<n>.
    bool SetTtyName(int device, const std::string& name);
    bool SetSysfs(SimSysfs state);
    // A further MERVIX in its application state; returns its number, or -1.
    int AddDevice();
    int AddDevice(SimStart start);
    bool RemoveDevice(int device);
    // An unrelated serial port: a CDC-ACM device of another vendor (ttyACMn) or a USB-serial
    // adapter (ttyUSBn). Returns its tty name ("ttyUSB0"), empty on failure.
    std::string AddForeignPort(bool usbSerialAdapter = false);
    bool RemoveForeignPort(const std::string& ttyName);

    // Fault flags, each "name" or "name=value":
    //   no-echo, wrong-echo (upper-cased), two-prompts, slow-bytes=<ms per sent byte>,
    //   ver-reply=<text with C escapes \r \n \\ \xHH (raw control bytes are escaped for you);
    //              sent after the echo instead of the reply>,
    //   rst-refused, rst-silent, no-bootloader (after "rst boot" the application returns),
    //   boot-unopenable=<ms the bootloader's port stays unopenable>,
    //   hangup-ver (once: vanish in the middle of the "ver;" reply, return after the delay),
    //   hangup-block=<k> (once: vanish in the middle of block k's data),
    //   ack-x=<wrong|missing|late>, ack-ysrc=<wrong|missing|late>@<k>,
    //   ack-ycopy=<wrong|missing|late>@<k>, z-reply=<wrong|short|missing>,
    //   slow-erase[=<ms>] (the erase is acknowledged after that long; 1500 without a value),
    //   no-app-return (after the reset the device stays away),
    //   stall-block=<k>@<n> (the host's bytes stop coming after n bytes of block k, 0: right
    //              after its send command, as when the updater is killed there: whatever the
    //              host writes from then on is lost until ClearFaults, and the device goes on
    //              waiting for the rest of the block until it is unplugged).
    // Blocks count from 0 with each "S" command since the bootloader appeared.
    bool SetFault(int device, const std::string& fault);
    bool ClearFaults(int device = 0);

    // The file of plug and unplug events (see tools/mervix-sim/PlugEvents.h), for a bridge
    // that mirrors the devices into another system.
    std::string EventsPath() const { return root_ + "/events.jsonl"; }

    // The record so far (read from the simulator's JSON-lines file).
    std::vector<SimRecordEntry> Record() const;
    // Only the "rx" texts of one device, in order: the commands the device received.
    std::vector<std::string> ReceivedCommands(int device = 0) const;
    // The device's whole flash now (256 KiB), empty on failure.
    std::vector<std::uint8_t> Flash(int device = 0);
    // The flash as dumped when the simulator stopped, empty before Stop.
    std::vector<std::uint8_t> FinalFlash(int device = 0) const;

    // Sends one raw control line and returns the simulator's answer line (empty on timeout).
    std::string Command(const std::string& line, int timeoutMs = CommandTimeoutMs);

  private:
    struct Status {
        bool known = false;
        SimState state = SimState::Absent;
        std::string version, port, usbPath;
    };
    Status QueryStatus(int device);
    // Polls until reached() holds while the simulator runs; false once it stops or time is up.
    bool WaitUntil(const std::function<bool()>& reached, int timeoutMs);
    bool ExpectOk(const std::string& line);
    std::string ReadLine(int timeoutMs);
    std::string FlashPath(int device, const char* kind) const;
    void Kill();

    SimOptions options_;
    std::string root_;
    std::string error_;
    pid_t pid_ = -1;
    int toChild_ = -1;  // one socket: the child's stdin and stdout
    int fromChild_ = -1;
    std::string pending_;   // answer bytes read past the last line
    int staleAnswers_ = 0;  // answers still due to commands that timed out
};
