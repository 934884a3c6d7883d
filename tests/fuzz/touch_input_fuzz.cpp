// Windows touch input fed with arbitrary frames and event streams from the
// frame library: any display rectangles and calibrations (NaN, infinities,
// zero and negative sizes), any keys, ids, types, frame flags and positions,
// hands beyond the contact limit, time passing without frames, and a system
// that refuses frames now and then. Every frame that would reach Windows is
// checked against what touch injection accepts: at most 256 contacts with
// distinct ids below 256, a down only for a contact that is not down, an
// update or up only for one that is, an up where the contact last was,
// every point on a display with an area and inside its contact area.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/FuzzCheck.h"
#include "platform/TouchInjector.h"
#include "service/TouchService.h"
#include "service/touchinput/TouchInput.h"
#include "support/FakeFrameLibrary.h"

using namespace vexitra;

namespace {

struct Rect {
    std::int64_t left, top, right, bottom;  // right and bottom exclusive
};

// Plays Windows: keeps which contacts are down where, and refuses a frame
// when the input says so (then, as Windows may, forgets every contact).
class CheckingInjector : public platform::TouchInjector {
public:
    explicit CheckingInjector(FuzzedDataProvider& in) : in_(in) {}

    bool initialize(std::uint32_t maxContacts) override {
        fuzzcheck::require(maxContacts >= 1 && maxContacts <= kMaxContacts, "contact limit 1..256");
        return true;
    }

    bool inject(const platform::TouchContact* contacts, std::size_t count) override {
        fuzzcheck::require(count >= 1 && count <= kMaxContacts, "1..256 contacts a frame");
        std::map<std::uint32_t, bool> seen;
        for (std::size_t i = 0; i < count; ++i) {
            const platform::TouchContact& c = contacts[i];
            fuzzcheck::require(c.pointerId < kMaxContacts, "pointer id below 256");
            fuzzcheck::require(seen.emplace(c.pointerId, true).second, "each contact once a frame");
            const auto down = down_.find(c.pointerId);
            switch (c.phase) {
            case platform::TouchContact::Phase::Down:
                fuzzcheck::require(down == down_.end(), "down only for a contact that is not down");
                break;
            case platform::TouchContact::Phase::Update:
                fuzzcheck::require(down != down_.end(), "update only for a contact that is down");
                break;
            case platform::TouchContact::Phase::Up:
                fuzzcheck::require(down != down_.end(), "up only for a contact that is down");
                fuzzcheck::require(down->second.first == c.x && down->second.second == c.y,
                                   "up where the contact last was");
                break;
            }
            bool onDisplay = false;
            for (const Rect& r : displays)
                onDisplay = onDisplay || (c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom);
            fuzzcheck::require(onDisplay, "every point on a display");
            fuzzcheck::require(c.areaLeft <= c.x && c.x < c.areaRight && c.areaTop <= c.y && c.y < c.areaBottom,
                               "the point inside its contact area");
        }
        if (in_.remaining_bytes() > 0 && in_.ConsumeIntegralInRange(0, 15) == 0) {
            down_.clear();
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const platform::TouchContact& c = contacts[i];
            if (c.phase == platform::TouchContact::Phase::Up)
                down_.erase(c.pointerId);
            else
                down_[c.pointerId] = {c.x, c.y};
        }
        return true;
    }

    std::string lastError() const override { return "refused"; }

    std::vector<Rect> displays;

private:
    static constexpr std::uint32_t kMaxContacts = platform::TouchInjector::kMaxContacts;
    FuzzedDataProvider& in_;
    std::map<std::uint32_t, std::pair<std::int32_t, std::int32_t>> down_;
};

constexpr int kMaxDispatches = 4000;
// Fingers of all big hands in one run: enough for one hand beyond the
// contact limit. While hundreds of contacts are down every commit, however
// small, hands Windows a frame of all of them, so without a cap nearly all
// of a run is spent on a few such hands.
constexpr int kMaxHandFingers = 300;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzcheck::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    CheckingInjector injector(in);

