/*
 * Passes each datagram to the main sink on the caller's thread, then to every copy destination,
 * either in line or through a ring of fixed slots that one worker thread empties. The lock covers
 * the ring's indices, count_, queueDrops_ and stopping_. The copies' failure counts and the report
 * state need no lock, because only one thread at a time runs sendCopies(): the worker while it
 * lives, the sender after finish() has joined it.
 */
#include "service/tuio/CopySink.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/Clock.h"

namespace TUIO {

CopySink::CopySink(std::unique_ptr<DatagramSink> main, std::vector<Copy> copies,
                   MillisecondClock clockMs, Report report, Copying copying)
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
    // The worker starts last, once the slots it reads have their size. Without copies no thread is
    // made, and send() takes the in-line path.
    if (copying == Copying::OnThread && !copies_.empty()) {
        slots_.resize(kQueuedDatagrams);
        sizes_.resize(kQueuedDatagrams);
        worker_ = std::thread([this] { runCopies(); });
    }
}

CopySink::~CopySink() { finish(); }

void CopySink::finish() {
    // A second call, or a sink that never had a thread, ends here, so the destructor may follow an
    // explicit finish().
    if (!worker_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // Set under the lock, so that the worker cannot miss it between testing its condition and
        // going to sleep.
        stopping_ = true;
    }
    queued_.notify_one();
    worker_.join();
}

void CopySink::send(const char* data, std::size_t size) {
    if (main_) main_->send(data, size);
    if (!worker_.joinable()) {
        sendCopies(data, size);
        return;
    }
    bool full = size > kDatagramCapacity;
    {
        std::lock_guard<std::mutex> lock(queueLock_);
        // head_ equals tail_ both when the ring is empty and when it is full; count_ tells the two
        // apart.
        full = full || count_ == kQueuedDatagrams;
        if (!full) {
            std::memcpy(slots_[head_].data(), data, size);
            sizes_[head_] = size;
            head_ = (head_ + 1) % kQueuedDatagrams;
            ++count_;
        }
    }
    // A full queue counts as a failed send of every copy; the copies' thread
    // adds it to their counts, which only that thread touches.
    if (full) {
        std::lock_guard<std::mutex> lock(queueLock_);
        ++queueDrops_;
    }
    queued_.notify_one();
}

void CopySink::runCopies() {
    std::unique_lock<std::mutex> lock(queueLock_);
    for (;;) {
        queued_.wait(lock, [this] { return count_ > 0 || queueDrops_ > 0 || stopping_; });
        const std::uint64_t drops = queueDrops_;
        queueDrops_ = 0;
        const bool one = count_ > 0;
        // Stopping alone does not end the loop: with 3 datagrams queued, three more rounds send
        // them before this holds.
        if (!one && drops == 0) return;  // stopping, and all is sent
        const std::size_t slot = tail_;
        // The slot stays ours until tail_ moves on, so the send needs no lock.
        lock.unlock();
        for (Copy& copy : copies_) copy.failures += drops;
        if (one) sendCopies(slots_[slot].data(), sizes_[slot]);
        lock.lock();
        if (one) {
            tail_ = (tail_ + 1) % kQueuedDatagrams;
            --count_;
        }
    }
}

void CopySink::sendCopies(const char* data, std::size_t size) {
    std::uint64_t failures = 0;
    for (Copy& copy : copies_) {
        if (!copy.sender || !copy.sender->send(data, size)) ++copy.failures;
        failures += copy.failures;
    }
    if (failures == toldFailures_) return;
    const std::uint64_t now = clockMs_();
    // toldFailures_ stays as it was here, so the news is kept for a later datagram: after a line
    // at 5000 ms, a failure at 5400 is told by the first send from 6000 on.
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
    // Octets 1, 2, 3, 4 make value 1, 0x0102, 0x010203 at the dots; the last octet has no dot
    // behind it and is joined on return.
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
