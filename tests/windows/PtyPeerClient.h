#pragma once

// The Windows side's handle on pty_peer.py, the Linux process that holds the
// pseudo-terminal mapped as a COM port and plays the device.
#include <cstdint>
#include <string>
#include <vector>

class PtyPeerClient {
  public:
    // Connects to the peer named by MERVIX_PEER_PORT; throws when there is none.
    PtyPeerClient();
    ~PtyPeerClient();
    PtyPeerClient(const PtyPeerClient&) = delete;
    PtyPeerClient& operator=(const PtyPeerClient&) = delete;

    void Reset();  // a fresh pty under the COM name
    void Send(const std::vector<std::uint8_t>& bytes);
    // Up to count bytes that reach the peer within timeoutMs.
    std::vector<std::uint8_t> Receive(std::size_t count, int timeoutMs);
    void HangUp();

  private:
    std::string Request(const std::string& line);

    std::uintptr_t socket_ =
        ~std::uintptr_t{0};  // a SOCKET; kept out of this header with winsock2.h
    std::string pending_;
};
