#pragma once
// A sink that sends every datagram to its main destination first and then,
// unchanged, to each copy destination, each over a socket of its own that
// never waits. A copy that cannot take a datagram does not hold up the main
// destination or the other copies; its failures are counted and told on the
// console at most once a second, with the count so far.
//
// Threading: send() on the publisher's thread only. With Copying::OnThread
// the copies go out on a thread of the sink's own, fed through a queue of
// kQueuedDatagrams, so the publisher's thread only hands the bytes over; a
// datagram that finds the queue full is counted as not sent by every copy.
// finish() or destruction sends what is queued, then ends the thread. With
// Copying::InLine (tests) everything happens inside send().

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

    enum class Copying { InLine, OnThread };
    static constexpr std::size_t kQueuedDatagrams = 64;
    static constexpr std::size_t kDatagramCapacity = 1500;

    // `main` may be null (its socket could not be made); the copies still go.
    // Defaults: the system's tick count and a line on standard output.
    CopySink(std::unique_ptr<DatagramSink> main, std::vector<Copy> copies,
             MillisecondClock clockMs = {}, Report report = {}, Copying copying = Copying::InLine);
    // finish(), then goes.
    ~CopySink() override;
    CopySink(const CopySink&) = delete;
    CopySink& operator=(const CopySink&) = delete;

    void send(const char* data, std::size_t size) override;
    // Sends what is queued and ends the copies' thread; copies of later
    // datagrams then go in line.
    void finish();

    // The copies' counts; read them only while no datagram is on its way
    // (InLine, or after finish()).
    const std::vector<Copy>& copies() const { return copies_; }

private:
    void sendCopies(const char* data, std::size_t size);
    void runCopies();

    std::unique_ptr<DatagramSink> main_;
    std::vector<Copy> copies_;
    MillisecondClock clockMs_;
    Report report_;
    // Failures already told, and when the last line went out.
    std::uint64_t toldFailures_ = 0;
    std::uint64_t lastReportMs_ = 0;
    bool reported_ = false;

    // The queue of an OnThread sink: slots [tail_, head_) hold datagrams.
    std::mutex queueLock_;
    std::condition_variable queued_;
    std::vector<std::array<char, kDatagramCapacity>> slots_;
    std::vector<std::size_t> sizes_;
    std::size_t head_ = 0;
    std::size_t tail_ = 0;
    std::size_t count_ = 0;
    std::uint64_t queueDrops_ = 0;
    bool stopping_ = false;
    std::thread worker_;
};

// The copies of port `port` for each dotted IPv4 address.
std::vector<CopySink::Copy> openCopies(const std::vector<std::string>& addresses, int port);

}  // namespace TUIO
