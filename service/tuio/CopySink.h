#pragma once
// A sink that sends every datagram to its main destination first and then,
// unchanged, to each copy destination, each over a socket of its own that
// never waits. A copy that cannot take a datagram does not hold up the main
// destination or the other copies; its failures are counted and told on the
// console at most once a second, with the count so far.
//
// Threading: none; the publisher's thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/UdpSender.h"
#include "service/tuio/DatagramSink.h"

namespace TUIO {

class CopySink : public DatagramSink {
public:
    struct Copy {
        std::string destination;  // "address:port", for the console line
        std::unique_ptr<platform::UdpSender> sender;  // null: never sent, every datagram counts
        std::uint64_t failures = 0;
    };
    using MillisecondClock = std::function<std::uint64_t()>;
    using Report = std::function<void(const std::string& line)>;

    // `main` may be null (its socket could not be made); the copies still go.
    // Defaults: the system's tick count and a line on standard output.
    CopySink(std::unique_ptr<DatagramSink> main, std::vector<Copy> copies,
             MillisecondClock clockMs = {}, Report report = {});

    void send(const char* data, std::size_t size) override;

    const std::vector<Copy>& copies() const { return copies_; }

private:
    std::unique_ptr<DatagramSink> main_;
    std::vector<Copy> copies_;
    MillisecondClock clockMs_;
    Report report_;
    // Failures already told, and when the last line went out.
    std::uint64_t toldFailures_ = 0;
    std::uint64_t lastReportMs_ = 0;
    bool reported_ = false;
};

// The copies of port `port` for each dotted IPv4 address.
std::vector<CopySink::Copy> openCopies(const std::vector<std::string>& addresses, int port);

}  // namespace TUIO
