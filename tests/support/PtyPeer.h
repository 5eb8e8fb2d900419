#pragma once

#include <cstddef>
#include <string>
#include <thread>

// The far end of a pseudo-terminal, standing in for a device in tests: the
// code under test opens SlavePath() like a serial port, the peer holds the
// master side. Throws std::runtime_error when the pseudo-terminal cannot be
// made.
class PtyPeer {
  public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_; }

    // Sends bytes to whoever holds the slave side.
    void Send(const std::string& bytes);
    // Bytes the slave side wrote: returns once `count` bytes have come or
    // `timeoutMs` has passed, with what came.
    std::string Receive(std::size_t count, int timeoutMs);
    // Closes the master: the slave side sees a hang-up.
    void HangUp();

    // Runs in the background: after `delayMs`, sends `bytes`.
    void SendLater(int delayMs, std::string bytes);
    // Runs in the background: waits for `requestSize` bytes (up to 10 s),
    // keeps them for Request(), then sends `reply`.
    void AnswerRequest(std::size_t requestSize, std::string reply);
    // Runs in the background: after `delayMs`, hangs up.
    void HangUpLater(int delayMs);
    // Waits for the background job; what AnswerRequest received.
    const std::string& Request();

  private:
    void Finish();
    void SendQuietly(const std::string& bytes);

    int master_ = -1;
    std::string slavePath_;
    std::thread job_;
    std::string request_;
};
