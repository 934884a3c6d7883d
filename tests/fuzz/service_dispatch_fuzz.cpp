// The touch service fed with arbitrary event streams from the frame library:
// any endpoint keys, touch ids, event types, frame flags and float positions
// (NaN and infinities included), bursts of hundreds of live cursors, frames
// with any TUIO settings that change while touches come (frames added,
// removed, moved to other ports and addresses), and the mouse callback with
// any coordinates.
// Every datagram a publisher sends must read back as a well-formed TUIO
// bundle of at most 1500 bytes, and no bundle may be dropped.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/FuzzCheck.h"
#include "platform/InputInjector.h"
#include "service/MouseEmulator.h"
#include "service/DeviceSnapshot.h"
#include "service/TouchService.h"
#include "service/tuio/TuioPublisher.h"
#include "support/FakeFrameLibrary.h"
#include "support/ServiceRig.h"

using namespace vexitra;

namespace {

class CheckingSink : public TUIO::DatagramSink {
public:
    void send(const char* data, std::size_t size) override {
        fuzzcheck::requireTuioDatagram(data, size);
    }
};

class NullInjector : public platform::InputInjector {
public:
    bool available() const override { return true; }
    void setCursorPos(int, int) override {}
    void leftDown() override {}
    void leftUp() override {}
    void moveZero() override {}
};

constexpr int kMaxDispatches = 4000;
// Fingers of all big hands in one run: enough for one hand beyond the alive
// limit of a datagram (its cursors leave by single touches, by a frame that
// goes, or stay). A committed frame with hundreds of moved cursors goes out
// as hundreds of datagrams that each repeat the whole alive list, and every
// later commit repeats it once more, so without a cap nearly all of a run is
// spent on a few such frames.
constexpr int kMaxHandFingers = 300;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzcheck::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    testsupport::FakeFrameLibrary fake;
    std::vector<std::uint16_t> ports;
    auto makeFrame = [&](int usb) {
        testsupport::FakeFrame frame;
        frame.usbindexNo = usb;
        frame.config.TuioMode = in.ConsumeIntegral<std::int8_t>();
        // Mostly a few shared ports, so that frames meet on one endpoint.
        frame.config.TuioPort = in.ConsumeBool() ? in.ConsumeIntegral<std::uint16_t>()
                                                 : static_cast<std::uint16_t>(3333 + in.ConsumeIntegralInRange(0, 1));
        const std::string address = in.ConsumeBytesAsString(sizeof frame.config.TuioAddress);
        std::memcpy(frame.config.TuioAddress, address.data(), address.size());
        ports.push_back(frame.config.TuioPort);
        return frame;
    };
    const int frames = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < frames; ++i) fake.addFrame(makeFrame(i));
    testsupport::ServiceRig rig(fake.entryPoints(),
                                [](const std::string&, int) { return std::make_unique<CheckingSink>(); });
    // One clock for the frame time, the keep-alives and the publishers' start.
    auto setNow = [&rig](std::uint64_t ms) { rig.nowMs = rig.clockMs = rig.publisherStartMs = ms; };
    setNow(in.ConsumeIntegral<std::uint32_t>());
    TouchService& service = rig.service;
    rig.startService();

    NullInjector injector;
    MouseEmulator mouse(injector);

    auto deliver = [&](const TouchEvent& event) { rig.deliver(event); };
    auto endpointKey = [&]() -> std::int32_t {
        if (!ports.empty() && in.ConsumeBool())
            return ports[in.ConsumeIntegralInRange<std::size_t>(0, ports.size() - 1)];
        return in.ConsumeIntegral<std::int32_t>();
    };

    int dispatches = 0;
    int handFingers = 0;
    while (in.remaining_bytes() > 0 && dispatches < kMaxDispatches) {
        switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0:
        case 1:
        case 2:
        case 3: {
            TouchEvent event;
            event.endpointKey = endpointKey();
            event.touchId = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 15)
                                             : in.ConsumeIntegral<std::int32_t>();
            event.eventType = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 4)
                                               : in.ConsumeIntegral<std::int32_t>();
            event.x = fuzzcheck::floatFromBits(in.ConsumeIntegral<std::uint32_t>());
            event.y = fuzzcheck::floatFromBits(in.ConsumeIntegral<std::uint32_t>());
            event.beginFrame = in.ConsumeIntegral<std::int8_t>();
            event.commitFrame = in.ConsumeIntegral<std::int8_t>();
            deliver(event);
            ++dispatches;
            break;
        }
        case 4: {
            // Hundreds of touches in one frame: the alive list outgrows a datagram.
            const int count = std::min(in.ConsumeIntegralInRange(1, 600), kMaxHandFingers - handFingers);
            handFingers += count;
            const std::uint32_t firstId = in.ConsumeIntegral<std::uint32_t>();
            const std::int32_t type = in.ConsumeIntegralInRange(1, 3);
            const std::int32_t key = endpointKey();
            const float x = fuzzcheck::floatFromBits(in.ConsumeIntegral<std::uint32_t>());
            for (int i = 0; i < count && dispatches < kMaxDispatches; ++i, ++dispatches) {
                TouchEvent event;
                event.endpointKey = key;
                event.touchId = static_cast<std::int32_t>(firstId + static_cast<std::uint32_t>(i));
                event.eventType = type;
                event.x = x;
                event.y = static_cast<float>(i) / static_cast<float>(count);
                event.beginFrame = i == 0;
                event.commitFrame = i + 1 == count;
                deliver(event);
            }
            break;
        }
        case 5:
            // Time passes without touches: the quiet publishers' keep-alives.
            setNow(rig.nowMs + in.ConsumeIntegral<std::uint16_t>());
            service.sendDueIdleKeepAlives();
            break;
        case 6:
            mouse.onMouseEvent(in.ConsumeIntegral<std::int32_t>() % 5, in.ConsumeIntegral<std::int32_t>(),
                               in.ConsumeIntegral<std::int32_t>());
            break;
        case 7:
            mouse.tick();
            break;
        case 8: {
            // The frames change while touches may still wait in the ring.
            std::vector<testsupport::FakeFrame>& now = fake.frames();
            const int what = in.ConsumeIntegralInRange(0, 2);
            if (what == 0 && now.size() < 6)
                now.push_back(makeFrame(static_cast<int>(now.size())));
            else if (what == 1 && !now.empty())
                now.erase(now.begin() + static_cast<std::ptrdiff_t>(
                                            in.ConsumeIntegralInRange<std::size_t>(0, now.size() - 1)));
            else if (!now.empty())
                now[in.ConsumeIntegralInRange<std::size_t>(0, now.size() - 1)] =
                    makeFrame(static_cast<int>(now.size()));
            rig.reread();
            break;
        }
        }
    }

    // The publishers that are still serving; those that went were checked
    // datagram by datagram by their sinks.
    for (const auto& entry : *service.endpoints())
        fuzzcheck::require(entry.second->publisher()->droppedBundles() == 0, "no bundle dropped");
    return 0;
}
