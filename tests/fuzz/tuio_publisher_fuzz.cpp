// One TUIO publisher driven directly with any sequence of frames and cursor
// operations: cursors added, moved to any float position (NaN and
// infinities included), stopped and removed in any order, hundreds alive at
// once, the clock going forwards and backwards. Every datagram must read back
// as a well-formed TUIO bundle of at most 1500 bytes, and none may be dropped.
#include <cstdint>
#include <memory>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/FuzzCheck.h"
#include "service/tuio/TuioPublisher.h"

namespace {

class CheckingSink : public TUIO::DatagramSink {
public:
    explicit CheckingSink(std::size_t& sent) : sent_(sent) {}
    void send(const char* data, std::size_t size) override {
        fuzzcheck::requireTuioDatagram(data, size);
        ++sent_;
    }

private:
    std::size_t& sent_;
};

constexpr int kMaxOperations = 3000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzcheck::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::size_t sent = 0;
    std::uint64_t nowMs = in.ConsumeIntegral<std::uint32_t>();
    TUIO::TuioPublisher publisher("127.0.0.1", 3333, std::make_unique<CheckingSink>(sent),
                                  TUIO::TouchTime::fromMilliseconds(nowMs));
    fuzzcheck::require(sent == 2, "start bundles for cursors and objects");

    std::vector<TUIO::TuioCursor*> live;
    auto pick = [&]() -> TUIO::TuioCursor* {
        if (live.empty()) return nullptr;
        return live[in.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1)];
    };
    auto anyFloat = [&] { return fuzzcheck::floatFromBits(in.ConsumeIntegral<std::uint32_t>()); };

    for (int op = 0; op < kMaxOperations && in.remaining_bytes() > 0; ++op) {
        switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0: {
            // Any step of the clock, backwards included.
            const std::int32_t step = in.ConsumeIntegralInRange(-5000, 70000);
            nowMs = static_cast<std::uint64_t>(static_cast<std::int64_t>(nowMs) + step < 0
                                                   ? 0
                                                   : static_cast<std::int64_t>(nowMs) + step);
            publisher.beginFrame(TUIO::TouchTime::fromMilliseconds(nowMs));
            break;
        }
        case 1: {
            const int count = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange(1, 400);
            const std::int32_t cursorId = in.ConsumeIntegral<std::int32_t>();
            const float x = anyFloat();
            const float y = anyFloat();
            for (int i = 0; i < count; ++i)
                live.push_back(publisher.addTuioCursor(std::make_unique<TUIO::TuioCursor>(
                    publisher.nextSessionId(), cursorId, x, y,
                    in.ConsumeBool() ? TUIO::TouchTime{} : publisher.frameTime())));
            break;
        }
        case 2:
        case 3: {
            const float x = anyFloat();
            const float y = anyFloat();
            publisher.updateTuioCursor(pick(), x, y);
            break;
        }
        case 4: {
            if (live.empty()) break;
            const std::size_t index = in.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1);
            publisher.removeTuioCursor(live[index]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
            break;
        }
        case 5:
            publisher.stopUntouchedCursors();
            break;
        case 6:
        case 7:
            publisher.commitFrame();
            break;
        }
        fuzzcheck::require(publisher.cursorCount() == live.size(), "cursor count");
    }
    publisher.commitFrame();
    fuzzcheck::require(publisher.droppedBundles() == 0, "no bundle dropped");
    return 0;
}
