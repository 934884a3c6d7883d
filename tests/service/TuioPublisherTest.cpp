#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "ServiceTestSupport.h"
#include "service/TuioEndpoint.h"
#include "osc/OscOutboundPacketStream.h"
#include "service/tuio/TuioPublisher.h"

using servicetest::Capture;
using servicetest::Datagram;
using servicetest::describe;
using servicetest::describeAll;
using TUIO::TouchTime;

namespace {

// An OSC byte image written out by hand, independent of oscpack.
class OscBytes {
public:
    OscBytes& text(const std::string& s) {
        for (char c : s) bytes.push_back(static_cast<unsigned char>(c));
        do bytes.push_back(0); while (bytes.size() % 4 != 0);
        return *this;
    }
    OscBytes& int32(std::int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>((static_cast<std::uint32_t>(v) >> shift) & 0xFF));
        return *this;
    }
    OscBytes& float32(float v) {
        std::int32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return int32(bits);
    }
    Datagram bytes;
};

Datagram message(const std::string& address, const std::string& tags, const std::string& command,
                 const std::vector<std::int32_t>& ints) {
    OscBytes body;
    body.text(address).text(tags).text(command);
    for (auto v : ints) body.int32(v);
    OscBytes sized;
    sized.int32(static_cast<std::int32_t>(body.bytes.size()));
    sized.bytes.insert(sized.bytes.end(), body.bytes.begin(), body.bytes.end());
    return sized.bytes;
}

// A "/tuio/2Dcur set" message: s, then x, y, X, Y, m.
Datagram setMessage(std::int32_t session, float x, float y, float xSpeed, float ySpeed, float accel) {
    OscBytes body;
    body.text("/tuio/2Dcur").text(",sifffff").text("set").int32(session);
    for (float v : {x, y, xSpeed, ySpeed, accel}) body.float32(v);
    OscBytes sized;
    sized.int32(static_cast<std::int32_t>(body.bytes.size()));
    sized.bytes.insert(sized.bytes.end(), body.bytes.begin(), body.bytes.end());
    return sized.bytes;
}

Datagram bundle(const std::vector<Datagram>& messages) {
    OscBytes b;
    b.text("#bundle").int32(0).int32(1);  // time tag 1: immediately
    for (const auto& m : messages) b.bytes.insert(b.bytes.end(), m.begin(), m.end());
    return b.bytes;
}

TouchTime at(std::uint64_t ms) { return TouchTime::fromMilliseconds(ms); }

class PublisherTest : public ::testing::Test {
protected:
    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    std::unique_ptr<TUIO::TuioPublisher> publisher = servicetest::capturingPublisher(capture);
    vexitra::TuioEndpoint endpoint{"127.0.0.1", 3333};

    void SetUp() override {
        endpoint.attachPublisher(std::move(publisher));
        capture->datagrams.clear();
    }
    TUIO::TuioPublisher& pub() { return *endpoint.publisher(); }

    // Opens a frame at t, runs the actions, commits; answers the datagrams sent.
    template <typename Actions>
    std::vector<std::string> frame(std::uint64_t ms, Actions actions) {
        capture->datagrams.clear();
        servicetest::publishFrame(pub(), ms, actions);
        return describeAll(capture->datagrams);
    }
    std::vector<std::size_t> sizes() const {
        std::vector<std::size_t> out;
        for (const auto& d : capture->datagrams) out.push_back(d.size());
        return out;
    }
};

TEST(PublisherCreation, SendsEmptyCursorThenObjectBundleByteExact) {
    auto capture = std::make_shared<Capture>();
    auto publisher = servicetest::capturingPublisher(capture);
    ASSERT_EQ(capture->datagrams.size(), 2u);
    for (const char* profile : {"/tuio/2Dcur", "/tuio/2Dobj"}) {
        const Datagram expected = bundle({message(profile, ",s", "alive", {}),
                                          message(profile, ",si", "fseq", {-1})});
        EXPECT_EQ(expected.size(), 76u);
        const std::size_t which = std::strcmp(profile, "/tuio/2Dcur") == 0 ? 0 : 1;
        EXPECT_EQ(capture->datagrams[which], expected) << profile;
    }
    EXPECT_EQ(publisher->frameNumber(), -1);
}

TEST(PublisherCreation, UnresolvableHostPrintsAndSendsNothingButKeepsBookkeeping) {
    testing::internal::CaptureStdout();
    auto publisher = TUIO::TuioPublisher::create("no-such-host.invalid", 3333);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "could not create socket\n");
    EXPECT_FALSE(publisher->hasSocket());

    vexitra::TuioEndpoint endpoint("no-such-host.invalid", 3333);
    endpoint.attachPublisher(std::move(publisher));
    endpoint.publisher()->beginFrame(at(7000));
    endpoint.touchDown(5, 0.1f, 0.2f);
    endpoint.publisher()->commitFrame();
    EXPECT_EQ(endpoint.publisher()->cursorCount(), 1u);
    EXPECT_EQ(endpoint.publisher()->frameNumber(), 0);

    // A hand beyond the alive limit is still counted as cut short.
    endpoint.publisher()->beginFrame(at(8000));
    const int many = static_cast<int>(TUIO::TuioPublisher::maxAliveIds()) + 5;
    for (int id = 10; id < 10 + many; ++id) endpoint.touchDown(id, 0.5f, 0.5f);
    endpoint.publisher()->commitFrame();
    endpoint.publisher()->sendIdleKeepAlives();
    EXPECT_EQ(endpoint.publisher()->cursorCount(), static_cast<std::size_t>(many) + 1);
    EXPECT_EQ(endpoint.publisher()->frameNumber(), 1);
    EXPECT_EQ(endpoint.publisher()->truncatedAliveBundles(), 2u);
}

