// wine_registry_agent: adds and removes USB serial devices in Wine's registry
// on request, for wine_bridge.py, which mirrors the simulated device's plug
// and unplug events into Wine. One long-lived process answers in
// milliseconds where starting regedit for every change would take a second.
//
// Requests on stdin, one per line, fields separated by tabs, UTF-8:
//   add <TAB> <device id> <TAB> <instance> <TAB> <port> <TAB> <description>
//       <TAB> <friendly name> <TAB> <location information> <TAB> <location path>
//   remove <TAB> <device id> <TAB> <instance> <TAB> <port>
//   quit
// (device id "VID_2341&PID_804D", instance "MX100000" after the device's
// serial number, or one Windows would make up for a device without one,
// port "COM5"). Every device added is tagged "MERVIXTESTSIM". Each gets one answer line on stdout:
// "ok" or "error <reason>". "ready" comes first, once the leftovers of an earlier run are gone; at
// the end (quit or end of input) every device added is removed again.
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "WineRegistry.h"
#include "common/WideText.h"

namespace {

const wchar_t kInstancePrefix[] = L"MERVIXTESTSIM";
const wchar_t kSerialCommPrefix[] = L"\\Device\\MervixSim";
const wchar_t kLocationInfoKey[] = L"{A45C254E-DF1C-4EFD-8020-67D146A850E0}\\000F";
const wchar_t kLocationPathsKey[] = L"{A45C254E-DF1C-4EFD-8020-67D146A850E0}\\0025";

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

class Agent {
  public:
    Agent() {
        RemoveLeftoverTestDevices(kInstancePrefix);
        RemoveSerialCommPorts(kSerialCommPrefix);
    }
    ~Agent() {
        devices_.clear();
        RemoveSerialCommPorts(kSerialCommPrefix);
    }

    // The answer line for one request; sets done on quit.
    std::string Handle(const std::string& line, bool& done) {
        const std::vector<std::string> fields = Fields(line);
        const std::string& verb = fields[0];
        if (verb == "quit") {
            done = true;
            return "ok";
        }
        if (verb == "add" && fields.size() == 8) {
            const std::wstring key = WideText(fields[1]) + L"\\" + WideText(fields[2]);
            devices_.erase(key);
            auto device = std::make_unique<InjectedDevice>(InjectedDeviceSpec{
                WideText(fields[1]), WideText(fields[2]), StringProperty(WideText(fields[4])),
                StringProperty(WideText(fields[5])), kInstancePrefix});
            device->AddProperty(kLocationInfoKey, StringProperty(WideText(fields[6])));
            device->AddProperty(kLocationPathsKey, StringListProperty({WideText(fields[7])}));
            devices_[key] = std::move(device);
            AddSerialCommPort(kSerialCommPrefix + WideText(fields[3]), WideText(fields[3]));
            return "ok";
        }
        if (verb == "remove" && fields.size() == 4) {
            RemoveSerialCommPort(kSerialCommPrefix + WideText(fields[3]));
            const bool known =
                devices_.erase(WideText(fields[1]) + L"\\" + WideText(fields[2])) > 0;
            return known ? "ok" : "error no such device";
        }
        return "error bad request";
    }

  private:
    std::map<std::wstring, std::unique_ptr<InjectedDevice>> devices_;
};

void Answer(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace

int main() {
    try {
        Agent agent;
        Answer("ready");
        bool done = false;
        std::string line;
        while (!done && std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            try {
                Answer(agent.Handle(line, done));
            } catch (const std::exception& error) {
                Answer(std::string("error ") + error.what());
            }
        }
    } catch (const std::exception& error) {
        Answer(std::string("error ") + error.what());
        return 1;
    }
    return 0;
}
