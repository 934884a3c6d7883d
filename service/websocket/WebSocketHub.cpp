#include "service/websocket/WebSocketHub.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <exception>
#include <vector>

#include "platform/Clock.h"
#include "platform/Doorbell.h"
#include "platform/SocketPoller.h"
#include "platform/TcpSocket.h"
#include "service/websocket/CursorMirror.h"
#include "service/websocket/LineThrottle.h"
#include "service/websocket/OriginPolicy.h"
#include "service/websocket/WebSocketClient.h"

namespace vexitra {
namespace websocket {

namespace {

// Bundles and port commands carry one sequence of numbers, so that the hub
// applies them in the order they were made: a port's last bundle (its empty
// alive) reaches its clients before the port's removal closes them.
struct HandOver {
    int portId;
    std::uint64_t sequence;
    std::vector<char> packet;
};

struct Command {
    int portId;
    std::uint64_t sequence;
    // Set: add this listener; null: remove the port.
    std::unique_ptr<platform::TcpListener> listener;
};

struct PortState {
    int id;
    int number;  // the TCP port
    // Null once the port has been removed: its clients are being told
    // goodbye, and the state goes with the last of them.
    std::unique_ptr<platform::TcpListener> listener;
    CursorMirror mirror;
    std::list<std::unique_ptr<WebSocketClient>> clients;
    std::uint64_t dropped = 0;
    std::uint64_t droppedReported = 0;
    std::uint64_t lastDropReportMs = 0;
    // After a failed accept: not before then, and how long the next rest is.
    std::uint64_t acceptAgainMs = 0;
    std::uint64_t acceptBackoffMs = 0;
};

std::size_t openClients(const PortState& port) {
    std::size_t n = 0;
    for (const auto& client : port.clients)
        n += client->phase() == WebSocketClient::Phase::Open ? 1 : 0;
    return n;
}

PortState* findPort(std::vector<std::unique_ptr<PortState>>& ports, int portId) {
    for (auto& port : ports)
        if (port->id == portId) return port.get();
    return nullptr;
}

struct Packet {
    const char* data;
    std::size_t size;
};

// Gives packets[0..count) to every open client of the port, then writes what
// each socket takes at once: one write per client for the lot. Answers true
// when a client is left with output waiting that it had not before (or
// broke): the hub's thread has to watch it.
//
// Clients held back until the frame in progress is whole get their catch-up
// at the first packet that leaves the mirror at a frame's end, as it stands
// then, and the packets after it.
bool deliver(PortState& port, const Packet* packets, std::size_t count,
             const WebSocketClient::QueueLimit& queueLimit, std::uint64_t now) {
    bool holding = false;
    for (const auto& client : port.clients) holding = holding || client->heldBack();
    SharedFrame catchUp;
    std::size_t caughtUpTo = count;
    for (std::size_t i = 0; i < count; ++i) {
        port.mirror.observe(packets[i].data, packets[i].size);
        if (holding && !catchUp && !port.mirror.midFrame()) {
            const std::vector<char> bundle = port.mirror.catchUpBundle();
            catchUp = std::make_shared<const std::vector<std::uint8_t>>(
                makeFrame(Opcode::Binary, bundle.data(), bundle.size()));
            caughtUpTo = i + 1;
        }
    }
    if (openClients(port) == 0) return false;
    // One frame for all: server frames are not masked, so every client
    // gets the same bytes.
    std::vector<SharedFrame> frames;
    frames.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        frames.push_back(std::make_shared<const std::vector<std::uint8_t>>(
            makeFrame(Opcode::Binary, packets[i].data, packets[i].size)));
    bool needsHub = false;
    for (auto& client : port.clients) {
        if (client->phase() != WebSocketClient::Phase::Open) continue;
        const bool hadOutput = client->hasOutput();
        std::size_t from = 0;
        if (client->heldBack()) {
            if (!catchUp) continue;
            client->catchUp(catchUp);
            from = caughtUpTo;
        }
        for (std::size_t i = from; i < frames.size(); ++i)
            port.dropped += client->enqueue(frames[i], queueLimit, now);
        // Behind waiting output a write would only come back empty; the hub
        // already watches that socket.
        if (hadOutput) continue;
        client->flush(now);
        needsHub = needsHub || client->hasOutput() ||
                   client->phase() != WebSocketClient::Phase::Open;
    }
    return needsHub;
}

// The same for handed-over packets, which may be for several ports: each
// port's run of packets goes out together, in order, as many at a time as
// one write carries and a client's queue holds (a longer run would drop
// bundles for clients that read well).
// handOver[from..to) only.
bool deliver(std::vector<std::unique_ptr<PortState>>& ports, const std::deque<HandOver>& handOver,
             std::size_t from, std::size_t to, const WebSocketClient::QueueLimit& queueLimit,
             std::uint64_t now) {
    const std::size_t most = std::max<std::size_t>(
        1, std::min(platform::TcpConnection::kMaxSendPieces, queueLimit.bundles));
    bool needsHub = false;
    std::vector<Packet> run;
    for (std::size_t i = from; i < to;) {
        const int portId = handOver[i].portId;
        run.clear();
        for (; i < to && handOver[i].portId == portId && run.size() < most; ++i)
            run.push_back(Packet{handOver[i].packet.data(), handOver[i].packet.size()});
        PortState* port = findPort(ports, portId);
        if (port != nullptr && deliver(*port, run.data(), run.size(), queueLimit, now))
            needsHub = true;
    }
    return needsHub;
}


std::string format(const char* pattern, int port, const std::string& text) {
    char line[256];
    std::snprintf(line, sizeof line, pattern, port, text.c_str());
    return line;
}

// Header text as a client sent it, fit for one console line: control and
// non-ASCII bytes shown as '?', at most 100 characters.
std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() == 100) return out + "...";
        const unsigned char u = static_cast<unsigned char>(c);
        out += u < 0x20 || u >= 0x7f ? '?' : c;
    }
    return out;
}