TEST_F(PublisherTest, FirstFrameIsZeroAndCommitWithoutBeginReusesMinusOne) {
    endpoint.touchDown(9, 0.5f, 0.5f);
    pub().commitFrame();
    ASSERT_EQ(capture->datagrams.size(), 1u);
    EXPECT_EQ(describe(capture->datagrams[0]),
              "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.5 0 0 0 | /tuio/2Dcur fseq -1");

    auto sent = frame(6010, [&] { endpoint.touchMove(9, 0.6f, 0.5f); });
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent[0].find("fseq 0"), std::string::npos) << sent[0];
}

// A TUIO client creates a cursor on its first "set": the frame that adds a
// cursor carries it, at rest, byte for byte.
TEST_F(PublisherTest, FrameThatAddsACursorCarriesItsSetAtRest) {
    auto sent = frame(6000, [&] { endpoint.touchDown(3, 0.25f, 0.75f); });
    EXPECT_EQ(sent, std::vector<std::string>{
                        "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.25 0.75 0 0 0 | /tuio/2Dcur fseq 0"});
    ASSERT_EQ(capture->datagrams.size(), 1u);
    EXPECT_EQ(capture->datagrams[0],
              bundle({message("/tuio/2Dcur", ",si", "alive", {1}),
                      setMessage(1, 0.25f, 0.75f, 0.0f, 0.0f, 0.0f),
                      message("/tuio/2Dcur", ",si", "fseq", {0})}));
    EXPECT_EQ(sizes(), std::vector<std::size_t>{136});
    EXPECT_EQ(pub().findCursor(3)->state(), TUIO::TuioContainer::Added);
}

// A lookup by touch id finds the first cursor of that id in list order,
// whatever came and went before: the publisher itself never refuses a second
// cursor of an id, and removing the first must reveal the next, not lose it.
TEST_F(PublisherTest, CursorLookupFindsTheFirstOfItsIdAsCursorsComeAndGo) {
    TUIO::TuioPublisher& p = pub();
    auto add = [&](std::int32_t session, std::int32_t id) {
        return p.addTuioCursor(std::make_unique<TUIO::TuioCursor>(session, id, 0.5f, 0.5f, at(6000)));
    };
    TUIO::TuioCursor* a = add(1, 7);
    TUIO::TuioCursor* b = add(2, 9);
    TUIO::TuioCursor* c = add(3, 7);
    TUIO::TuioCursor* d = add(4, 7);
    struct Step {
        TUIO::TuioCursor* remove;  // null: nothing removed
        std::int32_t id;
        TUIO::TuioCursor* found;
    };
    TUIO::TuioCursor* const none = nullptr;
    const Step steps[] = {
        {none, 7, a}, {none, 9, b}, {none, 8, none},
        {c, 7, a},     // a later duplicate goes: the first stays
        {a, 7, d},     // the first goes: the next in list order
        {b, 9, none}, {d, 7, none},
    };
    for (const Step& s : steps) {
        if (s.remove) p.removeTuioCursor(s.remove);
        EXPECT_EQ(p.findCursor(s.id), s.found) << "id " << s.id;
    }
    TUIO::TuioCursor* again = add(5, 7);
    EXPECT_EQ(p.findCursor(7), again);
    p.sendFarewell(at(7000));
    EXPECT_EQ(p.findCursor(7), nullptr);
}

// The first move's speeds count from the moment the touch came down, however
// many frames later the move comes; a finger held still until then gets no
// further bundle (nothing changed) and stays alive.
TEST_F(PublisherTest, FirstMoveSpeedsCountFromTheFrameThatAddedTheCursor) {
    struct Case {
        std::uint64_t moveAtMs;
        float xSpeed;  // 0.25 across the time since the down at 6000 ms
    };
    const Case cases[] = {{6010, 25.0f}, {6100, 2.5f}, {7000, 0.25f}};
    for (const auto& c : cases) {
        auto capture2 = std::make_shared<Capture>();
        vexitra::TuioEndpoint ep("127.0.0.1", 3333);
        ep.attachPublisher(servicetest::capturingPublisher(capture2));
        ep.publisher()->beginFrame(at(6000));
        ep.touchDown(3, 0.25f, 0.75f);
        ep.publisher()->commitFrame();
        ep.publisher()->beginFrame(at(6005));
        ep.publisher()->stopUntouchedCursors();
        ep.publisher()->commitFrame();
        EXPECT_EQ(capture2->datagrams.size(), 3u) << "held still: no bundle of its own";
        capture2->datagrams.clear();

        ep.publisher()->beginFrame(at(c.moveAtMs));
        ep.touchMove(3, 0.5f, 0.75f);
        ep.publisher()->stopUntouchedCursors();
        ep.publisher()->commitFrame();
        const TUIO::TuioCursor* cursor = ep.publisher()->findCursor(3);
        EXPECT_NEAR(cursor->xSpeed(), c.xSpeed, c.xSpeed * 1e-5f) << c.moveAtMs;
        EXPECT_EQ(cursor->ySpeed(), 0.0f);
        // From rest: the acceleration is the speed gained over the same time.
        const float dt = static_cast<float>(c.moveAtMs - 6000) / 1000.0f;
        EXPECT_NEAR(cursor->motionAccel(), c.xSpeed / dt, c.xSpeed / dt * 1e-4f) << c.moveAtMs;
        ASSERT_FALSE(capture2->datagrams.empty());
        EXPECT_EQ(describe(capture2->datagrams[0]).rfind("/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.75 ", 0), 0u)
            << describe(capture2->datagrams[0]);
    }
}

