#include <exception>

#include "ip/NetworkingUtils.h"
#include "ip/UdpSocket.h"
#include "service/tuio/DatagramSink.h"

namespace TUIO {

namespace {

class UdpDatagramSink : public DatagramSink {
public:
    explicit UdpDatagramSink(const IpEndpointName& destination) {
        socket_.SetEnableBroadcast(true);
        socket_.Connect(destination);
    }
    void send(const char* data, std::size_t size) override {
        try {
            socket_.Send(data, size);
        } catch (const std::exception&) {
            // Send errors are ignored like a lost datagram.
        }
    }

private:
    UdpSocket socket_;
};

}  // namespace

std::unique_ptr<DatagramSink> openUdpSink(const std::string& host, int port) {
    try {
        // The lookup answers 0 when the name does not resolve; 0.0.0.0 is no
        // destination either, so both count as failure.
        const unsigned long address = GetHostByName(host.c_str());
        if (address == 0) return nullptr;
        return std::make_unique<UdpDatagramSink>(IpEndpointName(address, port));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace TUIO
