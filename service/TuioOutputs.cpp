/*
 * Builds the publisher of one endpoint: it settles whether TUIO 1.1, 2.0 or both go out, opens a
 * sink for each, and keeps 2.0 streams off ports that a frame uses for its own output. The way in
 * is factory(), whose function calls makePublisher(); that resolves the host, checks the 2.0 port
 * against a copy of the service's device snapshot, and hands sink and stream to the new publisher.
 * makePublisher() holds lock_ from start to end, and the helpers that touch the per-port records
 * rely on it, taking no lock themselves.
 */
#include "service/TuioOutputs.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

#include "ip/NetworkingUtils.h"
#include "platform/UdpSender.h"
#include "service/TuioEndpoint.h"
#include "service/tuio/CopySink.h"
#include "service/tuio/Tuio2Stream.h"

namespace vexitra {

namespace {

// This machine's address on the way to the destination, for the source
// string; 0 when it cannot be told.
std::uint32_t localAddressTowards(const std::string& host, int port) {
    try {
        const unsigned long address = GetHostByName(host.c_str());
        // A lookup that gives 0 and one that throws end alike, so the source string can still be
        // made without an address.
        return address == 0 ? 0 : platform::localAddressTowards(static_cast<std::uint32_t>(address), port);
    } catch (const std::exception&) {
        return 0;
    }
}

bool resolves(const std::string& host) {
    try {
        return GetHostByName(host.c_str()) != 0;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

TuioOutputs::TuioOutputs(const ServiceOptions& options, PortSink wrap, OpenSink open)
    : version_(options.tuioVersion),
      copies_(options.tuioCopies),
      wrap_(std::move(wrap)),
      open_(std::move(open)) {
    if (!open_) open_ = &TUIO::openUdpSink;
}

TouchService::PublisherFactory TuioOutputs::factory() {
    // The function keeps a bare pointer to this object, which must therefore outlive every holder
    // of the factory.
    return [this](const std::string& host, int port) { return makePublisher(host, port); };
}

std::unique_ptr<TUIO::DatagramSink> TuioOutputs::sinkFor(const std::string& host, int port,
                                                         bool reachable) {
    // An unresolved host leaves the sink null, yet the copies are still opened around it. The
    // wrapper goes on last, so it encloses the copies too, and it may be handed null.
    std::unique_ptr<TUIO::DatagramSink> sink = reachable ? open_(host, port) : nullptr;
    if (!copies_.empty())
        sink = std::make_unique<TUIO::CopySink>(std::move(sink), TUIO::openCopies(copies_, port),
                                                TUIO::CopySink::MillisecondClock{}, TUIO::CopySink::Report{},
                                                TUIO::CopySink::Copying::OnThread);
    if (wrap_) sink = wrap_(std::move(sink), port);
    return sink;
}

bool TuioOutputs::tuio2PortFree(const DeviceSnapshot& devices, const std::string& host, int port,
                                 int tuio2Port) {
    // 2.0 instead of 1.1 takes the endpoint's own port.
    if (tuio2Port == port) return true;
    bool taken = tuio2Port > 65535;
    // The endpoint table is made of the snapshot's endpoints, key for key.
    const std::string key = endpointKeyText(tuio2Port);
    // Keys hold the port alone, so a frame on another host with this port also counts as taking
    // it.
    for (const WantedEndpoint& wanted : devices.endpoints) taken = taken || wanted.key == key;
    if (!taken) return true;
    tellLeftOut(host, port, tuio2Port,
                tuio2Port > 65535 ? "no such port" : "another frame's TUIO port");
    return false;
}

void TuioOutputs::tellLeftOut(const std::string& host, int port, int tuio2Port, const char* why) {
    // Remembered by the endpoint's own port: it gets one line, even if it is left out again later
    // for another reason.
    if (!toldCollisions_.insert(port).second) return;
    std::printf("TUIO 2.0 port %d of %s %d is left out: %s\n", tuio2Port, host.c_str(), port, why);
    std::fflush(stdout);
}

// Called with a port that 1.1 is about to use. If an endpoint on 3333 sends its 2.0 on 4000 and a
// frame with port 4000 arrives, the stream of 3333 is flagged and the line names 4000 as left out.
void TuioOutputs::leaveOutStreamsOn(int port) {
    const auto found = streams_.find(port);
    if (found == streams_.end()) return;
    // The stream sends on the main thread; it sees the flag at its next
    // frame. One that has gone meanwhile is only forgotten.
    for (const LiveStream& stream : found->second) {
        const std::shared_ptr<std::atomic<bool>> leaveOut = stream.leaveOut.lock();
        if (!leaveOut) continue;
        leaveOut->store(true, std::memory_order_release);
        tellLeftOut(stream.host, stream.port, port, "another frame's TUIO port");
    }
    streams_.erase(found);
}

std::shared_ptr<std::int32_t> TuioOutputs::frameIdsOf(int tuio2Port) {
    // The counter stays in the map after its stream has gone, so a later stream on the same port
    // shares it instead of starting from a new zero.
    std::shared_ptr<std::int32_t>& ids = frameIds_[tuio2Port];
    if (!ids) ids = std::make_shared<std::int32_t>(0);
    return ids;
}

std::unique_ptr<TUIO::TuioPublisher> TuioOutputs::makePublisher(const std::string& host, int port) {
    std::lock_guard<std::mutex> lock(lock_);
    const DeviceSnapshot devices = service_ != nullptr ? service_->deviceSnapshotCopy() : DeviceSnapshot{};
    const bool reachable = resolves(host);
    if (!reachable) {
        std::printf("could not create socket\n");
        std::fflush(stdout);
    }
    const bool send11 = version_ != TuioVersion::V2_0;
    const int tuio2Port = version_ == TuioVersion::Both ? port + kTuio2PortOffset : port;
    // The port check comes last because it may print a line, which must not happen when only 1.1
    // is sent.
    const bool send20 = version_ != TuioVersion::V1_1 && tuio2PortFree(devices, host, port, tuio2Port);

    // A 2.0 port yields to a frame's 1.1 port, also to one that comes later.
    if (send11) leaveOutStreamsOn(port);
    std::unique_ptr<TUIO::DatagramSink> sink11 = send11 ? sinkFor(host, port, reachable) : nullptr;
    std::unique_ptr<TUIO::Tuio2Stream> stream20;
    if (send20) {
        // Both stay 0 when the snapshot has no endpoint with this key, as when no service is set.
        int width = 0;
        int height = 0;
        const std::string key = endpointKeyText(port);
        for (const WantedEndpoint& wanted : devices.endpoints) {
            if (wanted.key != key) continue;
            width = wanted.config.ResolutionX;
            height = wanted.config.ResolutionY;
            break;
        }
        stream20 = std::make_unique<TUIO::Tuio2Stream>(
            sinkFor(host, tuio2Port, reachable),
            TUIO::tuio2Source(kSourceName, port, localAddressTowards(host, tuio2Port)),
            TUIO::tuio2Dimension(width, height), frameIdsOf(tuio2Port));
        std::vector<LiveStream>& live = streams_[tuio2Port];
        // Entries of streams that have gone are dropped here, so restarts on one port don't make
        // the list grow.
        live.erase(std::remove_if(live.begin(), live.end(),
                                  [](const LiveStream& stream) { return stream.leaveOut.expired(); }),
                   live.end());
        // The flag must be taken before the stream is moved into the publisher below.
        live.push_back(LiveStream{stream20->leaveOutFlag(), host, port});
        std::printf("tuio2_server start %s %d\n", host.c_str(), tuio2Port);
        std::fflush(stdout);
    }
    return std::make_unique<TUIO::TuioPublisher>(host, port, std::move(sink11), std::move(stream20),
                                                 TUIO::TouchTime::now());
}

}  // namespace vexitra
