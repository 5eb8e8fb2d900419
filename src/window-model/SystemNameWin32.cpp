/*
 * Names Windows from two sources, the version numbers that ntdll reports and the processor of the
 * machine. SystemName joins them into one line and still names the processor when the version
 * cannot be read.
 */
#include <windows.h>

#include <string>

#include "window-model/SystemName.h"

namespace {

// RtlGetVersion tells the version as it is; GetVersionEx tells what the
// program's manifest allows it to know.
using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOW*);

std::string MachineName() {
    SYSTEM_INFO info{};
    // A 32-bit build on x64 Windows gets x64 here; GetSystemInfo would tell it x86.
    GetNativeSystemInfo(&info);
    switch (info.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
            return "x64";
        case PROCESSOR_ARCHITECTURE_ARM64:
            return "ARM64";
        case PROCESSOR_ARCHITECTURE_INTEL:
            return "x86";
        default:
            return "unknown processor";
    }
}

}  // namespace

std::string SystemName() {
    OSVERSIONINFOW version{};
    // Must be set before the call, which reads the structure's size from it.
    version.dwOSVersionInfoSize = sizeof version;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto call = ntdll ? reinterpret_cast<RtlGetVersionCall>(
                                  reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    // The call returns an NTSTATUS, in which 0 is success.
    if (call == nullptr || call(&version) != 0) return "Windows (version unknown) " + MachineName();
    return "Windows " + std::to_string(version.dwMajorVersion) + "." +
           std::to_string(version.dwMinorVersion) + " (build " +
           std::to_string(version.dwBuildNumber) + ") " + MachineName();
}