TEST_F(PublisherTest, MovingCursorLeftAloneStopsWithNegativeThenZeroAcceleration) {
    frame(6000, [&] { endpoint.touchDown(1, 0.1f, 0.1f); });
    frame(6100, [&] { endpoint.touchMove(1, 0.2f, 0.1f); });
    frame(6200, [&] { endpoint.touchMove(1, 0.3f, 0.1f); });
    const TUIO::TuioCursor* cursor = pub().findCursor(1);
    EXPECT_NEAR(cursor->xSpeed(), 1.0f, 1e-4);  // 0.1 in 0.1 s
    EXPECT_TRUE(cursor->isMoving());

    auto sent = frame(6300, [] {});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(cursor->xSpeed(), 0.0f);
    EXPECT_LT(cursor->motionAccel(), 0.0f);
    EXPECT_NE(sent[0].find("set 1 0.3 0.1 0 0 -"), std::string::npos) << sent[0];

    sent = frame(6400, [] {});
    EXPECT_NE(sent[0].find("set 1 0.3 0.1 0 0 0"), std::string::npos) << sent[0];

    // No longer moving: nothing changed, and no keep-alive is due within the second.
    sent = frame(6500, [] {});
    EXPECT_TRUE(sent.empty()) << sent[0];
}

// A move along y only, so that a mix-up of x and y or of the speeds and the
// acceleration in the "set" arguments (s, x, y, X, Y, m) shows.
TEST_F(PublisherTest, SetCarriesSessionPositionSpeedsAndAccelerationInTuioOrder) {
    frame(6000, [&] { endpoint.touchDown(1, 0.1f, 0.1f); });
    frame(6100, [&] { endpoint.touchMove(1, 0.1f, 0.1f); });  // at rest
    const auto sent = frame(6200, [&] { endpoint.touchMove(1, 0.1f, 0.2f); });
    // 0.1 in 0.1 s: Y speed 1; from rest, acceleration (1 - 0) / 0.1 s.
    EXPECT_EQ(sent, std::vector<std::string>{
                        "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.1 0.2 0 1 10 | /tuio/2Dcur fseq 2"});
}

// The speeds are the plain quotients of each cursor's own step, to the bit:
// the cursors of a frame mostly last moved in one and the same frame, and
// the publisher makes use of that, but here they do not (cursor 2 skips
// frames, cursor 3 comes late, cursor 1 is left alone once and stops).
TEST_F(PublisherTest, SpeedsAreTheQuotientsOfEachCursorsOwnStep) {
    struct Frame {
        std::uint64_t ms;
        std::vector<std::array<float, 3>> moves;  // id, x, y
    };
    const Frame frames[] = {
        {6000, {{1, 0.1f, 0.1f}, {2, 0.5f, 0.5f}}},
        {6007, {{1, 0.13f, 0.11f}}},
        {6016, {{1, 0.2f, 0.17f}, {2, 0.53f, 0.41f}, {3, 0.9f, 0.9f}}},
        {6017, {{2, 0.61f, 0.4f}, {3, 0.89f, 0.93f}}},
        {6040, {{1, 0.2f, 0.19f}, {2, 0.6f, 0.43f}, {3, 0.7f, 0.2f}}},
        {7040, {{1, 0.21f, 0.19f}, {3, 0.71f, 0.2f}}},
    };
    struct Last {
        float x, y, speed;
        std::uint64_t ms;
        bool moving;
    };
    std::map<int, Last> last;
    for (const Frame& f : frames) {
        frame(f.ms, [&] {
            for (const auto& m : f.moves) endpoint.touchMove(static_cast<int>(m[0]), m[1], m[2]);
        });
        std::map<int, std::array<float, 2>> at;
        for (const auto& m : f.moves) at[static_cast<int>(m[0])] = {m[1], m[2]};
        for (auto& [id, l] : last) {
            // Left alone while moving: stopped where it is.
            if (!at.count(id) && !l.moving) continue;
            const std::array<float, 2> to = at.count(id) ? at[id] : std::array<float, 2>{l.x, l.y};
            const float dt = static_cast<float>(static_cast<std::int64_t>(f.ms - l.ms)) / 1000.0f;
            const float dx = to[0] - l.x;
            const float dy = to[1] - l.y;
            const float speed = std::sqrt(dx * dx + dy * dy) / dt;
            const float accel = (speed - l.speed) / dt;
            const TUIO::TuioCursor* cursor = pub().findCursor(id);
            ASSERT_NE(cursor, nullptr);
            EXPECT_EQ(cursor->xSpeed(), dx / dt) << "cursor " << id << " at " << f.ms;
            EXPECT_EQ(cursor->ySpeed(), dy / dt) << "cursor " << id << " at " << f.ms;
            EXPECT_EQ(cursor->motionAccel(), accel) << "cursor " << id << " at " << f.ms;
            EXPECT_EQ(cursor->isMoving(), accel != 0.0f) << "cursor " << id << " at " << f.ms;
            l = {to[0], to[1], speed, f.ms, accel != 0.0f};
        }
        for (const auto& [id, to] : at)
            if (!last.count(id)) last[id] = {to[0], to[1], 0.0f, f.ms, false};
    }
}

TEST_F(PublisherTest, OnlyTheFirstMoveOfAFrameIsTaken) {
    frame(6000, [&] { endpoint.touchDown(1, 0.1f, 0.1f); });
    auto sent = frame(6100, [&] {
        endpoint.touchMove(1, 0.2f, 0.2f);
        endpoint.touchMove(1, 0.9f, 0.9f);
    });
    EXPECT_NE(sent[0].find("set 1 0.2 0.2"), std::string::npos) << sent[0];
}

