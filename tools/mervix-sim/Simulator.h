#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PseudoTerminal.h"
#include "SimContext.h"
#include "SimulatedDevice.h"

// How a device is found when the simulator starts: running its application, waiting in its
// bootloader with the application in flash, or in its bootloader with the flash erased.
enum class DeviceStart { Application, Bootloader, Erased };
// "app", "bootloader" or "erased"; false for anything else.
bool ParseDeviceStart(const std::string& text, DeviceStart& start);

struct SimulatorOptions {
    std::string root;
    std::string recordPath;  // default: <root>/record.jsonl
    std::string eventsPath;  // default: <root>/events.jsonl
    std::string dumpDir;     // flash<d>.bin on exit; default: root
    DeviceConfig device;     // template for every device; faults apply to device 0
    bool startInBootloader = false;
    std::map<int, std::string> deviceVersions;  // by device: the version in its flash
    std::map<int, DeviceStart> deviceStarts;    // by device: overrides startInBootloader
    // Keep running when the control input closes; only a signal ends the simulator then.
    bool stay = false;
    int devices = 1;
    double timingScale = 1.0;
    int reenumerationDelayMs = 1000;
};

// Runs the devices and answers control commands read line by line from stdin, one answer
// line each on stdout ("ok ..." or "error ..."). Announces "ready" once the devices are present.
class Simulator {
  public:
    explicit Simulator(SimulatorOptions options);
    ~Simulator();
    int Run();  // returns the exit code

  private:
    struct ForeignPort {
        UsbTtyPort port;
        PseudoTerminal pty;
    };

    bool Start(std::string& error);
    void Stop();
    void HandleControlInput();
    std::string Execute(const std::string& line);
    int DeviceIndex(const std::string& text) const;  // -1 when no such device
    // Index of the new device, -1 when it cannot appear. Faults apply to device 0 only.
    int AddDevice(DeviceStart start);
    std::string AddForeign(bool adapter);
    bool RemoveForeign(const std::string& name);
    bool DumpFlash(int device, const std::string& path);
    void Answer(const std::string& line);

    SimulatorOptions options_;
    SimContext context_;
    std::vector<std::unique_ptr<SimulatedDevice>> devices_;
    std::vector<std::unique_ptr<ForeignPort>> foreign_;
    int nextForeignUsbPort_ = 10;
    std::string controlInput_;
    bool controlOpen_ = true;
    bool quit_ = false;
};