    testsupport::FakeFrameLibrary fake;
    std::vector<std::uint16_t> ports;
    const int frames = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < frames; ++i) {
        testsupport::FakeFrame frame;
        frame.usbindexNo = i;
        frame.config.TuioMode = in.ConsumeIntegralInRange<std::int8_t>(-1, 2);
        frame.config.TuioPort = static_cast<std::uint16_t>(3333 + in.ConsumeIntegralInRange(0, 3));
        std::memcpy(frame.config.TuioAddress, "127.0.0.1", 10);
        frame.config.OriginX = in.ConsumeIntegral<std::int16_t>();
        frame.config.OriginY = in.ConsumeIntegral<std::int16_t>();
        frame.config.ResolutionX = in.ConsumeBool() ? in.ConsumeIntegral<std::int16_t>()
                                                    : in.ConsumeIntegralInRange<std::int16_t>(0, 4);
        frame.config.ResolutionY = in.ConsumeBool() ? in.ConsumeIntegral<std::int16_t>()
                                                    : in.ConsumeIntegralInRange<std::int16_t>(0, 4);
        for (float& k : frame.config.DisplayCalibration)
            k = in.ConsumeBool() ? fuzzcheck::floatFromBits(in.ConsumeIntegral<std::uint32_t>())
                                 : static_cast<float>(in.ConsumeIntegralInRange(-2, 2));
        if (frame.config.ResolutionX > 0 && frame.config.ResolutionY > 0)
            injector.displays.push_back({frame.config.OriginX, frame.config.OriginY,
                                         std::int64_t{frame.config.OriginX} + frame.config.ResolutionX,
                                         std::int64_t{frame.config.OriginY} + frame.config.ResolutionY});
        ports.push_back(frame.config.TuioPort);
        fake.addFrame(frame);
    }
    std::unique_ptr<DeviceLibrary> library = fake.makeLibrary();

    std::uint64_t nowMs = in.ConsumeIntegral<std::uint32_t>();
    TouchService service(
        *library,
        [&](const std::string& host, int port) {
            return std::make_unique<TUIO::TuioPublisher>(host, port, nullptr,
                                                         TUIO::TouchTime::fromMilliseconds(nowMs));
        },
        [&] { return TUIO::TouchTime::fromMilliseconds(nowMs); }, [&] { return nowMs; });
    touchinput::TouchInput touchInput(injector);
    fuzzcheck::require(touchInput.start(), "started");
    service.setTouchInput(&touchInput);
    service.enumerateEndpoints();
    service.startPublishers();

    auto deliver = [&](const TouchEvent& event) {
        service.onTuioTouch(event);
        while (service.pollOnce()) {
        }
    };
    auto endpointKey = [&]() -> std::int32_t {
        if (!ports.empty() && in.ConsumeBool())
            return ports[in.ConsumeIntegralInRange<std::size_t>(0, ports.size() - 1)];
        return in.ConsumeIntegral<std::int32_t>();
    };
    auto position = [&]() -> float {
        return in.ConsumeBool() ? fuzzcheck::floatFromBits(in.ConsumeIntegral<std::uint32_t>())
                                : static_cast<float>(in.ConsumeIntegralInRange(-4, 20)) / 16.0f;
    };

    int dispatches = 0;
    int handFingers = 0;
    while (in.remaining_bytes() > 0 && dispatches < kMaxDispatches) {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
        case 1:
        case 2: {
            TouchEvent event;
            event.endpointKey = endpointKey();
            event.touchId = in.ConsumeIntegralInRange(0, 15);
            event.eventType = in.ConsumeIntegralInRange(0, 4);
            event.x = position();
            event.y = position();
            event.beginFrame = in.ConsumeBool();
            event.commitFrame = in.ConsumeBool();
            deliver(event);
            ++dispatches;
            break;
        }
        case 3: {
            // A hand of up to 300 fingers in one frame: beyond the limit.
            const int count = std::min(in.ConsumeIntegralInRange(1, 300), kMaxHandFingers - handFingers);
            handFingers += count;
            const std::int32_t firstId = in.ConsumeIntegralInRange(16, 400);
            const std::int32_t type = in.ConsumeIntegralInRange(1, 3);
            const std::int32_t key = endpointKey();
            for (int i = 0; i < count && dispatches < kMaxDispatches; ++i, ++dispatches) {
                TouchEvent event;
                event.endpointKey = key;
                event.touchId = firstId + i;
                event.eventType = type;
                event.x = static_cast<float>(i) / static_cast<float>(count);
                event.y = 0.5f;
                event.beginFrame = i == 0;
                event.commitFrame = i + 1 == count;
                deliver(event);
            }
            break;
        }
        case 4:
            // Time passes without frames: lost contacts are lifted.
            nowMs += in.ConsumeIntegralInRange(0, 2500);
            service.liftLostTouchContacts();
            break;
        case 5:
            nowMs += in.ConsumeIntegralInRange(0, 50);
            break;
        }
    }
    fuzzcheck::require(touchInput.contacts().liveCount() <= 256, "at most 256 live contacts");
    return 0;
}
