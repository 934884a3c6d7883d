/*
 * Checks that a mirror fed with a publisher's datagrams can rebuild the current cursor state as a
 * single bundle. The fixture's endpoint sends into a shared capture, frame() hands what was
 * captured to the mirror, and catchUp() turns the mirror's bundle into text for comparison. The
 * publisher has to be attached first, because frame() dereferences it.
 */
#include <gtest/gtest.h>

#include <string>

#include "ServiceTestSupport.h"
#include "service/TuioEndpoint.h"
#include "service/websocket/CursorMirror.h"

using servicetest::Capture;
using servicetest::describe;

namespace {

// A real publisher's bundles, fed to a mirror as the hub would.
class CursorMirrorTest : public ::testing::Test {
protected:
    // Anything sent on attaching stays in the capture until a test or the first frame passes it to
    // the mirror.
    void SetUp() override { endpoint.attachPublisher(servicetest::capturingPublisher(capture)); }

    template <typename Touches>
    void frame(std::uint64_t ms, Touches touches) {
        servicetest::publishFrame(*endpoint.publisher(), ms, touches);
        for (const auto& datagram : capture->datagrams)
            mirror.observe(reinterpret_cast<const char*>(datagram.data()), datagram.size());
        // Without this the next frame would feed the mirror the old datagrams again, before the
        // new ones.
        capture->datagrams.clear();
    }
    std::string catchUp() const {
        const std::vector<char> bundle = mirror.catchUpBundle();
        return describe(servicetest::Datagram(bundle.begin(), bundle.end()));
    }

    std::shared_ptr<Capture> capture = std::make_shared<Capture>();
    vexitra::TuioEndpoint endpoint{"127.0.0.1", 3333};
    vexitra::websocket::CursorMirror mirror;
};

TEST_F(CursorMirrorTest, NothingAliveBeforeAnyTouch) {
    for (const auto& datagram : capture->datagrams)
        mirror.observe(reinterpret_cast<const char*>(datagram.data()), datagram.size());
    EXPECT_EQ(catchUp(), "/tuio/2Dcur alive | /tuio/2Dcur fseq -1");
}

TEST_F(CursorMirrorTest, HeldAndMovedFingersAreSetWhereTheyAreNow) {
    frame(7000, [&] {
        endpoint.touchDown(1, 0.25f, 0.5f);
        endpoint.touchDown(2, 0.75f, 0.5f);
    });
    // Finger 2 moves; finger 1 is held still and gets no "set" in this frame.
    frame(7100, [&] { endpoint.touchMove(2, 0.75f, 1.0f); });
    // Finger 1's position comes from the earlier frame. Finger 2 moved 0.5 in 0.1 s, which gives a
    // speed of 5 and an acceleration of 5 / 0.1 = 50.
    EXPECT_EQ(catchUp(),
              "/tuio/2Dcur alive 1 2 | /tuio/2Dcur set 1 0.25 0.5 0 0 0 | "
              "/tuio/2Dcur set 2 0.75 1 0 5 50 | /tuio/2Dcur fseq -1");

    frame(7200, [&] { endpoint.touchUp(1); });
    // Finger 2 has stopped: its speed falls from 5 to 0 within 0.1 s, hence -50.
    EXPECT_EQ(catchUp(), "/tuio/2Dcur alive 2 | /tuio/2Dcur set 2 0.75 1 0 0 -50 | /tuio/2Dcur fseq -1");
    frame(7300, [&] { endpoint.touchUp(2); });
    EXPECT_EQ(catchUp(), "/tuio/2Dcur alive | /tuio/2Dcur fseq -1");
}

TEST_F(CursorMirrorTest, AHandSpreadOverSeveralDatagramsIsWholeInOneBundle) {
    frame(7000, [&] {
        for (int finger = 1; finger <= 40; ++finger)
            endpoint.touchDown(finger, 0.02f * static_cast<float>(finger), 0.5f);
    });
    const std::vector<char> bundle = mirror.catchUpBundle();
    // Larger than one packet may be, so the bundle cannot be a copy of any single datagram.
    EXPECT_GT(bundle.size(), TUIO::TuioPublisher::kPacketCapacity);
    const std::string text = describe(servicetest::Datagram(bundle.begin(), bundle.end()));
    std::string alive = "/tuio/2Dcur alive";
    for (int s = 1; s <= 40; ++s) alive += " " + std::to_string(s);
    EXPECT_EQ(text.rfind(alive + " | /tuio/2Dcur set 1 0.02 0.5 0 0 0 | ", 0), 0u) << text;
    EXPECT_NE(text.find("/tuio/2Dcur set 40 0.8 0.5 0 0 0 | /tuio/2Dcur fseq -1"), std::string::npos)
        << text;
}

TEST_F(CursorMirrorTest, ObjectBundlesAndUnreadablePacketsChangeNothing) {
    frame(7000, [&] { endpoint.touchDown(1, 0.25f, 0.5f); });
    const std::string before = catchUp();
    const char garbage[] = "#bundle\0\0\0\0\0\0\0\0\0\0\0\xff";
    // The size leaves out the literal's closing NUL; strlen would stop at the first NUL inside.
    mirror.observe(garbage, sizeof garbage - 1);
    mirror.observe("", 0);
    // Keep-alives list the live cursor without a "set" and also carry an empty object list.
    // Neither may cost the mirror finger 1's position.
    endpoint.publisher()->sendIdleKeepAlives();
    for (const auto& datagram : capture->datagrams)
        mirror.observe(reinterpret_cast<const char*>(datagram.data()), datagram.size());
    EXPECT_EQ(catchUp(), before);
}

}  // namespace
