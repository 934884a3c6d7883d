/*
 * Turns console events (Ctrl+C, closing, log-off, shut-down) into one call of a handler. install()
 * registers a static routine, which finds the installed object through g_active. For events that
 * end the process, the routine holds its thread until finished() signals that the goodbye is done
 * or the time runs out.
 */
#include "platform/StopRequests.h"

#include <windows.h>

#include <atomic>

namespace platform {

namespace {

class Win32StopRequests;
// The system passes the routine no context pointer, so the current object is published here; there
// is room for one.
std::atomic<Win32StopRequests*> g_active{nullptr};

class Win32StopRequests : public StopRequests {
public:
    Win32StopRequests(Handler handler, HANDLE finishedEvent)
        : handler_(std::move(handler)), finished_(finishedEvent) {}

    ~Win32StopRequests() override {
        // Unregistered first, so that new events no longer reach the routine when the pointer and
        // the event go.
        SetConsoleCtrlHandler(&Win32StopRequests::routine, FALSE);
        g_active.store(nullptr);
        CloseHandle(finished_);
    }

    void finished() override { SetEvent(finished_); }

    // Runs on a thread the system starts for each console event.
    static BOOL WINAPI routine(DWORD type) {
        Win32StopRequests* self = g_active.load();
        if (self == nullptr) return FALSE;
        const char* what = nullptr;
        bool endsWhenReturned = true;
        switch (type) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            what = "Ctrl+C";
            endsWhenReturned = false;
            break;
        case CTRL_CLOSE_EVENT:
            what = "console closed";
            break;
        case CTRL_LOGOFF_EVENT:
            what = "log-off";
            break;
        case CTRL_SHUTDOWN_EVENT:
            what = "shut-down";
            break;
        default:
            return FALSE;
        }
        // Counts across all kinds of event. If the console is closed after a Ctrl+C, the handler
        // is not called again, but the wait below still happens.
        const bool first = self->requests_.fetch_add(1) == 0;
        if (first) {
            self->handler_(what);
        } else if (!endsWhenReturned) {
            // Ctrl+C again while saying goodbye: the system's way, at once.
            return FALSE;
        }
        // The process ends as soon as this returns: the goodbye comes first,
        // within the time Windows allows.
        if (endsWhenReturned) WaitForSingleObject(self->finished_, kMaxGoodbyeMs);
        return TRUE;
    }

private:
    Handler handler_;
    HANDLE finished_;
    std::atomic<int> requests_{0};
};

}  // namespace

std::unique_ptr<StopRequests> StopRequests::install(Handler handler) {
    // Manual reset: once set it stays set, so a finished() that comes before the wait is not lost.
    HANDLE finishedEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (finishedEvent == nullptr) return nullptr;
    auto requests = std::make_unique<Win32StopRequests>(std::move(handler), finishedEvent);
    // Published before registration, since an event may arrive as soon as the routine is known.
    g_active.store(requests.get());
    if (!SetConsoleCtrlHandler(&Win32StopRequests::routine, TRUE)) {
        g_active.store(nullptr);
        return nullptr;
    }
    return requests;
}

}  // namespace platform
