#include "service/tuio/CopySink.h"

#include <cstdio>
#include <utility>

#include "platform/Clock.h"

namespace TUIO {

CopySink::CopySink(std::unique_ptr<DatagramSink> main, std::vector<Copy> copies,
                   MillisecondClock clockMs, Report report)
    : main_(std::move(main)),
      copies_(std::move(copies)),
      clockMs_(std::move(clockMs)),
      report_(std::move(report)) {
    if (!clockMs_) clockMs_ = &platform::tickCountMs;
    if (!report_)
        report_ = [](const std::string& line) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        };
}

void CopySink::send(const char* data, std::size_t size) {
    if (main_) main_->send(data, size);
    std::uint64_t failures = 0;
    for (Copy& copy : copies_) {
        if (!copy.sender || !copy.sender->send(data, size)) ++copy.failures;
        failures += copy.failures;
    }
    if (failures == toldFailures_) return;
    const std::uint64_t now = clockMs_();
    if (reported_ && now - lastReportMs_ < 1000) return;
    for (const Copy& copy : copies_) {
        if (copy.failures == 0) continue;
        report_("TUIO copy to " + copy.destination + ": " + std::to_string(copy.failures) +
                " datagrams could not be sent");
    }
    toldFailures_ = failures;
    lastReportMs_ = now;
    reported_ = true;
}

namespace {

// Dotted IPv4 text to a value with the first octet in the high byte; the
// options have checked the text already.
std::uint32_t parseIpv4(const std::string& text) {
    std::uint32_t value = 0;
    std::uint32_t part = 0;
    for (char c : text) {
        if (c == '.') {
            value = value << 8 | part;
            part = 0;
        } else {
            part = part * 10 + static_cast<std::uint32_t>(c - '0');
        }
    }
    return value << 8 | part;
}

}  // namespace

std::vector<CopySink::Copy> openCopies(const std::vector<std::string>& addresses, int port) {
    std::vector<CopySink::Copy> copies;
    for (const std::string& address : addresses) {
        CopySink::Copy copy;
        copy.destination = address + ":" + std::to_string(port);
        copy.sender = platform::openUdpSender(parseIpv4(address), port);
        copies.push_back(std::move(copy));
    }
    return copies;
}

}  // namespace TUIO