bool isLoopbackAddress(const std::string& address) { return address.compare(0, 4, "127.") == 0; }

WebSocketClient::QueueLimit queueLimitOf(const HubLimits& limits) {
    return {limits.clientQueueBundles, limits.clientQueueBytes};
}

}  // namespace

// What the touch path and the hub's thread share; everything else belongs to
// the hub's thread alone.
struct WebSocketHub::Core {
    std::string bindAddress;
    HubLimits limits;
    OriginRules origins;
    Log log;
    Clock clockMs;
    platform::SocketPoller poller;

    // The ports and their clients. The hub's thread holds it whenever it is
    // not asleep in the poller; the touch path only tries it, and when it
    // gets it, writes the bundle to the clients itself (see publish()).
    std::mutex clientsLock;
    std::vector<std::unique_ptr<PortState>> ports;  // guarded by clientsLock

    std::mutex lock;
    // At the limit the oldest bundle makes room: the newest carries the
    // present, and after a burst it may be the last one for a long while.
    std::deque<HandOver> handOver;      // guarded by lock
    std::vector<Command> commands;      // guarded by lock
    // Commands queued so far and applied so far by the hub's thread; a port
    // opened again right after its handle went waits for its old listener
    // to be closed (see openPort).
    std::uint64_t commandsQueued = 0;   // guarded by lock
    std::uint64_t commandsApplied = 0;  // guarded by lock
    std::condition_variable applied;
    std::uint64_t handOverDropped = 0;  // guarded by lock
    // Rung when the hand-over queue gets a bundle, for the writer thread. A
    // doorbell rather than the C++ runtime's condition variable: on Windows
    // that one waits on a kernel semaphore, and under Wine every such wake-up
    // is a round trip to the Wine server.
    platform::Doorbell handOverReady;
    int nextPortId = 1;                 // guarded by lock
    std::uint64_t nextSequence = 0;     // guarded by lock
    std::atomic<bool> stop{false};
    // Set by whoever rang the poller, cleared by the hub's thread before it
    // looks at the hand-over queue: at most one wake-up per round.
    std::atomic<bool> wakePending{false};

