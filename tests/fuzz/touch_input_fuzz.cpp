// Windows touch input fed with arbitrary frames and event streams from the
// frame library: any display rectangles and calibrations (NaN, infinities,
// zero and negative sizes), any keys, ids, types, frame flags and positions,
// hands beyond the contact limit, time passing without frames, frames read
// again with other displays or gone, a desktop that changes, and a system
// that is not ready for a frame or refuses one now and then. Every frame that
// would reach Windows is checked against what touch injection accepts: at
// most 256 contacts with distinct ids below 256, a down only for a contact
// that is not down, an update, up or cancel only for one that is, an up or
// cancel where the contact last was, every contact that is down in every
// frame, every point on a display with an area, on the desktop and inside
// its contact area. Between frames no contact that is down goes longer than
// the system's 100 ms without one, and once the service cancels what is
// left every down has ended in exactly one up or cancel.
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
#include "support/ServiceRig.h"

using namespace vexitra;

namespace {

struct Rect {
    std::int64_t left, top, right, bottom;  // right and bottom exclusive
};

// Plays Windows: keeps which contacts are down where, and is not ready for
// a frame, or refuses it, when the input says so (a refusal ends every
// contact, as Windows' does).
class CheckingInjector : public platform::TouchInjector {
public:
    static constexpr std::uint64_t kCancelAfterMs = 100;

    CheckingInjector(FuzzedDataProvider& in, const std::uint64_t& nowMs) : in_(in), nowMs_(nowMs) {}

    bool initialize(std::uint32_t maxContacts) override {
        fuzzcheck::require(maxContacts >= 1 && maxContacts <= kMaxContacts, "contact limit 1..256");
        return true;
    }

    Result inject(const platform::TouchContact* contacts, std::size_t count) override {
        // After a spell of not being ready for frames the system itself
        // cancels what it held too long, as it would after any silence.
        if (busySinceFrame_ && !down_.empty() && nowMs_ - lastFrameMs_ > kCancelAfterMs) {
            down_.clear();
            return Result::Refused;
        }
        // Display changes that came and went between two frames go unseen
        // by the service (it compares the desktop as it is now): the system
        // refuses a frame naming what it cancelled then, as it would.
        if (displayChangedSinceFrame_) {
            displayChangedSinceFrame_ = false;
            for (std::size_t i = 0; i < count; ++i)
                if (contacts[i].phase != platform::TouchContact::Phase::Down) return Result::Refused;
        }
        requireFresh();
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
            case platform::TouchContact::Phase::Cancel:
                fuzzcheck::require(down != down_.end(), "up or cancel only for a contact that is down");
                fuzzcheck::require(down->second.first == c.x && down->second.second == c.y,
                                   "up or cancel where the contact last was");
                break;
            }
            fuzzcheck::require(c.x >= desktop_.left && c.x < desktop_.right && c.y >= desktop_.top &&
                                   c.y < desktop_.bottom,
                               "every point on the desktop");
            bool onDisplay = false;
            for (const Rect& r : displays)
                onDisplay = onDisplay || (c.x >= r.left && c.x < r.right && c.y >= r.top && c.y < r.bottom);
            fuzzcheck::require(onDisplay, "every point on a display");
            fuzzcheck::require(c.areaLeft <= c.x && c.x < c.areaRight && c.areaTop <= c.y && c.y < c.areaBottom,
                               "the point inside its contact area");
        }
        for (const auto& entry : down_)
            fuzzcheck::require(seen.count(entry.first) == 1, "every contact that is down in every frame");
        if (!cooperative && in_.remaining_bytes() > 0) {
            switch (in_.ConsumeIntegralInRange(0, 31)) {
            case 0:
                busySinceFrame_ = true;
                return Result::Busy;
            case 1:
                down_.clear();
                return Result::Refused;
            default:
                break;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            const platform::TouchContact& c = contacts[i];
            if (c.phase == platform::TouchContact::Phase::Up || c.phase == platform::TouchContact::Phase::Cancel)
                down_.erase(c.pointerId);
            else
                down_[c.pointerId] = {c.x, c.y};
        }
        lastFrameMs_ = nowMs_;
        busySinceFrame_ = false;
        return Result::Injected;
    }

    std::string lastError() const override { return "refused"; }

    bool desktop(platform::DesktopRect& out) const override {
        out = desktop_;
        return true;
    }

    // The contacts that are down were refreshed within the system's limit.
    void requireFresh() const {
        fuzzcheck::require(down_.empty() || busySinceFrame_ || nowMs_ - lastFrameMs_ <= kCancelAfterMs,
                           "no contact that is down goes unrefreshed past 100 ms");
    }
    bool anyDown() const { return !down_.empty(); }
    // Windows cancels every contact on a display change.
    void displayChanged() {
        down_.clear();
        displayChangedSinceFrame_ = true;
    }

