/*
 * Sends datagrams to one fixed IPv4 destination through a connected, non-blocking socket.
 * openUdpSender checks the port, starts Winsock, sets up the socket and hands it to an object that
 * closes it on destruction. localAddressTowards opens such a sender for a moment to read which
 * local address the system chose for that route.
 */
#include "platform/UdpSender.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/Winsock.h"

namespace platform {

namespace {

class WinsockUdpSender : public UdpSender {
public:
    explicit WinsockUdpSender(SOCKET s) : socket_(s) {}
    ~WinsockUdpSender() override { closesocket(socket_); }
    WinsockUdpSender(const WinsockUdpSender&) = delete;
    WinsockUdpSender& operator=(const WinsockUdpSender&) = delete;
    bool send(const void* data, std::size_t size) override {
        return ::send(socket_, static_cast<const char*>(data), static_cast<int>(size), 0) ==
               static_cast<int>(size);
    }

    SOCKET handle() const { return socket_; }

private:
    SOCKET socket_;
};

}  // namespace

std::unique_ptr<UdpSender> openUdpSender(std::uint32_t ipv4, int port) {
    if (port < 1 || port > 65535 || !win32::startWinsock()) return nullptr;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return nullptr;
    BOOL on = TRUE;
    u_long nonBlocking = 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    // Callers pass the address in host byte order: 0x7F000001 means 127.0.0.1.
    to.sin_addr.s_addr = htonl(ipv4);
    // SO_BROADCAST has to come before connect, which refuses a broadcast address without it. On a
    // datagram socket connect transmits nothing; it only fixes the peer, so send needs no address.
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        closesocket(s);
        return nullptr;
    }
    return std::make_unique<WinsockUdpSender>(s);
}

std::uint32_t localAddressTowards(std::uint32_t ipv4, int port) {
    std::unique_ptr<UdpSender> probe = openUdpSender(ipv4, port);
    if (!probe) return 0;
    sockaddr_in local{};
    int size = sizeof local;
    if (getsockname(static_cast<WinsockUdpSender&>(*probe).handle(), reinterpret_cast<sockaddr*>(&local),
                    &size) != 0)
        return 0;
    return ntohl(local.sin_addr.s_addr);
}

}  // namespace platform
