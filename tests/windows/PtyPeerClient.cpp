/*
 * Drives the Linux side of the pseudo-terminal over a loopback TCP connection, with one line of
 * text per request and one per reply. The constructor connects, and each command then goes through
 * Request, which sends the line and blocks until a whole reply line is in. Bytes travel as hex
 * digits, so they can't be mistaken for the newline that ends a line. A reply other than the
 * expected one becomes an exception that carries the peer's text.
 */
#include "PtyPeerClient.h"

#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char digits[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        text += digits;
    }
    return text;
}

std::vector<std::uint8_t> FromHex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    // Takes two digits at a time, so "0708" gives {7, 8}. A single digit left at the end is
    // ignored.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void Expect(const std::string& reply, const std::string& wanted) {
    if (reply != wanted) throw std::runtime_error("pty peer: " + reply);
}

}  // namespace

PtyPeerClient::PtyPeerClient() {
    const char* port = std::getenv("MERVIX_PEER_PORT");
    if (port == nullptr)
        throw std::runtime_error("MERVIX_PEER_PORT is not set: run under pty_peer.py");
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    socket_ = handle;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (handle == INVALID_SOCKET ||
        connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // The destructor doesn't run when a constructor throws, so the socket and Winsock are
        // released here.
        if (handle != INVALID_SOCKET) closesocket(handle);
        WSACleanup();
        throw std::runtime_error("cannot reach the pty peer");
    }
}

PtyPeerClient::~PtyPeerClient() {
    if (socket_ != INVALID_SOCKET) closesocket(static_cast<SOCKET>(socket_));
    WSACleanup();
}

std::string PtyPeerClient::Request(const std::string& line) {
    const std::string out = line + "\n";
    if (send(static_cast<SOCKET>(socket_), out.data(), static_cast<int>(out.size()), 0) !=
        static_cast<int>(out.size())) {
        throw std::runtime_error("pty peer: send failed");
    }
    for (;;) {
        // One recv may bring part of a line or more than one line. What follows the newline stays
        // in pending_ for the next call.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string reply = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return reply;
        }
        char buffer[4096];
        const int got = recv(static_cast<SOCKET>(socket_), buffer, sizeof buffer, 0);
        if (got <= 0) throw std::runtime_error("pty peer: connection lost");
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void PtyPeerClient::Reset() {
    Expect(Request("RESET"), "OK");
}

void PtyPeerClient::Send(const std::vector<std::uint8_t>& bytes) {
    Expect(Request("SEND " + Hex(bytes)), "OK");
}

std::vector<std::uint8_t> PtyPeerClient::Receive(std::size_t count, int timeoutMs) {
    const std::string reply =
        Request("RECV " + std::to_string(count) + " " + std::to_string(timeoutMs));
    if (reply.rfind("DATA", 0) != 0) throw std::runtime_error("pty peer: " + reply);
    // The bytes start after "DATA " at index 5. A bare "DATA" means that nothing arrived and gives
    // an empty vector.
    return FromHex(reply.size() > 5 ? reply.substr(5) : "");
}

void PtyPeerClient::HangUp() {
    Expect(Request("HANGUP"), "OK");
}
