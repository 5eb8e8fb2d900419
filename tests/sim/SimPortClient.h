#pragma once

#include <gtest/gtest.h>

#include <string>

class SimDevice;

// The host side of a simulated port for the simulator's own tests: a raw pseudo-terminal slave
// opened through the root's dev link, with bounded reads.
class SimPortClient {
  public:
    SimPortClient() = default;
    ~SimPortClient() { Close(); }
    SimPortClient(const SimPortClient&) = delete;
    SimPortClient& operator=(const SimPortClient&) = delete;

    bool Open(const std::string& path);
    void Close();
    bool Write(const std::string& bytes);
    // Reads until count bytes have come or timeoutMs has passed; returns what came.
    std::string Read(std::size_t count, int timeoutMs = 3000);
    // Writes and then reads the expected number of reply bytes.
    std::string Exchange(const std::string& bytes, std::size_t replyCount, int timeoutMs = 3000);
    // True when the port reports a hang-up within timeoutMs.
    bool WaitHangUp(int timeoutMs = 5000);

  private:
    int fd_ = -1;
};

// Starts the simulated device and opens its first application port: the opening steps most
// simulator tests share. The failure says which step failed.
::testing::AssertionResult StartAndOpenFirstPort(SimDevice& sim, SimPortClient& port);
