#pragma once

#include <string>

// The operating system and its version as a report names them, such as
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64 x86_64" or
// "Windows 10.0 (build 19045) x64". Nothing that names the user or the
// machine: no host name, no user name, no paths.
std::string SystemName();