// A tap (down, then up a frame later) reaches a client: a "set" where it came
// down, then an "alive" without it.
TEST_F(PublisherTest, TapIsSetWhereItCameDownAndSessionIdsAreNeverReused) {
    std::vector<std::string> all;
    auto keep = [&](const std::vector<std::string>& sent) { all.insert(all.end(), sent.begin(), sent.end()); };
    keep(frame(6000, [&] { endpoint.touchDown(4, 0.5f, 0.25f); }));
    keep(frame(6010, [&] { endpoint.touchUp(4); }));
    keep(frame(6020, [&] { endpoint.touchDown(4, 0.5f, 0.5f); }));
    keep(frame(6030, [&] { endpoint.touchDown(4, 0.1f, 0.1f); }));  // known id: no effect
    keep(frame(6040, [&] { endpoint.touchUp(77); }));                // unknown id: no effect
    keep(frame(6050, [&] { endpoint.touchMove(8, 0.3f, 0.3f); }));   // move creates a cursor

    EXPECT_EQ(all, (std::vector<std::string>{
                       "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.5 0.25 0 0 0 | /tuio/2Dcur fseq 0",
                       "/tuio/2Dcur alive | /tuio/2Dcur fseq 1",
                       "/tuio/2Dcur alive 2 | /tuio/2Dcur set 2 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 2",
                       // frames 3 and 4 changed nothing within the second
                       "/tuio/2Dcur alive 2 3 | /tuio/2Dcur set 3 0.3 0.3 0 0 0 | /tuio/2Dcur fseq 5",
                   }));
}

// A cursor takes one position per frame, its first one included: a second
// move in the frame that created it is not taken.
TEST_F(PublisherTest, CursorCreatedByAMoveTakesNoSecondPositionInThatFrame) {
    auto sent = frame(6000, [&] {
        endpoint.touchMove(8, 0.3f, 0.3f);
        endpoint.touchMove(8, 0.6f, 0.6f);
    });
    EXPECT_EQ(sent, std::vector<std::string>{
                        "/tuio/2Dcur alive 1 | /tuio/2Dcur set 1 0.3 0.3 0 0 0 | /tuio/2Dcur fseq 0"});
}

