#include "platform/StopRequests.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace platform {

namespace {

// The write end of the pipe the signal handler tells the thread through:
// write() is one of the few calls a signal handler may make.
int g_wakeFd = -1;
std::atomic<int> g_requests{0};

void onSignal(int number) {
    const int saved = errno;
    if (g_requests.fetch_add(1) > 0) {
        // Asked again while saying goodbye: end the way the signal does.
        signal(number, SIG_DFL);
        raise(number);
    }
    const unsigned char byte = static_cast<unsigned char>(number);
    ssize_t written = write(g_wakeFd, &byte, 1);
    (void)written;
    errno = saved;
}

class PosixStopRequests : public StopRequests {
public:
    PosixStopRequests(Handler handler, int readFd, int writeFd)
        : handler_(std::move(handler)), readFd_(readFd), writeFd_(writeFd) {
        g_requests.store(0);
        g_wakeFd = writeFd_;
        struct sigaction action {};
        action.sa_handler = &onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
        thread_ = std::thread([this] { run(); });
    }

    ~PosixStopRequests() override {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
        const unsigned char quit = 0;
        ssize_t written = write(writeFd_, &quit, 1);
        (void)written;
        thread_.join();
        g_wakeFd = -1;
        close(readFd_);
        close(writeFd_);
    }

    // Nothing holds the process once the handler has been told.
    void finished() override {}

private:
    void run() {
        for (;;) {
            unsigned char byte = 0;
            const ssize_t got = read(readFd_, &byte, 1);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0 || byte == 0) return;
            handler_(byte == SIGTERM ? "SIGTERM" : "SIGINT");
        }
    }

    Handler handler_;
    int readFd_;
    int writeFd_;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<StopRequests> StopRequests::install(Handler handler) {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    return std::make_unique<PosixStopRequests>(std::move(handler), fds[0], fds[1]);
}

}  // namespace platform