    void wake() {
        if (!wakePending.exchange(true, std::memory_order_acq_rel)) poller.wake();
    }
};

namespace {

// The hub's thread: every socket call after the bind.
class HubLoop {
public:
    explicit HubLoop(WebSocketHub::Core& core)
        : core_(core), limits_(core.limits), lines_(core.limits.dropReportMs) {}

    void run() {
        std::unique_lock<std::mutex> clients(core_.clientsLock);
        while (!core_.stop.load(std::memory_order_acquire)) {
            // Nothing a client sends may end the service: a round that runs
            // out of memory is told and given up, and the next one goes on.
            try {
                round(clients);
            } catch (const std::exception&) {
                // It may have gone while the clients were the touch path's.
                if (!clients.owns_lock()) clients.lock();
                const std::uint64_t now = core_.clockMs();
                lines_.say("out of memory", "[WebSocket] out of memory, a round's work is lost",
                           now, core_.log);
            }
        }
        // The service ends: every open client hears a close, as far as its
        // socket takes it now; then the sockets close with the hub, whoever
        // still holds a port.
        const std::uint64_t now = core_.clockMs();
        for (auto& port : ports_)
            for (auto& client : port->clients) {
                client->goAway();
                client->flush(now);
            }
        ports_.clear();
    }

private:
    void round(std::unique_lock<std::mutex>& clients) {
        items_.clear();
        listenerOf_.clear();
        clientOf_.clear();
        // Listeners first, so that a full poll set never leaves one unwatched.
        const std::uint64_t before = core_.clockMs();
        for (auto& port : ports_) {
            if (!port->listener) continue;
            platform::PollItem item;
            item.socket = port->listener->native();
            item.wantRead = before >= port->acceptAgainMs;
            items_.push_back(item);
            listenerOf_.push_back(port.get());
            clientOf_.emplace_back(nullptr, nullptr);
        }
        for (auto& port : ports_) {
            for (auto& client : port->clients) {
                platform::PollItem c;
                c.socket = client->socket();
                c.wantRead = client->wantsRead();
                c.wantWrite = client->hasOutput();
                items_.push_back(c);
                listenerOf_.push_back(nullptr);
                clientOf_.emplace_back(port.get(), client.get());
            }
        }
        pollFull_ = items_.size() > platform::SocketPoller::kMaxItems;
        if (pollFull_)
            lines_.say("poll set full",
                       "[WebSocket] " + std::to_string(items_.size()) +
                           " sockets, more than one wait watches (" +
                           std::to_string(platform::SocketPoller::kMaxItems) +
                           "): new connections are closed until some end",
                       before, core_.log);

        const std::uint32_t timeout = timeoutMs();
        // Asleep, the clients are the touch path's to write to.
        clients.unlock();
        core_.poller.wait(items_, timeout);
        core_.wakePending.store(false, std::memory_order_release);
        clients.lock();
        const std::uint64_t now = core_.clockMs();

        const std::size_t watched = std::min(items_.size(), platform::SocketPoller::kMaxItems);
        for (std::size_t i = 0; i < watched; ++i) {
            if (listenerOf_[i] != nullptr) {
                if (items_[i].readable) acceptAll(*listenerOf_[i], now);
                continue;
            }
            PortState& port = *clientOf_[i].first;
            WebSocketClient& client = *clientOf_[i].second;
            if (items_[i].readable) read(port, client, now);
            if (items_[i].writable) client.flush(now);
        }

        std::uint64_t handOverDropped = 0;
        {
            std::lock_guard<std::mutex> guard(core_.lock);
            handOver_.swap(core_.handOver);
            commands_.swap(core_.commands);
            handOverDropped = core_.handOverDropped;
        }
        // In the order they were made: the bundles queued before a command,
        // then the command.
        const WebSocketClient::QueueLimit queueLimit = queueLimitOf(limits_);
        std::size_t delivered = 0;
        for (Command& command : commands_) {
            std::size_t upTo = delivered;
            while (upTo < handOver_.size() && handOver_[upTo].sequence < command.sequence) ++upTo;
            deliver(ports_, handOver_, delivered, upTo, queueLimit, now);
            delivered = upTo;
            apply(command, now);
        }
        deliver(ports_, handOver_, delivered, handOver_.size(), queueLimit, now);
        handOver_.clear();
        if (!commands_.empty()) {
            std::lock_guard<std::mutex> guard(core_.lock);
            core_.commandsApplied += commands_.size();
        }
        core_.applied.notify_all();
        commands_.clear();
        handOverDropped_ = handOverDropped;
        reportHandOverDrops(now);

        for (auto& port : ports_) keepTime(*port, now);
        ports_.erase(std::remove_if(ports_.begin(), ports_.end(),
                                    [](const std::unique_ptr<PortState>& port) {
                                        return !port->listener && port->clients.empty();
                                    }),
                     ports_.end());
        lines_.flush(now, core_.log);
    }

