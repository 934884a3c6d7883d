/*
 * Runs a message queue on a thread of its own and passes each message to a callback on that
 * thread. handle() gives out a pointer to a target struct whose post function puts messages into
 * the queue. run() first reports that handle through the created callback, then takes messages out
 * in the order they came. One mutex guards the queue and the closing flag, and the condition
 * variable wakes the thread for either.
 */
#include "platform/DeviceNoticeWindow.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/posix/MessageTarget.h"

namespace platform {

namespace {

// Past this many waiting messages a post fails, as a full Windows queue does.
constexpr std::size_t kQueueLimit = 10000;

class PosixNoticeWindow : public DeviceNoticeWindow {
public:
    PosixNoticeWindow(Created onCreated, Message onMessage)
        : onCreated_(std::move(onCreated)), onMessage_(std::move(onMessage)) {
        target_.magic = posix::kMessageTargetMagic;
        target_.context = this;
        target_.post = &PosixNoticeWindow::post;
        // Started last, because run() hands out the target at once and it must be filled in by
        // then.
        thread_ = std::thread([this] { run(); });
    }

    ~PosixNoticeWindow() override {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closing_ = true;
        }
        wake_.notify_all();
        // Waits for a callback still running, so the object must not be destroyed from one of its
        // own callbacks.
        thread_.join();
        target_.magic = 0;
    }

    void* handle() const override { return const_cast<posix::MessageTarget*>(&target_); }

private:
    static bool post(void* context, unsigned message, std::uintptr_t wparam) {
        auto* self = static_cast<PosixNoticeWindow*>(context);
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            if (self->closing_ || self->queue_.size() >= kQueueLimit) return false;
            self->queue_.emplace_back(message, wparam);
        }
        self->wake_.notify_one();
        return true;
    }

    void run() {
        if (onCreated_) runGuarded("registration", [this] { onCreated_(handle()); });
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return closing_ || !queue_.empty(); });
            // Closing is looked at before the queue, so messages still waiting at destruction are
            // dropped.
            if (closing_) return;
            const std::pair<unsigned, std::uintptr_t> next = queue_.front();
            queue_.pop_front();
            // The callback runs without the lock, so that a handler can itself post without
            // deadlock.
            hold.unlock();
            if (onMessage_) runGuarded("message handler", [&] { onMessage_(next.first, next.second); });
            hold.lock();
        }
    }

    Created onCreated_;
    Message onMessage_;
    posix::MessageTarget target_{};
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<unsigned, std::uintptr_t>> queue_;
    bool closing_ = false;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceNoticeWindow> DeviceNoticeWindow::start(Created onCreated, Message onMessage) {
    try {
        return std::make_unique<PosixNoticeWindow>(std::move(onCreated), std::move(onMessage));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "notice window: cannot start its thread: %s\n", e.what());
        return nullptr;
    }
}

}  // namespace platform
