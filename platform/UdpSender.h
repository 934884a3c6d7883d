#pragma once
// A non-blocking UDP socket connected to one IPv4 address and port, for
// senders that must never wait and want to know when a datagram could not
// go (the socket layer's own error, such as no route or a refusal reported
// by the peer's host). Broadcast is allowed.
//
// Ownership: owns its socket. Threading: one thread at a time. Failures are
// answered as values, never thrown.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

class UdpSender {
public:
    virtual ~UdpSender() = default;
    // False when the datagram was not taken (including a full send buffer).
    virtual bool send(const void* data, std::size_t size) = 0;
};

// Null when no socket could be made or connected. The address has its first
// octet in the high byte.
std::unique_ptr<UdpSender> openUdpSender(std::uint32_t ipv4, int port);

// This machine's address on the way to ipv4:port (what a datagram sent
// there would carry as its source); 0 when it cannot be told. Sends nothing.
std::uint32_t localAddressTowards(std::uint32_t ipv4, int port);

}  // namespace platform