    // Until the next deadline: a handshake or a linger running out, a client
    // whose output has not moved, a drop count or held-back lines to tell, a
    // listener's rest. With none, the thread sleeps until a socket or the
    // touch path wakes it.
    std::uint32_t timeoutMs() const {
        const std::uint64_t now = core_.clockMs();
        std::uint64_t wait = platform::SocketPoller::kForever;
        auto until = [&](std::uint64_t due) {
            if (due != UINT64_MAX) wait = std::min(wait, due > now ? due - now : 0);
        };
        if (handOverDropped_ != handOverReported_) until(handOverReportMs_ + limits_.dropReportMs);
        until(lines_.nextDueMs());
        for (const auto& port : ports_) {
            if (port->dropped != port->droppedReported)
                until(port->lastDropReportMs + limits_.dropReportMs);
            if (port->listener && port->acceptAgainMs > now) until(port->acceptAgainMs);
            for (const auto& client : port->clients) {
                if (client->phase() == WebSocketClient::Phase::Handshake)
                    until(client->acceptedMs() + limits_.handshakeTimeoutMs);
                else if (client->phase() == WebSocketClient::Phase::Lingering)
                    until(client->lingerUntilMs());
                else if (client->hasOutput())
                    until(client->lastProgressMs() + limits_.stallTimeoutMs);
            }
        }
        return static_cast<std::uint32_t>(wait);
    }

    // A touch path that outruns the hub drops bundles by the thousand: the
    // console hears of it at most once a period.
    void reportHandOverDrops(std::uint64_t now) {
        if (handOverDropped_ == handOverReported_ ||
            now - handOverReportMs_ < limits_.dropReportMs)
            return;
        core_.log("[WebSocket] bundles dropped, hand-over queue full: " +
                  std::to_string(handOverDropped_));
        handOverReported_ = handOverDropped_;
        handOverReportMs_ = now;
    }

    // A line a client provoked, at most once a period per kind and port.
    void say(const PortState& port, const char* kind, const std::string& line,
             std::uint64_t now) {
        lines_.say("port " + std::to_string(port.number) + ": " + kind, line, now, core_.log);
    }

    std::size_t count(const PortState& port, WebSocketClient::Phase phase) const {
        std::size_t n = 0;
        for (const auto& client : port.clients) n += client->phase() == phase ? 1 : 0;
        return n;
    }

    // The oldest client in this phase (clients are kept in the order they came).
    WebSocketClient* oldest(PortState& port, WebSocketClient::Phase phase) {
        for (auto& client : port.clients)
            if (client->phase() == phase) return client.get();
        return nullptr;
    }

