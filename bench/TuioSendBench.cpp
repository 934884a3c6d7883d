// Cost of building and sending one TUIO frame of 1, 10 and 24 updated
// cursors over loopback: our publisher (oscpack), the same bundles built with
// liblo, and a bare send of the finished bytes (the floor); the same for the
// TUIO 2.0 form of the frame, and the 1.1 frame with four copies; and the
// publisher against the floor timed in turns within one run (the paired
// forms), which is what the ratio goal is judged by.

#include <benchmark/benchmark.h>
#include <lo/lo.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ip/UdpSocket.h"
#include "service/ServiceOptions.h"
#include "service/TuioEndpoint.h"
#include "service/TuioOutputs.h"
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

// The touch positions: a table, so that making up a frame's input costs the
// measured loop next to nothing.
struct Positions {
    Positions() {
        for (int i = 0; i < 1000; ++i) table[i] = static_cast<float>(i) / 1000.0f;
    }
    float table[1000];
};
const Positions kPositions;

inline float position(int id, std::int64_t step) {
    return kPositions.table[static_cast<std::size_t>((id * 37 + step) % 1000)];
}

// Four copy destinations on other loopback addresses, bound so that their
// datagrams are taken like the main one's.
struct CopySinks {
    CopySinks() {
        for (const char* address : kAddresses) sockets.emplace_back(new UdpReceiveSocket(IpEndpointName(address, kPort)));
    }
    static constexpr const char* kAddresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    std::vector<std::unique_ptr<UdpReceiveSocket>> sockets;
};

// Frames of `cursors` touches that all move, as the service feeds its
// publisher: down once, then in each frame a new position for every one.
class MovingFrames {
public:
    MovingFrames(std::unique_ptr<TUIO::TuioPublisher> made, int cursors)
        : endpoint_("127.0.0.1", kPort), cursors_(cursors) {
        endpoint_.attachPublisher(std::move(made));
        for (int id = 1; id <= cursors_; ++id) endpoint_.touchDown(id, 0.5f, 0.5f);
    }
    void next() {
        TUIO::TuioPublisher& publisher = *endpoint_.publisher();
        publisher.beginFrame(TUIO::TouchTime::fromMilliseconds(++ms_));
        for (int id = 1; id <= cursors_; ++id)
            endpoint_.touchMove(id, position(id, static_cast<std::int64_t>(ms_)), 0.5f);
        publisher.stopUntouchedCursors();
        publisher.commitFrame();
    }

private:
    vexitra::TuioEndpoint endpoint_;
    int cursors_;
    std::uint64_t ms_ = 1000000;
};

void runFrames(benchmark::State& state, std::unique_ptr<TUIO::TuioPublisher> made) {
    sink();
    MovingFrames frames(std::move(made), static_cast<int>(state.range(0)));
    for (auto _ : state) frames.next();
    state.SetItemsProcessed(state.iterations());
}

void BM_PublisherCommitFrame(benchmark::State& state) {
    runFrames(state, TUIO::TuioPublisher::create("127.0.0.1", kPort));
}

// The publisher as --tuio-version and --tuio-copy make it.
std::unique_ptr<TUIO::TuioPublisher> optionsPublisher(vexitra::TuioVersion version, int copies) {
    vexitra::ServiceOptions options;
    options.tuioVersion = version;
    for (int i = 0; i < copies; ++i) options.tuioCopies.push_back(CopySinks::kAddresses[i]);
    static std::vector<std::unique_ptr<vexitra::TuioOutputs>> keep;
    keep.push_back(std::make_unique<vexitra::TuioOutputs>(options));
    return keep.back()->makePublisher("127.0.0.1", kPort);
}

void BM_Publisher2CommitFrame(benchmark::State& state) {
    runFrames(state, optionsPublisher(vexitra::TuioVersion::V2_0, 0));
}

void BM_PublisherFourCopies(benchmark::State& state) {
    static CopySinks copies;
    runFrames(state, optionsPublisher(vexitra::TuioVersion::V1_1, 4));
}

// The same frames into a sink that drops them: what building a frame costs
// without the system call, which on a busy machine varies more than the
// whole of it.
class DiscardSink : public TUIO::DatagramSink {
public:
    void send(const char* data, std::size_t size) override { benchmark::DoNotOptimize(data[size - 1]); }
};

// A publisher of 1.1 or of 2.0 into `into` rather than a socket.
std::unique_ptr<TUIO::TuioPublisher> publisherInto(std::unique_ptr<TUIO::DatagramSink> into, bool tuio2) {
    if (!tuio2) return std::make_unique<TUIO::TuioPublisher>("127.0.0.1", kPort, std::move(into), TUIO::TouchTime::now());
    return std::make_unique<TUIO::TuioPublisher>(
        "127.0.0.1", kPort, nullptr,
        std::make_unique<TUIO::Tuio2Stream>(std::move(into), "VexitraService:39333@0x7F000001",
                                            TUIO::tuio2Dimension(1920, 1080)),
        TUIO::TouchTime::now());
}

