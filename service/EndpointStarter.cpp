/*
 * Runs a queue of endpoint requests through a factory on one worker thread. A job moves from
 * waiting_ to the worker's hands and then to made_, where takeMade() collects it. Cancelling only
 * marks a job; the worker drops marked ones at the top of its loop. One mutex guards this state,
 * and one condition variable serves both the worker and waitIdle(), hence notify_all throughout.
 */
#include "service/EndpointStarter.h"

#include <algorithm>

namespace vexitra {

// The thread starts using the other members at once, so thread_ has to stay the last member
// declared.
EndpointStarter::EndpointStarter(Factory factory, std::function<void()> done)
    : factory_(std::move(factory)), done_(std::move(done)), thread_([this] { run(); }) {}

EndpointStarter::~EndpointStarter() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void EndpointStarter::request(std::shared_ptr<TuioEndpoint> endpoint) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        waiting_.push_back(Job{std::move(endpoint), nullptr, false});
    }
    changed_.notify_all();
}

void EndpointStarter::cancel(const TuioEndpoint* endpoint) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (Job& job : waiting_)
            if (job.endpoint.get() == endpoint) job.cancelled = true;
        for (Job& job : made_)
            if (job.endpoint.get() == endpoint) job.cancelled = true;
        // The job being made is in neither list, so this flag carries the cancellation until run()
        // copies it into the job.
        if (making_ == endpoint) makingCancelled_ = true;
    }
    // A cancelled publisher that was made is destroyed by the thread.
    changed_.notify_all();
}

std::vector<EndpointStarter::Made> EndpointStarter::takeMade() {
    std::vector<Job> jobs;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The cancelled ones stay for the thread to destroy.
        auto taken = std::stable_partition(made_.begin(), made_.end(),
                                           [](const Job& job) { return job.cancelled; });
        // The wanted jobs now form the tail, still in request order: with A, B, C made and B
        // cancelled, made_ becomes B, A, C; A and C leave and B stays.
        jobs.assign(std::make_move_iterator(taken), std::make_move_iterator(made_.end()));
        made_.erase(taken, made_.end());
    }
    std::vector<Made> made;
    made.reserve(jobs.size());
    for (Job& job : jobs) made.push_back(Made{std::move(job.endpoint), std::move(job.publisher)});
    return made;
}

bool EndpointStarter::busy() const {
    std::lock_guard<std::mutex> guard(lock_);
    return making_ != nullptr ||
           std::any_of(waiting_.begin(), waiting_.end(), [](const Job& job) { return !job.cancelled; });
}

void EndpointStarter::waitIdle() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] {
        return making_ == nullptr &&
               std::none_of(waiting_.begin(), waiting_.end(), [](const Job& job) { return !job.cancelled; });
    });
}

// Under lock_: takes the cancelled publishers out, to be destroyed unlocked.
void EndpointStarter::dropCancelled(std::vector<std::unique_ptr<TUIO::TuioPublisher>>& discarded) {
    auto kept = std::stable_partition(made_.begin(), made_.end(),
                                      [](const Job& job) { return !job.cancelled; });
    for (auto it = kept; it != made_.end(); ++it) discarded.push_back(std::move(it->publisher));
    made_.erase(kept, made_.end());
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [](const Job& job) { return job.cancelled; }),
                   waiting_.end());
}

void EndpointStarter::run() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        std::vector<std::unique_ptr<TUIO::TuioPublisher>> discarded;
        dropCancelled(discarded);
        if (!discarded.empty()) {
            guard.unlock();
            discarded.clear();
            guard.lock();
            // The lists may have changed while the lock was free, so they are examined again from
            // the start.
            continue;
        }
        // Tested before the next job is taken, so requests still waiting at shutdown are not made.
        if (stop_) return;
        if (waiting_.empty()) {
            changed_.notify_all();
            // The lock is held from the checks above until the wait begins, so no notification is
            // lost between; a spurious wake-up merely repeats the loop.
            changed_.wait(guard);
            continue;
        }
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        // Only compared, never dereferenced; the local job keeps the endpoint alive meanwhile.
        making_ = job.endpoint.get();
        makingCancelled_ = false;
        guard.unlock();
        try {
            job.publisher = factory_(job.endpoint->host, job.endpoint->port);
        } catch (...) {
            // Out of memory: the endpoint stays without a publisher, its
            // events are dropped, as for one whose socket failed.
        }
        guard.lock();
        job.cancelled = makingCancelled_;
        making_ = nullptr;
        // A job whose factory threw is queued too, so takeMade() can hand out a null publisher.
        made_.push_back(std::move(job));
        changed_.notify_all();
        guard.unlock();
        // Called unlocked, since a callback that entered this class would otherwise deadlock on
        // lock_.
        if (done_) done_();
        guard.lock();
    }
}

}  // namespace vexitra
