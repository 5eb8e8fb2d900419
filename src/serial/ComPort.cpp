#include "serial/ComPort.h"

// Members whose behaviour is the same on every platform.

void ComPort::SetPort(const std::string& name) {
    if (name == port_) return;
    const bool reopen = IsOpen();
    if (reopen) Close();
    port_ = name;
    if (reopen) Open();
}

void ComPort::SetConnected(bool connected) {
    if (connected)
        Open();
    else
        Close();
}