TEST_F(PublisherTest, FrameSizesFollowTheNumberOfUpdatedCursors) {
    struct Case {
        int cursors;
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {{0, {}}, {1, {136}}, {10, {688}}, {23, {1480}}, {24, {1484, 252}}};
    for (const auto& c : cases) {
        auto capture2 = std::make_shared<Capture>();
        vexitra::TuioEndpoint ep("127.0.0.1", 3333);
        ep.attachPublisher(servicetest::capturingPublisher(capture2));
        ep.publisher()->beginFrame(at(6000));
        for (int id = 1; id <= c.cursors; ++id) ep.touchDown(id, 0.5f, 0.5f);
        ep.publisher()->commitFrame();
        capture2->datagrams.clear();
        ep.publisher()->beginFrame(at(6010));
        for (int id = 1; id <= c.cursors; ++id) ep.touchMove(id, 0.01f * id, 0.5f);
        ep.publisher()->stopUntouchedCursors();
        ep.publisher()->commitFrame();
        std::vector<std::size_t> got;
        for (const auto& d : capture2->datagrams) got.push_back(d.size());
        // No cursor moved: nothing changed and no keep-alive is due yet.
        EXPECT_EQ(got, c.sizes) << c.cursors << " cursors";
    }
}

// With 27 cursors alive, 22 sets leave exactly 88 bytes of room: still enough
// for one more set and the closing fseq (a 1500-byte datagram). The room is
// checked before every listed cursor, updated or not, so cursors listed
// behind a full bundle open a second one even without sets of their own.
TEST_F(PublisherTest, RoomIsCheckedBeforeEveryListedCursorAndExactly88StillFits) {
    struct Case {
        int firstUpdated, lastUpdated;  // of cursors 1..27
        std::vector<std::size_t> sizes;
    };
    const Case cases[] = {
        {1, 22, {1444}},
        {1, 23, {1500, 212}},
        {5, 27, {1500}},
    };
    for (const auto& c : cases) {
        auto capture2 = std::make_shared<Capture>();
        vexitra::TuioEndpoint ep("127.0.0.1", 3333);
        ep.attachPublisher(servicetest::capturingPublisher(capture2));
        ep.publisher()->beginFrame(at(6000));
        for (int id = 1; id <= 27; ++id) ep.touchDown(id, 0.5f, 0.5f);
        ep.publisher()->commitFrame();
        capture2->datagrams.clear();
        ep.publisher()->beginFrame(at(6010));
        for (int id = c.firstUpdated; id <= c.lastUpdated; ++id) ep.touchMove(id, 0.25f, 0.5f);
        ep.publisher()->stopUntouchedCursors();
        ep.publisher()->commitFrame();
        std::vector<std::size_t> got;
        for (const auto& d : capture2->datagrams) got.push_back(d.size());
        EXPECT_EQ(got, c.sizes) << "cursors " << c.firstUpdated << ".." << c.lastUpdated << " updated";
        std::size_t sets = 0;
        for (const auto& line : describeAll(capture2->datagrams))
            for (std::size_t pos = line.find(" set "); pos != std::string::npos; pos = line.find(" set ", pos + 1))
                ++sets;
        EXPECT_EQ(sets, static_cast<std::size_t>(c.lastUpdated - c.firstUpdated + 1));
    }
}

TEST_F(PublisherTest, TwentyFourCursorsSplitIntoTwoBundlesWithFullAliveAndSameFseq) {
    frame(6000, [&] { for (int id = 1; id <= 24; ++id) endpoint.touchDown(id, 0.5f, 0.5f); });
    auto sent = frame(6010, [&] { for (int id = 1; id <= 24; ++id) endpoint.touchMove(id, 0.2f, 0.5f); });
    ASSERT_EQ(sent.size(), 2u);
    std::string alive = "/tuio/2Dcur alive";
    for (int s = 1; s <= 24; ++s) alive += " " + std::to_string(s);
    for (const auto& line : sent) {
        EXPECT_EQ(line.rfind(alive + " | ", 0), 0u) << line;
        EXPECT_NE(line.find("fseq 1"), std::string::npos);
    }
    EXPECT_EQ(sent[0].find("set 24 "), std::string::npos);
    EXPECT_NE(sent[0].find("set 23 "), std::string::npos);
    EXPECT_NE(sent[1].find("set 24 "), std::string::npos);
}

// The frame bundles are laid down without oscpack; oscpack's own encoding of
// the same messages, with the split as above, is what they must equal.
TEST_F(PublisherTest, FrameBundlesAreTheBytesOscpackMakesOfThem) {
    for (int cursors : {1, 2, 3, 4, 5, 6, 10, 23, 24, 25, 50}) {
        endpoint.attachPublisher(servicetest::capturingPublisher(capture));
        frame(6000, [&] { for (int id = 1; id <= cursors; ++id) endpoint.touchDown(id, 0.5f, 0.5f); });
        frame(6250, [&] { for (int id = 1; id <= cursors; ++id) endpoint.touchMove(id, 0.25f, 0.125f * (id % 8)); });
        std::vector<Datagram> expected;
        char buffer[1500];
        osc::OutboundPacketStream stream(buffer, sizeof buffer);
        auto start = [&] {
            stream.Clear();
            stream << osc::BeginBundleImmediate << osc::BeginMessage("/tuio/2Dcur") << "alive";
            for (int s = 1; s <= cursors; ++s) stream << static_cast<osc::int32>(s);
            stream << osc::EndMessage;
        };
        auto finish = [&] {
            stream << osc::BeginMessage("/tuio/2Dcur") << "fseq" << static_cast<osc::int32>(1) << osc::EndMessage
                   << osc::EndBundle;
            expected.emplace_back(stream.Data(), stream.Data() + stream.Size());
        };
        start();
        for (int s = 1; s <= cursors; ++s) {
            if (stream.Capacity() - stream.Size() < 88) {
                finish();
                start();
            }
            // Moved by (-0.25, y - 0.5) in a quarter second from rest.
            const float y = 0.125f * (s % 8);
            const float dy = y - 0.5f;
            const float speed = std::sqrt(0.0625f + dy * dy) / 0.25f;
            stream << osc::BeginMessage("/tuio/2Dcur") << "set" << static_cast<osc::int32>(s) << 0.25f << y
                   << -1.0f << dy / 0.25f << speed / 0.25f << osc::EndMessage;
        }
        finish();
        EXPECT_EQ(capture->datagrams, expected) << cursors;
    }
}

TEST_F(PublisherTest, KeepAlivesOncePerSecondOfFrameTime) {
    // Created at an uptime of 6000 s: the frame time starts at 6 s and so do the marks.
    frame(6000, [&] { endpoint.touchDown(1, 0.5f, 0.5f); });
    capture->datagrams.clear();
    struct Step {
        std::uint64_t ms;
        std::vector<std::string> sent;
    };
    const std::string cursorKeepAlive = "/tuio/2Dcur alive 1 | /tuio/2Dcur fseq ";
    const Step steps[] = {
        {6500, {}},
        {7000, {cursorKeepAlive + "2", "/tuio/2Dobj alive | /tuio/2Dobj fseq 2"}},
        {7200, {}},
        {7999, {}},
        {9500, {cursorKeepAlive + "5", "/tuio/2Dobj alive | /tuio/2Dobj fseq 5"}},
    };
    for (const auto& step : steps) EXPECT_EQ(frame(step.ms, [] {}), step.sent) << step.ms;
}

TEST_F(PublisherTest, FrameBundleDoesNotMoveTheCursorKeepAliveMark) {
    frame(6000, [&] { endpoint.touchDown(1, 0.5f, 0.5f); });
    auto sent = frame(7000, [&] { endpoint.touchDown(2, 0.5f, 0.5f); });
    EXPECT_EQ(sent, (std::vector<std::string>{"/tuio/2Dcur alive 1 2 | /tuio/2Dcur set 2 0.5 0.5 0 0 0 | /tuio/2Dcur fseq 1",
                                              "/tuio/2Dobj alive | /tuio/2Dobj fseq 1"}));
    // The frame bundle in second 7 left the cursor mark at 6, so the next
    // unchanged frame of second 7 still sends a cursor keep-alive.
    sent = frame(7500, [] {});
    EXPECT_EQ(sent, std::vector<std::string>{"/tuio/2Dcur alive 1 2 | /tuio/2Dcur fseq 2"});
}

TEST_F(PublisherTest, AliveListTooLongForOneDatagramIsCutToWhatFits) {
    const int many = 320;
    frame(6000, [&] { for (int id = 1; id <= many; ++id) endpoint.touchDown(id, 0.5f, 0.5f); });
    std::vector<std::string> sent;
    ASSERT_NO_THROW(sent = frame(6010, [&] {
        for (int id = 1; id <= many; ++id) endpoint.touchMove(id, 0.3f, 0.5f);
    }));
    ASSERT_FALSE(sent.empty());
    const std::size_t limit = TUIO::TuioPublisher::maxAliveIds();
    EXPECT_GT(limit, 250u);
    EXPECT_LT(limit, static_cast<std::size_t>(many));
    for (std::size_t i = 0; i < capture->datagrams.size(); ++i) {
        EXPECT_LE(capture->datagrams[i].size(), 1500u);
        // Every bundle decodes and carries the cut list and the frame number.
        const std::string& line = sent[i];
        EXPECT_NE(line.find(" " + std::to_string(limit) + " |"), std::string::npos);
        EXPECT_EQ(line.find(" " + std::to_string(limit + 1) + " "), std::string::npos);
        EXPECT_NE(line.find("fseq 1"), std::string::npos);
    }
    // Each bundle has room for at least one set, so every listed cursor got one.
    std::size_t sets = 0;
    for (const auto& line : sent)
        for (std::size_t at = line.find("set "); at != std::string::npos; at = line.find("set ", at + 1)) ++sets;
    EXPECT_EQ(sets, limit);
    EXPECT_GT(pub().truncatedAliveBundles(), 0u);
    EXPECT_EQ(pub().droppedBundles(), 0u);
    EXPECT_EQ(pub().cursorCount(), static_cast<std::size_t>(many));
}

TEST(TouchTimeTest, SplitsDifferencesAndConvertsAtMillisecondResolution) {
    EXPECT_EQ(at(1234).seconds, 1);
    EXPECT_EQ(at(1234).microseconds, 234000);
    const TouchTime d = at(2100) - at(1900);
    EXPECT_EQ(d.seconds, 0);
    EXPECT_EQ(d.microseconds, 200000);
    EXPECT_FLOAT_EQ(d.totalSeconds(), 0.2f);
    TouchTime fine{0, 1999};  // microseconds below a millisecond are truncated
    EXPECT_FLOAT_EQ(fine.totalSeconds(), 0.001f);
}

TEST(TouchTimeTest, LongUptimesNeitherWrapNorOverflow) {
    const std::uint64_t fiftyDaysMs = 50ull * 24 * 3600 * 1000;  // beyond 2^32 ms
    const TouchTime t = at(fiftyDaysMs + 250);
    EXPECT_EQ(t.seconds, 50 * 24 * 3600);
    EXPECT_EQ(t.microseconds, 250000);
    // Seconds times 1000 exceeds int32 here; the conversion must not overflow.
    EXPECT_NEAR((t - TouchTime{}).totalSeconds(), 50.0f * 24 * 3600, 1.0f);
}

TEST(TuioContainerTest, ClockJumpingBackGivesZeroSpeedsNotInfinities) {
    TUIO::TuioCursor cursor(1, 1, 0.5f, 0.5f, at(10000));
    cursor.update(0.6f, 0.5f, at(9000));
    EXPECT_EQ(cursor.xSpeed(), 0.0f);
    EXPECT_EQ(cursor.motionAccel(), 0.0f);
    EXPECT_FALSE(cursor.isMoving());
}

}  // namespace