    void acceptAll(PortState& port, std::uint64_t now) {
        // A bounded number per round, so that a flood cannot starve the rest.
        for (int i = 0; i < 16; ++i) {
            int error = 0;
            std::unique_ptr<platform::TcpConnection> connection =
                port.listener->accept(limits_.sendBufferBytes, &error);
            if (!connection) {
                if (error != 0) {
                    // The connection stays waiting and the listener ready:
                    // rest rather than spin, longer each time it fails again.
                    port.acceptBackoffMs =
                        std::min<std::uint64_t>(std::max(port.acceptBackoffMs * 2,
                                                         limits_.acceptBackoffMs),
                                                5000);
                    port.acceptAgainMs = now + port.acceptBackoffMs;
                    say(port, "accept failed",
                        "[WebSocket] port " + std::to_string(port.number) +
                            ": cannot accept a connection (error " + std::to_string(error) +
                            "), trying again in " + std::to_string(port.acceptBackoffMs) + " ms",
                        now);
                }
                return;
            }
            port.acceptBackoffMs = 0;
            if (!makeRoom(port, *connection, now)) {
                connection->resetOnClose();
                continue;
            }
            auto client = std::make_unique<WebSocketClient>(std::move(connection), now);
            client->setLinger(limits_.lingerMs);
            port.clients.push_back(std::move(client));
        }
    }

    // Whether a newcomer may stay: the port's connections in every phase are
    // capped, and the unfinished handshakes make room for it, oldest first.
    bool makeRoom(PortState& port, const platform::TcpConnection& newcomer, std::uint64_t now) {
        if (pollFull_) {
            say(port, "closed, too many sockets",
                format("[WebSocket] port %d: %s closed, the hub watches all the sockets it can",
                       port.number, newcomer.peer()),
                now);
            return false;
        }
        if (port.clients.size() >= limits_.maxConnections) {
            // A connection already answered and only waiting for its
            // client to close goes first: otherwise a flood of bad requests
            // would hold the port for as long as each lingers.
            if (WebSocketClient* done = oldest(port, WebSocketClient::Phase::Lingering)) {
                done->abort();
                port.clients.remove_if([done](const std::unique_ptr<WebSocketClient>& client) {
                    return client.get() == done;
                });
                return true;
            }
            say(port, "closed, too many connections",
                format("[WebSocket] port %d: %s closed, the port has its connections",
                       port.number, newcomer.peer()),
                now);
            return false;
        }
        if (count(port, WebSocketClient::Phase::Handshake) >= limits_.maxHandshakes) {
            WebSocketClient* first = oldest(port, WebSocketClient::Phase::Handshake);
            if (first == nullptr) return false;
            say(port, "closed, too many handshakes",
                format("[WebSocket] port %d: %s closed, too many handshakes at once: the "
                       "oldest makes room",
                       port.number, first->peer()),
                now);
            first->abort();
            port.clients.remove_if([first](const std::unique_ptr<WebSocketClient>& client) {
                return client.get() == first;
            });
        }
        return true;
    }

