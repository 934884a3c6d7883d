// One TUIO publisher driven directly with any sequence of frames and cursor
// operations: cursors added, moved to any float position (NaN and
// infinities included), stopped and removed in any order, hundreds alive at
// once, the clock going forwards and backwards. Every datagram must read back
// as a well-formed TUIO bundle of at most 1500 bytes, and none may be dropped.
// The same publisher may send TUIO 2.0 beside or instead of 1.1: every 2.0
// frame must then be complete (its bundles under one rising id, the alive
// list in the last one only, a pointer only for a session that list names)
// by the time the publisher's call returns.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz/support/FuzzCheck.h"
#include "osc/OscReceivedElements.h"
#include "service/tuio/Tuio2Stream.h"
#include "service/tuio/TuioPublisher.h"

namespace {

// Runs a fuzz-chosen series of operations on one publisher and checks it from both sides. The
// publisher owns its sinks, which parse each datagram inside send and report through references to
// locals of the entry point: the two send counts and the flag for an unfinished 2.0 frame. Those
// locals are declared before the publisher, so they outlive it. After each operation the loop
// compares the publisher's cursor count with its own list and requires that no 2.0 frame is left
// open. Drops are judged once, after a last commit.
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

// Reads every 2.0 datagram back and follows the frames across them.
class Tuio2CheckingSink : public TUIO::DatagramSink {
public:
    explicit Tuio2CheckingSink(std::size_t& sent, bool& open) : sent_(sent), open_(open) {}
    void send(const char* data, std::size_t size) override {
        // OSC pads its elements to four bytes, so an odd size means a broken bundle before any
        // parsing.
        fuzzcheck::require(size <= 1500 && size % 4 == 0, "2.0 datagram size");
        // The OSC reader throws on malformed contents or a wrongly typed argument; uncaught, that
        // would end the run without naming the property that broke.
        try {
            check(data, size);
        } catch (const osc::Exception&) {
            fuzzcheck::fail("2.0 datagram does not read back as OSC");
        }
        ++sent_;
    }

private:
    void check(const char* data, std::size_t size) {
        osc::ReceivedPacket packet(data, static_cast<osc::osc_bundle_element_size_t>(size));
        fuzzcheck::require(packet.IsBundle(), "2.0 datagram is a bundle");
        osc::ReceivedBundle bundle(packet);
        bool first = true;
        bool alive = false;
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            // Once the alive list has been seen, another element fails here, which is what makes
            // the list last in its bundle.
            fuzzcheck::require(element->IsMessage() && !alive, "messages, the alive list last");
            osc::ReceivedMessage message(*element);
            const char* address = message.AddressPattern();
            auto arg = message.ArgumentsBegin();
            if (first) {
                fuzzcheck::require(std::strcmp(address, "/tuio2/frm") == 0 &&
                                       std::strcmp(message.TypeTags(), "itis") == 0,
                                   "bundle opens with the frame message");
                const std::int32_t id = (arg++)->AsInt32();
                // open_ still holds the previous datagram's outcome. With lastId_ at 0 the first
                // bundle must carry 1; if it had no alive list the next must carry 1 again,
                // otherwise 2.
                if (open_)
                    fuzzcheck::require(id == lastId_, "a split frame keeps its id");
                else
                    fuzzcheck::require(id == lastId_ + 1, "frame ids rise by one from 1");
                lastId_ = id;
                // Cleared at a new frame and not at each bundle, so pointers from the earlier
                // bundles of a split frame are still checked against the list that closes it.
                if (!open_) pointers_.clear();
                first = false;
            } else if (std::strcmp(address, "/tuio2/ptr") == 0) {
                fuzzcheck::require(std::strcmp(message.TypeTags(), "iiifffffffffff") == 0,
                                   "pointer arguments");
                // The first integer is the session id, the same number the alive list carries.
                pointers_.insert(arg->AsInt32());
            } else {
                fuzzcheck::require(std::strcmp(address, "/tuio2/alv") == 0, "only frm, ptr, alv");
                std::set<std::int32_t> listed;
                for (; arg != message.ArgumentsEnd(); ++arg) listed.insert(arg->AsInt32());
                // One direction only: a listed session without a pointer in this frame is
                // accepted.
                for (std::int32_t s : pointers_) fuzzcheck::require(listed.count(s) == 1, "pointer is alive");
                alive = true;
            }
        }
        fuzzcheck::require(!first, "bundle is not empty");
        // A bundle without the alive list leaves the frame open for the next datagram.
        open_ = !alive;
    }