// ---------------------------------------------------------------------------
// TUIO 2.0 beside 1.1: one cursor list, two encodings.

namespace {

using TUIO::Tuio2Stream;

constexpr const char* kSource = "VexitraService:3333@0x7F000001";
// 1920 x 1080: 0x0780 << 16 | 0x0438.
constexpr std::int32_t kDimension = 0x07800438;

Datagram sized(const OscBytes& body) {
    OscBytes out;
    out.int32(static_cast<std::int32_t>(body.bytes.size()));
    out.bytes.insert(out.bytes.end(), body.bytes.begin(), body.bytes.end());
    return out.bytes;
}

// "/tuio2/frm" with the time tag given as its two 32-bit halves.
Datagram frm(std::int32_t id, std::uint32_t seconds, std::uint32_t fraction) {
    OscBytes body;
    body.text("/tuio2/frm").text(",itis").int32(id).int32(static_cast<std::int32_t>(seconds));
    body.int32(static_cast<std::int32_t>(fraction)).int32(kDimension).text(kSource);
    return sized(body);
}

// "/tuio2/ptr": session, type/user 0, component 0, x, y, angle, shear,
// radius, pressure 0, x and y velocity, pressure velocity 0, motion
// acceleration, pressure acceleration 0.
Datagram ptr(std::int32_t session, float x, float y, float xSpeed = 0, float ySpeed = 0,
             float accel = 0) {
    OscBytes body;
    body.text("/tuio2/ptr").text(",iiifffffffffff").int32(session).int32(0).int32(0);
    for (float v : {x, y, 0.0f, 0.0f, 0.0f, 0.0f, xSpeed, ySpeed, 0.0f, accel, 0.0f}) body.float32(v);
    return sized(body);
}

Datagram alv(const std::vector<std::int32_t>& sessions) {
    OscBytes body;
    body.text("/tuio2/alv").text("," + std::string(sessions.size(), 'i'));
    for (auto s : sessions) body.int32(s);
    return sized(body);
}

class Tuio2Test : public ::testing::Test {
protected:
    std::shared_ptr<Capture> capture11 = std::make_shared<Capture>();
    std::shared_ptr<Capture> capture20 = std::make_shared<Capture>();
    vexitra::TuioEndpoint endpoint{"127.0.0.1", 3333};

