#pragma once
// Makes the publishers of endpoints that a device change brings, on a thread
// of its own: a TUIO address given as a host name waits for the name to
// resolve, and a WebSocket listener may wait up to a second for its port,
// while the main loop goes on dispatching every other port's touches and
// keep-alives. The main loop attaches each publisher once it is made.
//
// Requests are made in order, one at a time, so that a port's new publisher
// is made only after the one requested before it. A publisher whose
// endpoint was given up meanwhile is destroyed on the starter's thread
// before the next request is made (its sockets and listener close first).
//
// Threading: request(), cancel() and takeMade() on the main thread; the
// factory runs on the starter's thread; done() is called there after each
// publisher (to wake the main loop).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/TuioEndpoint.h"
#include "service/tuio/TuioPublisher.h"

namespace vexitra {

class EndpointStarter {
public:
    using Factory = std::function<std::unique_ptr<TUIO::TuioPublisher>(const std::string& host, int port)>;

    struct Made {
        std::shared_ptr<TuioEndpoint> endpoint;
        std::unique_ptr<TUIO::TuioPublisher> publisher;
    };

    EndpointStarter(Factory factory, std::function<void()> done);
    // Stops after the publisher being made, if any; the rest are dropped.
    ~EndpointStarter();
    EndpointStarter(const EndpointStarter&) = delete;
    EndpointStarter& operator=(const EndpointStarter&) = delete;

    void request(std::shared_ptr<TuioEndpoint> endpoint);
    // The endpoint is no longer wanted: its publisher is not made, or is
    // destroyed unattached.
    void cancel(const TuioEndpoint* endpoint);
    // The publishers made since the last call, in request order, without
    // the cancelled ones.
    std::vector<Made> takeMade();
    // True while a request is neither made nor cancelled.
    bool busy() const;
    // Waits until no request is waiting or being made.
    void waitIdle();

private:
    struct Job {
        std::shared_ptr<TuioEndpoint> endpoint;
        std::unique_ptr<TUIO::TuioPublisher> publisher;
        bool cancelled = false;
    };
    void run();
    void dropCancelled(std::vector<std::unique_ptr<TUIO::TuioPublisher>>& discarded);

    Factory factory_;
    std::function<void()> done_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> waiting_;  // guarded by lock_
    std::vector<Job> made_;    // guarded by lock_
    const TuioEndpoint* making_ = nullptr;  // guarded by lock_
    bool makingCancelled_ = false;          // guarded by lock_
    bool stop_ = false;                     // guarded by lock_
    std::thread thread_;
};

}  // namespace vexitra
