#pragma once

#include <string>

// Tells the user how to get access to a serial port the system refused to
// open for them; empty where the platform has nothing useful to say.
std::string PortAccessHint(const std::string& portName);

// Why the system refuses a port, in a few words for a list of devices: on
// Linux a refusal means no permission, on Windows another program has it.
std::string PortRefusalCause();

// The same for the system's device list, when it cannot be read.
std::string RegistryAccessHint();