    // Created at an uptime of 7 s: the frame time starts as 0 s and 7000 us.
    void SetUp() override { endpoint.attachPublisher(make(true)); }
    std::unique_ptr<TUIO::TuioPublisher> make(bool with11) {
        auto stream = std::make_unique<Tuio2Stream>(std::make_unique<servicetest::CaptureSink>(capture20),
                                                    kSource, TUIO::tuio2Dimension(1920, 1080));
        std::unique_ptr<TUIO::DatagramSink> sink11;
        if (with11) sink11 = std::make_unique<servicetest::CaptureSink>(capture11);
        return std::make_unique<TUIO::TuioPublisher>("127.0.0.1", 3333, std::move(sink11),
                                                     std::move(stream), at(7000));
    }
    TUIO::TuioPublisher& pub() { return *endpoint.publisher(); }
    template <typename Actions>
    std::vector<Datagram> frame(std::uint64_t ms, Actions actions) {
        capture20->datagrams.clear();
        pub().beginFrame(at(ms));
        actions();
        pub().stopUntouchedCursors();
        pub().commitFrame();
        return capture20->datagrams;
    }
};

TEST(Tuio2Format, DimensionSourceAndTimeTagAsClientsReadThem) {
    EXPECT_EQ(TUIO::tuio2Dimension(1920, 1080), 0x07800438u);
    EXPECT_EQ(TUIO::tuio2Dimension(65535, 1), 0xFFFF0001u);
    // The host configuration's signed fields: nonsense counts as 0.
    EXPECT_EQ(TUIO::tuio2Dimension(-1, 768), 768u);
    EXPECT_EQ(TUIO::tuio2Dimension(1024, 70000), 0x04000000u);
    EXPECT_EQ(TUIO::tuio2Source("VexitraService", 3333, 0x7F000001), kSource);
    EXPECT_EQ(TUIO::tuio2Source("VexitraService", 40000, 0xC0A8010A),
              "VexitraService:40000@0xC0A8010A");
    const struct {
        std::uint64_t ms;
        std::uint64_t tag;
    } tags[] = {{0, 0}, {7, 0x01CAC083}, {6250, 6ull << 32 | 0x40000000},
                {6500, 6ull << 32 | 0x80000000}, {86400000, 86400ull << 32}};
    for (const auto& t : tags) EXPECT_EQ(TUIO::oscTimeTag(at(t.ms)), t.tag) << t.ms;
}

TEST_F(Tuio2Test, CreationSendsFrameOneWithNothingAliveByteExact) {
    SetUp();  // a second publisher, so that its creation is captured alone
    capture20->datagrams.clear();
    auto fresh = make(true);
    ASSERT_EQ(capture20->datagrams.size(), 1u);
    EXPECT_EQ(capture20->datagrams[0], bundle({frm(1, 0, 0x01CAC083), alv({})}));
    EXPECT_EQ(capture20->datagrams[0].size(), 16u + 72u + 20u);
    EXPECT_EQ(fresh->tuio2()->lastFrameId(), 1);
}

TEST_F(Tuio2Test, DownMoveUpAndKeepAliveFramesByteExact) {
    struct Step {
        const char* what;
        std::uint64_t ms;
        std::function<void()> actions;
        std::vector<Datagram> sent;
    };
    const Step steps[] = {
        // The frame that adds a cursor carries its pointer, at rest.
        {"down", 6250, [&] { endpoint.touchDown(7, 0.5f, 0.25f); },
         {bundle({frm(2, 6, 0x40000000), ptr(1, 0.5f, 0.25f), alv({1})})}},
        // 0.25 to the right in a quarter second: x velocity 1, acceleration 4.
        {"move", 6500, [&] { endpoint.touchMove(7, 0.75f, 0.25f); },
         {bundle({frm(3, 6, 0x80000000), ptr(1, 0.75f, 0.25f, 1.0f, 0.0f, 4.0f), alv({1})})}},
        // Left alone: stopped, velocity 0, acceleration -4; then 0 once more.
        {"stop", 6750, [] {},
         {bundle({frm(4, 6, 0xC0000000), ptr(1, 0.75f, 0.25f, 0.0f, 0.0f, -4.0f), alv({1})})}},
        {"stopped", 6875, [] {},
         {bundle({frm(5, 6, 0xE0000000), ptr(1, 0.75f, 0.25f), alv({1})})}},
        // Nothing changed: a keep-alive, under the next frame id, once in second 7.
        {"keep-alive", 7000, [] {}, {bundle({frm(6, 7, 0), alv({1})})}},
        {"quiet", 7125, [] {}, {}},
        {"up", 7250, [&] { endpoint.touchUp(7); }, {bundle({frm(7, 7, 0x40000000), alv({})})}},
    };
    for (const auto& step : steps) EXPECT_EQ(frame(step.ms, step.actions), step.sent) << step.what;
    EXPECT_EQ(pub().tuio2()->lastFrameId(), 7);
}

TEST_F(Tuio2Test, SplitFramesShareTheirIdAndOnlyTheLastBundleIsAlive) {
    // Header and frame message 88 bytes, a pointer 88, the alive list
    // 16 + 4 per id + type tags.
    const struct {
        int cursors;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {1, {200}},          // 88 + 88 + 24
        {10, {1036}},        // 88 + 880 + 68
        {14, {1408}},        // 88 + 1232 + 88
        {15, {1408, 184}},   // the alive list (96) no longer fits behind 15 pointers
        {16, {1496, 188}},   // 16 pointers fill a datagram to 1496
        {17, {1496, 280}},   // the 17th pointer goes with the alive list
        {24, {1496, 932}},
    };
    std::uint64_t ms = 6000;
    for (const auto& c : cases) {
        endpoint.attachPublisher(make(true));
        frame(ms, [&] { for (int id = 1; id <= c.cursors; ++id) endpoint.touchDown(id, 0.5f, 0.5f); });
        const std::vector<Datagram> sent =
            frame(ms + 10, [&] { for (int id = 1; id <= c.cursors; ++id) endpoint.touchMove(id, 0.25f, 0.5f); });
        ms += 1000;
        std::vector<std::size_t> sizes;
        for (const auto& d : sent) sizes.push_back(d.size());
        EXPECT_EQ(sizes, c.sizes) << c.cursors;
        std::string alive = "/tuio2/alv";
        for (int s = 1; s <= c.cursors; ++s) alive += " " + std::to_string(s);
        int pointers = 0;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const std::string line = describe(sent[i]);
            EXPECT_EQ(line.rfind("/tuio2/frm 3 <t> 125830200 VexitraService:3333@0x7F000001", 0), 0u) << line;
            const bool last = i + 1 == sent.size();
            EXPECT_EQ(line.find("/tuio2/alv") != std::string::npos, last) << c.cursors << " " << i;
            if (last) {
                EXPECT_EQ(line.substr(line.size() - alive.size()), alive);
            }
            for (std::size_t at = line.find("/tuio2/ptr "); at != std::string::npos;
                 at = line.find("/tuio2/ptr ", at + 1))
                ++pointers;
        }
        EXPECT_EQ(pointers, c.cursors);
    }
}