    std::size_t& sent_;
    bool& open_;
    std::int32_t lastId_ = 0;
    std::set<std::int32_t> pointers_;
};

// Bounds the time one input can take, however long it is.
constexpr int kMaxOperations = 3000;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzcheck::silenceStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::size_t sent = 0;
    // Starting from 32 bits leaves ample room: 3000 steps of 70000 ms add 210,000,000, far from
    // the signed 64-bit limit used below.
    std::uint64_t nowMs = in.ConsumeIntegral<std::uint32_t>();
    // 0: 1.1 alone, as the service sends without options; 1: 2.0 alone; 2: both.
    const int versions = in.ConsumeIntegralInRange(0, 2);
    std::size_t sent20 = 0;
    bool open20 = false;
    std::unique_ptr<TUIO::TuioPublisher> made;
    if (versions == 0) {
        made = std::make_unique<TUIO::TuioPublisher>("127.0.0.1", 3333, std::make_unique<CheckingSink>(sent),
                                                     TUIO::TouchTime::fromMilliseconds(nowMs));
    } else {
        // Stays null for version 1, which is how the publisher is told to send no 1.1 at all.
        std::unique_ptr<TUIO::DatagramSink> sink11;
        if (versions == 2) sink11 = std::make_unique<CheckingSink>(sent);
        made = std::make_unique<TUIO::TuioPublisher>(
            "127.0.0.1", 3333, std::move(sink11),
            std::make_unique<TUIO::Tuio2Stream>(std::make_unique<Tuio2CheckingSink>(sent20, open20),
                                                "VexitraService:3333@0x7F000001",
                                                TUIO::tuio2Dimension(1920, 1080)),
            TUIO::TouchTime::fromMilliseconds(nowMs));
        // The constructor itself sends one complete 2.0 frame, so the count is already 1 before
        // any operation.
        fuzzcheck::require(sent20 == 1 && !open20, "2.0 start frame");
    }
    TUIO::TuioPublisher& publisher = *made;
    fuzzcheck::require(sent == (versions == 1 ? 0u : 2u), "start bundles for cursors and objects");

    // Borrowed pointers: the publisher owns the cursors, and an entry must leave this list when
    // its cursor is removed.
    std::vector<TUIO::TuioCursor*> live;
    // Gives null while no cursor is alive, and the move below passes that on, so updateTuioCursor
    // has to accept null.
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
            // Signed arithmetic keeps a backward step from wrapping: 1000 with a step of -5000
            // gives -4000, held at 0.
            nowMs = static_cast<std::uint64_t>(static_cast<std::int64_t>(nowMs) + step < 0
                                                   ? 0
                                                   : static_cast<std::int64_t>(nowMs) + step);
            publisher.beginFrame(TUIO::TouchTime::fromMilliseconds(nowMs));
            break;
        }
        case 1: {
            // A burst of 400 session ids takes 1600 bytes by itself, more than one datagram may
            // hold.
            const int count = in.ConsumeBool() ? 1 : in.ConsumeIntegralInRange(1, 400);
            const std::int32_t cursorId = in.ConsumeIntegral<std::int32_t>();
            const float x = anyFloat();
            const float y = anyFloat();
            // The whole burst shares one cursor id and position; the session id is what tells its
            // cursors apart.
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
            // Without this, size() - 1 would wrap on an empty list and the index would be out of
            // range.
            if (live.empty()) break;
            const std::size_t index = in.ConsumeIntegralInRange<std::size_t>(0, live.size() - 1);
            publisher.removeTuioCursor(live[index]);
            // Dropped right after the removal, so no later pick can hand the pointer back.
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
            break;
        }
        case 5:
            // The list is left alone here, so the count check below also requires that stopped
            // cursors still count.
            publisher.stopUntouchedCursors();
            break;
        case 6:
        case 7:
            publisher.commitFrame();
            break;
        }
        fuzzcheck::require(publisher.cursorCount() == live.size(), "cursor count");
        fuzzcheck::require(!open20, "every 2.0 frame is complete");
    }
    // Sends what the last operations left pending before the drops are counted.
    publisher.commitFrame();
    fuzzcheck::require(publisher.droppedBundles() == 0, "no bundle dropped");
    return 0;
}
