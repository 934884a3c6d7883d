// Cost of building and sending one TUIO frame of 1, 10 and 24 updated
// cursors over loopback: our publisher (oscpack), the same bundles built with
// liblo, and a bare send of the finished bytes (the floor).

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <memory>
#include <string>
#include <vector>

#include "ip/UdpSocket.h"
#include "service/TuioEndpoint.h"
#include "service/tuio/TuioPublisher.h"

namespace {

// Nobody reads the port: loopback datagrams to a bound socket with a full
// queue are dropped by the kernel, which costs the sender nothing extra.
constexpr int kPort = 39333;

struct Sink {
    Sink() : socket(IpEndpointName("127.0.0.1", kPort)) {}
    UdpReceiveSocket socket;
};
Sink& sink() {
    static Sink s;
    return s;
}

float position(int id, std::int64_t step) { return static_cast<float>((id * 37 + step) % 1000) / 1000.0f; }

void BM_PublisherCommitFrame(benchmark::State& state) {
    sink();
    const int cursors = static_cast<int>(state.range(0));
    vexitra::TuioEndpoint endpoint("127.0.0.1", kPort);
    endpoint.attachPublisher(TUIO::TuioPublisher::create("127.0.0.1", kPort));
    TUIO::TuioPublisher& publisher = *endpoint.publisher();
    for (int id = 1; id <= cursors; ++id) endpoint.touchDown(id, 0.5f, 0.5f);
    std::uint64_t ms = 1000000;
    for (auto _ : state) {
        publisher.beginFrame(TUIO::TouchTime::fromMilliseconds(++ms));
        for (int id = 1; id <= cursors; ++id)
            endpoint.touchMove(id, position(id, static_cast<std::int64_t>(ms)), 0.5f);
        publisher.stopUntouchedCursors();
        publisher.commitFrame();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LibloBundle(benchmark::State& state) {
    sink();
    const int cursors = static_cast<int>(state.range(0));
    lo_address target = lo_address_new("127.0.0.1", std::to_string(kPort).c_str());
    std::int32_t frame = 0;
    for (auto _ : state) {
        lo_bundle bundle = lo_bundle_new(LO_TT_IMMEDIATE);
        lo_message alive = lo_message_new();
        lo_message_add_string(alive, "alive");
        for (int id = 1; id <= cursors; ++id) lo_message_add_int32(alive, id);
        lo_bundle_add_message(bundle, "/tuio/2Dcur", alive);
        for (int id = 1; id <= cursors; ++id) {
            lo_message set = lo_message_new();
            lo_message_add_string(set, "set");
            lo_message_add_int32(set, id);
            lo_message_add_float(set, position(id, frame));
            lo_message_add_float(set, 0.5f);
            lo_message_add_float(set, 0.1f);
            lo_message_add_float(set, 0.0f);
            lo_message_add_float(set, 0.0f);
            lo_bundle_add_message(bundle, "/tuio/2Dcur", set);
        }
        lo_message fseq = lo_message_new();
        lo_message_add_string(fseq, "fseq");
        lo_message_add_int32(fseq, ++frame);
        lo_bundle_add_message(bundle, "/tuio/2Dcur", fseq);
        lo_send_bundle(target, bundle);
        lo_bundle_free_recursive(bundle);
    }
    lo_address_free(target);
    state.SetItemsProcessed(state.iterations());
}

// The same byte counts as the publisher's frames (one datagram up to 23
// cursors; 24 go out as two).
void BM_RawSend(benchmark::State& state) {
    sink();
    const int cursors = static_cast<int>(state.range(0));
    std::vector<std::size_t> sizes;
    switch (cursors) {
    case 1: sizes = {136}; break;
    case 10: sizes = {688}; break;
    default: sizes = {1484, 252}; break;  // 24
    }
    std::vector<char> bytes(1500, 0);
    UdpTransmitSocket socket(IpEndpointName("127.0.0.1", kPort));
    for (auto _ : state)
        for (std::size_t size : sizes) socket.Send(bytes.data(), size);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PublisherCommitFrame)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_LibloBundle)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_RawSend)->Arg(1)->Arg(10)->Arg(24);

}  // namespace

BENCHMARK_MAIN();