TEST_F(Tuio2Test, BesideTwoPointZeroThe11StreamIsByteForByteAsAlone) {
    auto alone = std::make_shared<Capture>();
    vexitra::TuioEndpoint plain{"127.0.0.1", 3333};
    plain.attachPublisher(std::make_unique<TUIO::TuioPublisher>(
        "127.0.0.1", 3333, std::make_unique<servicetest::CaptureSink>(alone), at(7000)));
    // Taps, a drag, a held finger, a split frame, keep-alives, a farewell.
    for (vexitra::TuioEndpoint* e : {&endpoint, &plain}) {
        std::uint64_t ms = 6000;
        for (int round = 0; round < 30; ++round, ms += 150) {
            e->publisher()->beginFrame(at(ms));
            if (round % 7 == 0) e->touchDown(100 + round, 0.1f, 0.9f);
            if (round % 7 == 1) e->touchUp(100 + round - 1);
            if (round == 3) for (int id = 1; id <= 30; ++id) e->touchDown(id, 0.01f * id, 0.5f);
            if (round > 3 && round < 10) for (int id = 1; id <= 30; ++id) e->touchMove(id, 0.02f * round, 0.5f);
            if (round == 12) for (int id = 1; id <= 30; ++id) e->touchUp(id);
            e->publisher()->stopUntouchedCursors();
            e->publisher()->commitFrame();
            if (round == 20) e->publisher()->sendIdleKeepAlives();
        }
        e->publisher()->sendFarewell(at(ms));
    }
    EXPECT_GT(alone->datagrams.size(), 30u);
    EXPECT_EQ(capture11->datagrams, alone->datagrams);
}

TEST_F(Tuio2Test, IdleKeepAlivesAndFarewellTakeRisingFrameIds) {
    frame(6000, [&] { endpoint.touchDown(1, 0.5f, 0.5f); });
    capture20->datagrams.clear();
    pub().sendIdleKeepAlives();
    pub().sendIdleKeepAlives();
    pub().sendFarewell(at(9000));
    EXPECT_EQ(describeAll(capture20->datagrams),
              (std::vector<std::string>{
                  "/tuio2/frm 3 <t> 125830200 VexitraService:3333@0x7F000001 | /tuio2/alv 1",
                  "/tuio2/frm 4 <t> 125830200 VexitraService:3333@0x7F000001 | /tuio2/alv 1",
                  "/tuio2/frm 5 <t> 125830200 VexitraService:3333@0x7F000001 | /tuio2/alv"}));
}

TEST_F(Tuio2Test, TwoPointZeroAloneSendsNo11AndPrintsNothing) {
    capture11->datagrams.clear();
    testing::internal::CaptureStdout();
    endpoint.attachPublisher(make(false));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    frame(6000, [&] { endpoint.touchDown(1, 0.5f, 0.5f); });
    EXPECT_EQ(capture20->datagrams.size(), 1u);
    EXPECT_TRUE(capture11->datagrams.empty());
    EXPECT_FALSE(pub().hasSocket());
}

TEST_F(Tuio2Test, AliveListTooLongIsCutAndEveryDatagramFits) {
    const int many = 400;
    frame(6000, [&] { for (int id = 1; id <= many; ++id) endpoint.touchDown(id, 0.5f, 0.5f); });
    const std::size_t limit = pub().tuio2()->maxAliveIds();
    // 1500 - 88 - 16 leaves 1396 bytes: 4 per id and one type tag each.
    EXPECT_EQ(limit, 278u);
    std::size_t pointers = 0;
    for (const auto& d : capture20->datagrams) {
        EXPECT_LE(d.size(), 1500u);
        const std::string line = describe(d);
        for (std::size_t at = line.find("/tuio2/ptr "); at != std::string::npos; at = line.find("/tuio2/ptr ", at + 1))
            ++pointers;
    }
    EXPECT_EQ(pointers, limit);
    const std::string last = describe(capture20->datagrams.back());
    EXPECT_NE(last.find(" 278"), std::string::npos);
    EXPECT_EQ(last.find(" 279"), std::string::npos);
    EXPECT_EQ(pub().tuio2()->truncatedAliveFrames(), 1u);
}

}  // namespace
