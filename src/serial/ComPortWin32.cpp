#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "serial/ComPort.h"

struct ComPort::Handle {
    HANDLE file = INVALID_HANDLE_VALUE;
};

namespace {

constexpr DWORD QueueSize = 1024;
constexpr DWORD BitsPerSecond = 256000;
constexpr DWORD WriteTimeoutPerByteMs = 100;
constexpr DWORD WriteTimeoutConstantMs = 1000;

[[noreturn]] void Fail(const std::string& what, DWORD error) {
    throw ComPortError(what + " (system error " + std::to_string(error) + ")",
                       static_cast<int>(error));
}

[[noreturn]] void FailLast(const std::string& what) {
    Fail(what, GetLastError());
}

// One overlapped transfer with its own event, closed when done.
class Transfer {
  public:
    Transfer() { overlapped_.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr); }
    ~Transfer() {
        if (overlapped_.hEvent != nullptr) CloseHandle(overlapped_.hEvent);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool Valid() const { return overlapped_.hEvent != nullptr; }
    OVERLAPPED* Get() { return &overlapped_; }
    HANDLE Event() const { return overlapped_.hEvent; }

  private:
    OVERLAPPED overlapped_{};
};

void Configure(HANDLE file) {
    if (!SetupComm(file, QueueSize, QueueSize)) FailLast("SetupComm");

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(file, &dcb)) FailLast("GetCommState");
    dcb.BaudRate = BitsPerSecond;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(file, &dcb)) FailLast("SetCommState");

    // Reads return at once with what has arrived; a write may take 100 ms
    // per byte plus 1000 ms.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    timeouts.WriteTotalTimeoutMultiplier = WriteTimeoutPerByteMs;
    timeouts.WriteTotalTimeoutConstant = WriteTimeoutConstantMs;
    if (!SetCommTimeouts(file, &timeouts)) FailLast("SetCommTimeouts");

    // WaitForInput waits on this event instead of polling.
    if (!SetCommMask(file, EV_RXCHAR)) FailLast("SetCommMask");
}

// Finishes an overlapped call: waits for it when it is still running.
DWORD Complete(HANDLE file, BOOL started, Transfer& transfer, const std::string& what) {
    DWORD done = 0;
    if (!started && GetLastError() != ERROR_IO_PENDING) FailLast(what);
    if (!GetOverlappedResult(file, transfer.Get(), &done, TRUE)) FailLast(what);
    return done;
}

}  // namespace

bool ComPortError::AccessDenied() const {
    return systemError_ == ERROR_ACCESS_DENIED;
}

ComPort::ComPort() : handle_(std::make_unique<Handle>()) {}

ComPort::~ComPort() {
    Close();
}

bool ComPort::IsOpen() const {
    return handle_->file != INVALID_HANDLE_VALUE;
}

void ComPort::Open() {
    if (IsOpen()) return;
    // The device namespace reaches every port, COM10 and above included.
    const std::string path = "\\\\.\\" + port_;
    // No sharing: a port in use by another program fails here.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) FailLast("cannot open " + port_);
    try {
        Configure(file);
    } catch (const ComPortError&) {
        CloseHandle(file);
        throw;
    }
    handle_->file = file;
}

void ComPort::Close() noexcept {
    if (!IsOpen()) return;
    // Abandon a read in progress before the handle goes. The transmit side is
    // left alone: every write has completed by now, and Wine purges it by
    // discarding what the device has not read yet, which would lose the last
    // command before a close (the bootloader's reset).
    PurgeComm(handle_->file, PURGE_RXABORT);
    CloseHandle(handle_->file);
    handle_->file = INVALID_HANDLE_VALUE;
}

bool ComPort::Connected() {
    return IsOpen();
}

int ComPort::InputCount() {
    if (!IsOpen()) throw ComPortError("port not open: " + port_);
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(handle_->file, &errors, &status)) FailLast("cannot query " + port_);
    return static_cast<int>(std::min<DWORD>(status.cbInQue, INT32_MAX));
}

int ComPort::InputCountFor(int) {
    return InputCount();
}

int ComPort::Read(void* buffer, int count) {
    if (!IsOpen()) throw ComPortError("port not open: " + port_);
    if (count <= 0) return 0;
    Transfer transfer;
    if (!transfer.Valid()) FailLast("cannot read " + port_);
    const BOOL started =
        ReadFile(handle_->file, buffer, static_cast<DWORD>(count), nullptr, transfer.Get());
    return static_cast<int>(Complete(handle_->file, started, transfer, "cannot read " + port_));
}

int ComPort::Write(const void* buffer, int count) {
    if (!IsOpen()) throw ComPortError("port not open: " + port_);
    if (count <= 0) return 0;
    Transfer transfer;
    if (!transfer.Valid()) FailLast("cannot write " + port_);
    // The port's write timeouts end a transfer the driver cannot take.
    const BOOL started =
        WriteFile(handle_->file, buffer, static_cast<DWORD>(count), nullptr, transfer.Get());
    if (!started && GetLastError() != ERROR_IO_PENDING) FailLast("cannot write " + port_);
    DWORD taken = 0;
    // A write that runs into its timeout ends with the bytes taken so far:
    // Windows reports that as success, Wine as ERROR_TIMEOUT.
    if (!GetOverlappedResult(handle_->file, transfer.Get(), &taken, TRUE) &&
        GetLastError() != ERROR_TIMEOUT) {
        FailLast("cannot write " + port_);
    }
    return static_cast<int>(taken);
}

void ComPort::WaitForInput(int timeoutMs) {
    if (!IsOpen() || timeoutMs <= 0) return;
    if (InputCount() > 0) return;
    Transfer transfer;
    if (!transfer.Valid()) FailLast("cannot wait on " + port_);
    DWORD events = 0;
    if (WaitCommEvent(handle_->file, &events, transfer.Get())) return;
    if (GetLastError() != ERROR_IO_PENDING) FailLast("cannot wait on " + port_);
    // A byte may have come between the count and the start of the wait.
    // Nothing may throw while the wait runs: its memory would go with it.
    DWORD errors = 0;
    COMSTAT status{};
    if (ClearCommError(handle_->file, &errors, &status) && status.cbInQue == 0)
        WaitForSingleObject(transfer.Event(), static_cast<DWORD>(timeoutMs));
    // Setting the mask again ends a wait still running; then collect it, so
    // that the transfer's memory is no longer in use when it goes.
    SetCommMask(handle_->file, EV_RXCHAR);
    DWORD ignored = 0;
    GetOverlappedResult(handle_->file, transfer.Get(), &ignored, TRUE);
}
