#pragma once
// Where a publisher's datagrams go. The real one is a connected UDP socket;
// tests capture the bytes instead.

#include <cstddef>
#include <memory>
#include <string>

namespace TUIO {

class DatagramSink {
public:
    virtual ~DatagramSink() = default;
    // Sends one datagram. Failures are not reported: a lost datagram is not
    // repeated, the next frame carries the complete state again.
    virtual void send(const char* data, std::size_t size) = 0;
};

// A UDP socket connected to host:port with broadcast allowed. The host is
// looked up by name (a dotted address resolves to itself). Null when the
// lookup fails or the socket cannot be made or connected. Never throws.
std::unique_ptr<DatagramSink> openUdpSink(const std::string& host, int port);

}  // namespace TUIO