    void read(PortState& port, WebSocketClient& client, std::uint64_t now) {
        const bool full = count(port, WebSocketClient::Phase::Open) >= limits_.maxClients;
        const bool wasOpen = client.phase() == WebSocketClient::Phase::Open;
        WebSocketClient::Event event = WebSocketClient::Event::None;
        try {
            event = client.readAvailable(now, {full, port.mirror, core_.origins});
        } catch (const std::exception&) {
            // The client that asked for more than there is goes; the rest stay.
            say(port, "out of memory",
                format("[WebSocket] port %d: client %s closed, out of memory", port.number,
                       client.peer()),
                now);
            client.abort();
            return;
        }
        const int number = port.number;
        switch (event) {
        case WebSocketClient::Event::None:
            break;
        case WebSocketClient::Event::Opened:
            say(port, "clients connected",
                format("[WebSocket] port %d: client %s connected", number, client.peer()), now);
            break;
        case WebSocketClient::Event::Refused:
            say(port, "clients refused (503)",
                format("[WebSocket] port %d: client %s refused (503), the port has its "
                       "clients",
                       number, client.peer()),
                now);
            break;
        case WebSocketClient::Event::Forbidden:
            // Origins and host names apart, so that neither hides the other.
            say(port, client.refusal().compare(0, 5, "host ") == 0 ? "hosts refused (403)"
                                                                  : "origins refused (403)",
                format("[WebSocket] port %d: client %s refused (403), ", number, client.peer()) +
                    printable(client.refusal()) + " is not allowed",
                now);
            break;
        case WebSocketClient::Event::Answered:
            say(port, ("requests answered " + std::to_string(client.httpStatus())).c_str(),
                format("[WebSocket] port %d: %s answered ", number, client.peer()) +
                    std::to_string(client.httpStatus()),
                now);
            break;
        case WebSocketClient::Event::BadRequest:
            say(port, "bad requests",
                format("[WebSocket] port %d: %s sent no WebSocket request (400)", number,
                       client.peer()),
                now);
            break;
        case WebSocketClient::Event::WrongVersion:
            say(port, "other protocol versions",
                format("[WebSocket] port %d: %s asked for another WebSocket version (426)",
                       number, client.peer()),
                now);
            break;
        case WebSocketClient::Event::HeadTooLarge:
            say(port, "requests too large",
                format("[WebSocket] port %d: %s closed, request too large", number,
                       client.peer()),
                now);
            break;
        case WebSocketClient::Event::ProtocolError:
            say(port, "protocol errors",
                format("[WebSocket] port %d: client %s closed, protocol error (1002)", number,
                       client.peer()),
                now);
            break;
        case WebSocketClient::Event::ClosedByClient:
        case WebSocketClient::Event::Gone:
            // Connections refused or already closed by us were told already.
            if (wasOpen)
                say(port, "clients disconnected",
                    format("[WebSocket] port %d: client %s disconnected", number, client.peer()),
                    now);
            break;
        }
        // Answers (handshake, pongs, closes) go out at once.
        client.flush(now);
    }

    void apply(Command& command, std::uint64_t now) {
        if (command.listener) {
            auto port = std::make_unique<PortState>();
            port->id = command.portId;
            port->number = command.listener->port();
            port->listener = std::move(command.listener);
            ports_.push_back(std::move(port));
            return;
        }
        PortState* port = findPort(ports_, command.portId);
        if (port == nullptr) return;
        // The port is free for a new listener at once; its clients get what
        // is queued for them, then a close.
        port->listener.reset();
        for (auto& client : port->clients) {
            if (client->phase() == WebSocketClient::Phase::Handshake) {
                client->abort();
                continue;
            }
            client->goAway();
            client->flush(now);
        }
    }

    void keepTime(PortState& port, std::uint64_t now) {
        for (auto& client : port.clients) {
            switch (client->phase()) {
            case WebSocketClient::Phase::Handshake:
                if (now - client->acceptedMs() >= limits_.handshakeTimeoutMs) {
                    say(port, "handshake time-outs",
                        format("[WebSocket] port %d: %s closed, handshake not finished in time",
                               port.number, client->peer()),
                        now);
                    client->abort();
                }
                break;
            case WebSocketClient::Phase::Lingering:
                if (now >= client->lingerUntilMs()) client->abort();
                break;
            case WebSocketClient::Phase::Open:
            case WebSocketClient::Phase::Flushing:
                if (client->hasOutput() &&
                    now - client->lastProgressMs() >= limits_.stallTimeoutMs) {
                    say(port, "clients not reading",
                        format("[WebSocket] port %d: client %s closed, not reading", port.number,
                               client->peer()),
                        now);
                    client->abort();
                }
                break;
            case WebSocketClient::Phase::Done:
                break;
            }
        }
        port.clients.remove_if([](const std::unique_ptr<WebSocketClient>& client) {
            return client->phase() == WebSocketClient::Phase::Done;
        });

        if (port.dropped != port.droppedReported &&
            now - port.lastDropReportMs >= limits_.dropReportMs) {
            core_.log("[WebSocket] port " + std::to_string(port.number) +
                      ": bundles dropped for clients that do not read: " +
                      std::to_string(port.dropped));
            port.droppedReported = port.dropped;
            port.lastDropReportMs = now;
        }
    }

