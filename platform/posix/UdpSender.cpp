/*
 * Sends datagrams to one fixed IPv4 destination over a connected, non-blocking UDP socket.
 * openUdpSender makes the socket and hands it to a sender that closes it on destruction;
 * localAddressTowards opens such a sender just to ask which local address the system chose.
 * Callers pass and receive addresses in host byte order.
 */
#include "platform/UdpSender.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

class PosixUdpSender : public UdpSender {
public:
    explicit PosixUdpSender(int fd) : fd_(fd) {}
    ~PosixUdpSender() override { ::close(fd_); }
    PosixUdpSender(const PosixUdpSender&) = delete;
    PosixUdpSender& operator=(const PosixUdpSender&) = delete;
    bool send(const void* data, std::size_t size) override {
        // A full send buffer fails at once instead of waiting, and counts as false.
        return ::send(fd_, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    }

    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::unique_ptr<UdpSender> openUdpSender(std::uint32_t ipv4, int port) {
    if (port < 1 || port > 65535) return nullptr;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    const int on = 1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(ipv4);
    // The option comes before connect, which refuses a broadcast destination without it.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<PosixUdpSender>(fd);
}

std::uint32_t localAddressTowards(std::uint32_t ipv4, int port) {
    std::unique_ptr<UdpSender> probe = openUdpSender(ipv4, port);
    if (!probe) return 0;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // Connecting a UDP socket sends nothing but already fixes its source address.
    if (::getsockname(static_cast<PosixUdpSender&>(*probe).fd(), reinterpret_cast<sockaddr*>(&local),
                      &size) != 0)
        return 0;
    return ntohl(local.sin_addr.s_addr);
}

}  // namespace platform
