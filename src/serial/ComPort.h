#pragma once

#include <memory>
#include <stdexcept>
#include <string>

// A failure of the serial port: cannot open, configure, query, read or write.
class ComPortError : public std::runtime_error {
  public:
    ComPortError(const std::string& message, int systemError = 0)
        : std::runtime_error(message), systemError_(systemError) {}
    // errno on POSIX, GetLastError() on Windows; 0 when not from the system.
    int SystemError() const { return systemError_; }
    // True when the system refused access to the port (EACCES/EPERM,
    // ERROR_ACCESS_DENIED).
    bool AccessDenied() const;

  private:
    int systemError_;
};

// The one serial port to the device, with the device's fixed line settings
// (256000 bit/s, 8N1, no flow control, DTR and RTS inactive). Every failure
// throws ComPortError. Port names are the platform's ("COM5", "/dev/ttyACM0").
class ComPort {
  public:
    ComPort();
    ~ComPort();
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Stores the name. When the port is open and the name differs, the port
    // is closed and at once opened under the new name (which can throw).
    void SetPort(const std::string& name);
    const std::string& Port() const { return port_; }

    // Opens the port for this program alone; does nothing when already open.
    // On Linux "/dev/X" opens "$MERVIX_SYSROOT/dev/X" when that variable is
    // set; Port() still shows "/dev/X".
    void Open();
    void Close() noexcept;  // does nothing when closed; cannot fail
    // True from a successful Open until Close. On POSIX a handle whose device
    // has hung up is closed here and reports false.
    bool Connected();
    void SetConnected(bool connected);  // false closes, true opens
    // A handle is held, whatever the device's state; unlike Connected it
    // does not look at (or drop) a handle whose device has hung up.
    bool IsOpen() const;

    int InputCount();  // received bytes waiting
    // Received bytes waiting, as far as a read of wanted bytes needs to know:
    // once that many are at hand, the driver is not asked for more.
    int InputCountFor(int wanted);
    int Read(void* buffer, int count);         // up to count waiting bytes, no wait
    int Write(const void* buffer, int count);  // waits up to 100 ms/byte + 1000 ms

    // Blocks until at least one received byte is waiting, the port hangs up,
    // or timeoutMs passes. Lets waits sleep in the OS instead of spinning.
    // Returns at once when the port is closed; can fail like InputCount.
    void WaitForInput(int timeoutMs);

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
    std::string port_ = "COM1";  // designed name; never opened
};