    WebSocketHub::Core& core_;
    const HubLimits limits_;
    std::vector<std::unique_ptr<PortState>>& ports_ = core_.ports;
    LineThrottle lines_;
    bool pollFull_ = false;
    std::vector<platform::PollItem> items_;
    std::vector<PortState*> listenerOf_;
    std::vector<std::pair<PortState*, WebSocketClient*>> clientOf_;
    std::deque<HandOver> handOver_;
    std::vector<Command> commands_;
    std::uint64_t handOverDropped_ = 0;
    std::uint64_t handOverReported_ = 0;
    std::uint64_t handOverReportMs_ = 0;
};

// The writer thread: takes bundles off the hand-over queue and writes them to
// the clients as soon as the hub's thread sleeps. It waits on a doorbell,
// which wakes far sooner than a thread asleep in select() (under Wine by
// milliseconds); the hub's thread is woken only for what it has to
// watch, a client left with output waiting. Bundles that come while a port is
// being opened or closed are left to the hub's thread, which does that first.
void writeLoop(WebSocketHub::Core& core) {
    std::deque<HandOver> batch;
    for (;;) {
        {
            const std::uint32_t ticket = core.handOverReady.ticket();
            bool ready = false;
            {
                std::lock_guard<std::mutex> guard(core.lock);
                if (core.stop.load(std::memory_order_acquire)) return;
                ready = !core.handOver.empty() && core.commands.empty();
            }
            if (!ready) {
                core.handOverReady.waitPast(ticket);
                continue;
            }
        }
        std::lock_guard<std::mutex> clients(core.clientsLock);
        {
            std::lock_guard<std::mutex> guard(core.lock);
            if (!core.commands.empty()) continue;
            batch.swap(core.handOver);
        }
        bool needsHub = false;
        try {
            const std::uint64_t now = core.clockMs();
            needsHub = deliver(core.ports, batch, 0, batch.size(), queueLimitOf(core.limits), now);
        } catch (const std::exception&) {
            // These bundles are lost to the clients; the hub's thread
            // watches whoever was left half served.
            needsHub = true;
        }
        batch.clear();
        if (needsHub) core.wake();
    }
}

}  // namespace

WebSocketHub::WebSocketHub(std::string bindAddress, HubLimits limits, Log log, Clock clockMs)
    : core_(std::make_shared<Core>()) {
    core_->origins.allowed = limits.allowedOrigins;
    core_->origins.loopbackListener = isLoopbackAddress(bindAddress);
    core_->bindAddress = std::move(bindAddress);
    core_->limits = limits;
    core_->log = log ? std::move(log) : [](const std::string& line) {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    };
    core_->clockMs = clockMs ? std::move(clockMs) : &platform::tickCountMs;
    if (acceptsEveryOrigin(core_->origins)) {
        core_->log("[WebSocket] warning: every web page may connect (--websocket-origin *): any "
                   "site open in a browser on this machine can read the touches");
    } else if (!core_->origins.allowed.empty()) {
        std::string list;
        for (const std::string& origin : core_->origins.allowed)
            list += (list.empty() ? "" : ", ") + origin;
        core_->log("[WebSocket] web pages accepted from this machine and from " + list);
    }
    Core& core = *core_;
    thread_ = std::thread([&core] { HubLoop(core).run(); });
    writer_ = std::thread([&core] { writeLoop(core); });
}

WebSocketHub::~WebSocketHub() {
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        core_->stop.store(true, std::memory_order_release);
    }
    core_->handOverReady.ring();
    core_->poller.wake();
    writer_.join();
    thread_.join();
}