void BM_PublisherEncodeOnly(benchmark::State& state) {
    runFrames(state, publisherInto(std::make_unique<DiscardSink>(), false));
}

void BM_Publisher2EncodeOnly(benchmark::State& state) {
    runFrames(state, publisherInto(std::make_unique<DiscardSink>(), true));
}

// The sizes of the datagrams of one frame of `cursors` updated cursors.
class SizeSink : public TUIO::DatagramSink {
public:
    explicit SizeSink(std::vector<std::size_t>& sizes) : sizes_(sizes) {}
    void send(const char*, std::size_t size) override { sizes_.push_back(size); }

private:
    std::vector<std::size_t>& sizes_;
};

std::vector<std::size_t> frameSizes(bool tuio2, int cursors) {
    std::vector<std::size_t> sizes;
    MovingFrames frames(publisherInto(std::make_unique<SizeSink>(sizes), tuio2), cursors);
    frames.next();
    sizes.clear();
    frames.next();
    return sizes;
}

// Encode + send against the bare send of the same datagrams, taken in turns
// within one run and reported as the "ratio" counter. On a shared machine
// the speed of a loopback send drifts by a third from one run to the next,
// more than building a frame costs, so a ratio of two separate runs mostly
// measures that drift; pairs taken microseconds apart see the same machine.
// The order of the two alternates so that neither always finds the other's
// data in the cache.
void pairedFrames(benchmark::State& state, std::unique_ptr<TUIO::TuioPublisher> made, bool tuio2) {
    using Clock = std::chrono::steady_clock;
    sink();
    const int cursors = static_cast<int>(state.range(0));
    const std::vector<std::size_t> sizes = frameSizes(tuio2, cursors);
    std::vector<char> bytes(1500, 0);
    UdpTransmitSocket raw(IpEndpointName("127.0.0.1", kPort));
    MovingFrames frames(std::move(made), cursors);
    Clock::duration rawTime{};
    Clock::duration frameTime{};
    bool rawFirst = true;
    const auto frame = [&] { frames.next(); };
    const auto bare = [&] {
        for (std::size_t size : sizes) raw.Send(bytes.data(), size);
    };
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        rawFirst ? bare() : frame();
        const Clock::time_point t1 = Clock::now();
        rawFirst ? frame() : bare();
        const Clock::time_point t2 = Clock::now();
        rawTime += rawFirst ? t1 - t0 : t2 - t1;
        frameTime += rawFirst ? t2 - t1 : t1 - t0;
        rawFirst = !rawFirst;
    }
    state.counters["ratio"] = static_cast<double>(frameTime.count()) / static_cast<double>(rawTime.count());
    state.counters["datagrams"] = static_cast<double>(sizes.size());
    state.SetItemsProcessed(state.iterations());
}

void BM_PairedCommitFrame(benchmark::State& state) {
    pairedFrames(state, TUIO::TuioPublisher::create("127.0.0.1", kPort), false);
}

void BM_Paired2CommitFrame(benchmark::State& state) {
    pairedFrames(state, optionsPublisher(vexitra::TuioVersion::V2_0, 0), true);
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

// Sends ready-made datagrams of the given sizes per frame.
void rawSend(benchmark::State& state, const std::vector<std::size_t>& sizes) {
    sink();
    std::vector<char> bytes(1500, 0);
    UdpTransmitSocket socket(IpEndpointName("127.0.0.1", kPort));
    for (auto _ : state)
        for (std::size_t size : sizes) socket.Send(bytes.data(), size);
    state.SetItemsProcessed(state.iterations());
}

// The same byte counts as the publisher's frames (one datagram up to 23
// cursors; 24 go out as two).
void BM_RawSend(benchmark::State& state) {
    const int cursors = static_cast<int>(state.range(0));
    rawSend(state, cursors == 1 ? std::vector<std::size_t>{136}
                   : cursors == 10 ? std::vector<std::size_t>{688}
                                   : std::vector<std::size_t>{1484, 252});
}

// The byte counts of the 2.0 frames: 88 bytes of header and frame message,
// 88 per pointer, the alive list last (24 cursors: 16 pointers fill the
// first datagram).
void BM_RawSend2(benchmark::State& state) {
    const int cursors = static_cast<int>(state.range(0));
    rawSend(state, cursors == 1 ? std::vector<std::size_t>{200}
                   : cursors == 10 ? std::vector<std::size_t>{1036}
                                   : std::vector<std::size_t>{1496, 932});
}

BENCHMARK(BM_PublisherCommitFrame)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_Publisher2CommitFrame)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_RawSend2)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_PublisherFourCopies)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_PublisherEncodeOnly)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_Publisher2EncodeOnly)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_LibloBundle)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_RawSend)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_PairedCommitFrame)->Arg(1)->Arg(10)->Arg(24);
BENCHMARK(BM_Paired2CommitFrame)->Arg(1)->Arg(10)->Arg(24);

}  // namespace

BENCHMARK_MAIN();