    std::vector<Rect> displays;
    platform::DesktopRect desktop_{-32768, -32768, 32767, 32767};
    bool cooperative = false;  // every frame taken

private:
    static constexpr std::uint32_t kMaxContacts = platform::TouchInjector::kMaxContacts;
    FuzzedDataProvider& in_;
    const std::uint64_t& nowMs_;
    std::uint64_t lastFrameMs_ = 0;
    bool busySinceFrame_ = false;
    bool displayChangedSinceFrame_ = false;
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

    testsupport::FakeFrameLibrary fake;
    std::vector<std::uint16_t> ports;
    std::vector<Rect> displays;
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
            displays.push_back({frame.config.OriginX, frame.config.OriginY,
                                std::int64_t{frame.config.OriginX} + frame.config.ResolutionX,
                                std::int64_t{frame.config.OriginY} + frame.config.ResolutionY});
        ports.push_back(frame.config.TuioPort);
        fake.addFrame(frame);
    }

    // Publishers without a sink: what reaches Windows is all that is checked.
    testsupport::ServiceRig rig(fake.entryPoints(), [](const std::string&, int) { return nullptr; });
    // One clock for the frame time, the contacts' pacing and the publishers' start.
    auto setNow = [&rig](std::uint64_t ms) { rig.nowMs = rig.clockMs = rig.publisherStartMs = ms; };
    setNow(in.ConsumeIntegral<std::uint32_t>());
    CheckingInjector injector(in, rig.clockMs);
    injector.displays = std::move(displays);
    TouchService& service = rig.service;
    touchinput::TouchInput touchInput(injector);
    fuzzcheck::require(touchInput.start(), "started");
    service.setTouchInput(&touchInput);
    rig.startService();

    auto deliver = [&](const TouchEvent& event) { rig.deliver(event); };
    auto endpointKey = [&]() -> std::int32_t {
        if (!ports.empty() && in.ConsumeBool())
            return ports[in.ConsumeIntegralInRange<std::size_t>(0, ports.size() - 1)];
        return in.ConsumeIntegral<std::int32_t>();
    };
    auto position = [&]() -> float {
        return in.ConsumeBool() ? fuzzcheck::floatFromBits(in.ConsumeIntegral<std::uint32_t>())
                                : static_cast<float>(in.ConsumeIntegralInRange(-4, 20)) / 16.0f;
    };

    // Time going on as the main loop sees it: it wakes when the touch
    // contacts are due, and the system must have had a frame in time.
    auto advance = [&](std::uint64_t ms) {
        const std::uint64_t end = rig.clockMs + ms;
        for (;;) {
            const std::uint32_t due = service.refreshTouchContacts();
            injector.requireFresh();
            if (due == TouchEventRing::kWaitForever || end - rig.clockMs < due || end == rig.clockMs) break;
            setNow(rig.clockMs + std::max<std::uint32_t>(due, 1));
        }
        setNow(end);
        injector.requireFresh();
    };

    int dispatches = 0;
    int handFingers = 0;
    while (in.remaining_bytes() > 0 && dispatches < kMaxDispatches) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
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
            // Time passes without frames, the main loop waking when told.
            advance(in.ConsumeIntegralInRange(0, 2500));
            break;
        case 5:
            advance(in.ConsumeIntegralInRange(0, 50));
            break;
        case 6: {
            // The desktop changes: a monitor comes, goes or turns.
            platform::DesktopRect& d = injector.desktop_;
            const platform::DesktopRect before = d;
            d.left = in.ConsumeIntegralInRange<std::int32_t>(-40000, 2000);
            d.top = in.ConsumeIntegralInRange<std::int32_t>(-40000, 2000);
            d.right = d.left + in.ConsumeIntegralInRange<std::int32_t>(1, 80000);
            d.bottom = d.top + in.ConsumeIntegralInRange<std::int32_t>(1, 80000);
            if (d != before) injector.displayChanged();
            break;
        }
        case 7: {
            // A reading of the frames: one leaves, comes back or has its
            // display moved.
            if (fake.frames().empty()) break;
            testsupport::FakeFrame& frame =
                fake.frames()[in.ConsumeIntegralInRange<std::size_t>(0, fake.frames().size() - 1)];
            frame.config.TuioMode = in.ConsumeBool() ? 1 : 0;
            frame.config.OriginX = static_cast<std::int16_t>(frame.config.OriginX + in.ConsumeIntegralInRange(-8, 8));
            if (frame.config.ResolutionX > 0 && frame.config.ResolutionY > 0)
                injector.displays.push_back({frame.config.OriginX, frame.config.OriginY,
                                             std::int64_t{frame.config.OriginX} + frame.config.ResolutionX,
                                             std::int64_t{frame.config.OriginY} + frame.config.ResolutionY});
            rig.reread();
            break;
        }
        }
    }
    fuzzcheck::require(touchInput.contacts().liveCount() <= 256, "at most 256 live contacts");
    // The service stops: every down ends in its one up or cancel.
    injector.cooperative = true;
    touchInput.cancelAllContacts(rig.clockMs);
    fuzzcheck::require(!injector.anyDown(), "every down ended in an up or a cancel");
    return 0;
}