std::unique_ptr<WebSocketPort> WebSocketHub::openPort(int port) {
    int error = 0;
    std::unique_ptr<platform::TcpListener> listener =
        platform::TcpListener::open(core_->bindAddress, port, error);
    if (!listener && port != 0) {
        // The touch service replaces a port's publisher when the frame on it
        // changes its address: the old handle has just gone, and the hub's
        // thread may not have closed its listener yet. Once the commands
        // queued so far are applied, the port is free again if it was ours.
        std::unique_lock<std::mutex> guard(core_->lock);
        const std::uint64_t queued = core_->commandsQueued;
        const bool waited = core_->applied.wait_for(guard, std::chrono::seconds(1), [&] {
            return core_->commandsApplied >= queued || core_->stop.load(std::memory_order_acquire);
        });
        guard.unlock();
        if (waited) listener = platform::TcpListener::open(core_->bindAddress, port, error);
    }
    if (!listener) {
        core_->log("[WebSocket] cannot listen on " + core_->bindAddress + ":" +
                   std::to_string(port) + ", error " + std::to_string(error));
        return nullptr;
    }
    const int bound = listener->port();
    int id = 0;
    {
        std::lock_guard<std::mutex> guard(core_->lock);
        id = core_->nextPortId++;
        core_->commands.push_back(Command{id, core_->nextSequence++, std::move(listener)});
        ++core_->commandsQueued;
    }
    core_->wake();
    core_->log("[WebSocket] listening on ws://" + core_->bindAddress + ":" +
               std::to_string(bound) + "/");
    return std::make_unique<WebSocketPort>(core_, id, bound);
}

bool WebSocketHub::settle(std::uint32_t timeoutMs) {
    core_->wake();
    std::unique_lock<std::mutex> guard(core_->lock);
    const std::uint64_t queued = core_->commandsQueued;
    return core_->applied.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
        return core_->commandsApplied >= queued || core_->stop.load(std::memory_order_acquire);
    });
}

WebSocketPort::WebSocketPort(std::shared_ptr<WebSocketHub::Core> core, int id, int port)
    : core_(std::move(core)), id_(id), port_(port) {}

WebSocketPort::~WebSocketPort() {
    try {
        std::lock_guard<std::mutex> guard(core_->lock);
        core_->commands.push_back(Command{id_, core_->nextSequence++, nullptr});
        ++core_->commandsQueued;
    } catch (...) {
        // Out of memory: the listener stays until the hub ends.
    }
    core_->wake();
}

void WebSocketPort::publish(const char* data, std::size_t size) noexcept {
    try {
        // While the hub's thread sleeps, the bundle goes to the clients from
        // here, with non-blocking writes: that saves waking the thread, a
        // round trip that costs more than the writes (most of all under
        // Wine). A client that has output waiting only gets the bundle
        // queued, and bundles still in the hand-over queue go first, so each
        // client sees the order of publish(). With the hub busy, or with more
        // clients than are worth writing to on the touch path, the writer
        // thread writes them instead.
        WebSocketHub::Core& core = *core_;
        std::unique_lock<std::mutex> clients(core.clientsLock, std::try_to_lock);
        if (clients.owns_lock()) {
            bool behind = false;
            {
                std::lock_guard<std::mutex> guard(core.lock);
                behind = !core.handOver.empty() || !core.commands.empty();
            }
            PortState* port = nullptr;
            for (auto& candidate : core.ports)
                if (candidate->id == id_) port = candidate.get();
            if (!behind && port != nullptr &&
                openClients(*port) <= core.limits.directWriteClients) {
                const Packet packet{data, size};
                if (deliver(*port, &packet, 1, queueLimitOf(core.limits), core.clockMs()))
                    core.wake();
                return;
            }
            clients.unlock();
        }

        std::vector<char> packet(data, data + size);
        {
            std::lock_guard<std::mutex> guard(core_->lock);
            if (core_->limits.handOverBundles == 0) {
                ++core_->handOverDropped;
                return;
            }
            if (core_->handOver.size() >= core_->limits.handOverBundles) {
                core_->handOver.pop_front();
                ++core_->handOverDropped;
            }
            core_->handOver.push_back(HandOver{id_, core_->nextSequence++, std::move(packet)});
            // A port being opened or closed is the hub thread's to finish
            // first; the writer thread leaves the queue to it meanwhile.
            if (!core_->commands.empty()) core_->wake();
        }
        core_->handOverReady.ring();
    } catch (...) {
        // Nothing may reach the touch path; the bundle is lost to WebSocket
        // clients only.
    }
}

}  // namespace websocket
}  // namespace vexitra
