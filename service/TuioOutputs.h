#pragma once
// The publishers of --tuio-version and --tuio-copy: which streams each TUIO
// endpoint sends (1.1, 2.0 or both) and where every datagram goes besides its
// own destination. Without either option the service keeps its plain
// publishers (TuioPublisher::create) and none of this is used.
//
// A 2.0 port under "both" is the endpoint's port + 10. It follows the
// endpoint table: frames that share a port share its 2.0 port too. One that
// is another endpoint's port, or past 65535, is told once on the console and
// left out; the endpoint then sends 1.1 only. The same holds when the other
// endpoint comes later: the live 2.0 stream on its port is left out once the
// newcomer's publisher is made, after an empty frame for its clients.
//
// Each 2.0 stream names its endpoint in its source, "VexitraService:PORT@
// ADDRESS" (PORT the endpoint's TUIO port, ADDRESS this machine's address
// towards the destination), and its sensor dimension is the resolution of
// the frame that names the port.
//
// Threading: the factory runs on the main thread at start and on the
// service's starter thread for the endpoints that later readings bring; one
// call at a time (a lock), and what it needs of the service it takes from a
// copy of the service's device snapshot, never from the live table.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "service/ServiceOptions.h"
#include "service/TouchService.h"
#include "service/tuio/DatagramSink.h"
#include "service/tuio/TuioPublisher.h"

namespace vexitra {

class TuioOutputs {
public:
    // Wraps the sink of one port before the publisher gets it; the WebSocket
    // hub uses this to serve the port's bundles too. Null for none.
    using PortSink = std::function<std::unique_ptr<TUIO::DatagramSink>(
        std::unique_ptr<TUIO::DatagramSink> udp, int port)>;
    // The main UDP destination of a port; null when it cannot be reached.
    using OpenSink = std::function<std::unique_ptr<TUIO::DatagramSink>(const std::string& host, int port)>;

    explicit TuioOutputs(const ServiceOptions& options, PortSink wrap = {}, OpenSink open = {});

    // The service whose endpoint table and device snapshot tell the ports
    // and resolutions. Set before the service starts its publishers.
    void setService(const TouchService* service) { service_ = service; }

    std::unique_ptr<TUIO::TuioPublisher> makePublisher(const std::string& host, int port);
    // makePublisher() as the service takes it; this object must outlive it.
    TouchService::PublisherFactory factory();

    static constexpr const char* kSourceName = "VexitraService";

private:
    std::unique_ptr<TUIO::DatagramSink> sinkFor(const std::string& host, int port, bool reachable);
    bool tuio2PortFree(const DeviceSnapshot& devices, const std::string& host, int port, int tuio2Port);
    std::shared_ptr<std::int32_t> frameIdsOf(int tuio2Port);
    // The line that tells a 2.0 port left out, once per endpoint.
    void tellLeftOut(const std::string& host, int port, int tuio2Port, const char* why);
    // Has every live 2.0 stream that sends to this port left out.
    void leaveOutStreamsOn(int port);

    // A live 2.0 stream: what tells it to be left out, kept weakly so that a
    // stream that is gone leaves nothing behind but an expired entry.
    struct LiveStream {
        std::weak_ptr<std::atomic<bool>> leaveOut;
        std::string host;
        int port;  // its endpoint's TUIO port
    };

    TuioVersion version_;
    std::vector<std::string> copies_;
    PortSink wrap_;
    OpenSink open_;
    const TouchService* service_ = nullptr;
    std::mutex lock_;
    std::set<int> toldCollisions_;
    // The frame ids of each 2.0 port, shared by the streams that serve it one
    // after the other (an endpoint readdressed while the service runs gets a
    // new publisher): its clients drop frames whose id does not rise.
    std::map<int, std::shared_ptr<std::int32_t>> frameIds_;
    // The 2.0 streams made, by the port they send to.
    std::map<int, std::vector<LiveStream>> streams_;
};

}  // namespace vexitra
