// The WebSocket catch-up of a TUIO 2.0 port: learnt from the port's own 2.0
// bundles, split frames included, and read back the way clients read it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ServiceTestSupport.h"
#include "service/TuioEndpoint.h"
#include "service/tuio/Tuio2Stream.h"
#include "service/tuio/TuioPublisher.h"
#include "service/websocket/CursorMirror.h"

using servicetest::describe;

namespace {

// Shows every datagram to the mirror, as the WebSocket hub does.
class MirroringSink : public TUIO::DatagramSink {
public:
    explicit MirroringSink(vexitra::websocket::CursorMirror& mirror) : mirror_(mirror) {}
    void send(const char* data, std::size_t size) override { mirror_.observe(data, size); }

private:
    // Not owned: the mirror has to outlive the publisher that holds this sink, so the test
    // declares it before the endpoint.
    vexitra::websocket::CursorMirror& mirror_;
};

std::string catchUp(const vexitra::websocket::CursorMirror& mirror) {
    const std::vector<char> bundle = mirror.catchUpBundle();
    return describe(servicetest::Datagram(bundle.begin(), bundle.end()));
}

TEST(Tuio2MirrorTest, CatchUpIsTheLatestFrameHeaderLivePointersAndAliveList) {
    vexitra::websocket::CursorMirror mirror;
    vexitra::TuioEndpoint endpoint{"127.0.0.1", 3333};
    endpoint.attachPublisher(std::make_unique<TUIO::TuioPublisher>(
        "127.0.0.1", 3333, nullptr,
        std::make_unique<TUIO::Tuio2Stream>(std::make_unique<MirroringSink>(mirror),
                                            "VexitraService:3333@0x7F000001", TUIO::tuio2Dimension(800, 600)),
        TUIO::TouchTime::fromMilliseconds(7000)));
    TUIO::TuioPublisher& pub = *endpoint.publisher();
    const std::string header = "/tuio2/frm ";
    // The dimension is the width in the upper 16 bits and the height in the lower: 800 * 65536 +
    // 600 = 52429400. 0x7F000001 is 127.0.0.1.
    const std::string tail = " <t> 52429400 VexitraService:3333@0x7F000001";
    EXPECT_EQ(catchUp(mirror), header + "1" + tail + " | /tuio2/alv");

    auto frame = [&](std::uint64_t ms, auto actions) { servicetest::publishFrame(pub, ms, actions); };
    frame(6000, [&] {
        endpoint.touchDown(1, 0.5f, 0.5f);
        endpoint.touchDown(2, 0.25f, 0.75f);
    });
    // A move of 0.25 in 250 ms gives pointer 2 a speed of 1 and, from rest, an acceleration of 4.
    // Pointer 1 did not move but must still be in the catch-up.
    frame(6250, [&] { endpoint.touchMove(2, 0.5f, 0.75f); });
    EXPECT_EQ(catchUp(mirror), header + "3" + tail +
                                   " | /tuio2/ptr 1 0 0 0.5 0.5 0 0 0 0 0 0 0 0 0"
                                   " | /tuio2/ptr 2 0 0 0.5 0.75 0 0 0 0 1 0 0 4 0 | /tuio2/alv 1 2");

    // A hand whose frame is split over two bundles: the catch-up has all of
    // it, the stopped drag included, in one bundle.
    frame(6500, [&] {
        endpoint.touchUp(1);
        // Touch ids 10 to 29 get the sessions 3 to 22, following on from the first two touches.
        for (int id = 10; id < 30; ++id) endpoint.touchDown(id, 0.125f, 0.125f);
    });
    const std::string hand = catchUp(mirror);
    // Compares up to the place of pointer 2 and leaves its motion values open.
    EXPECT_EQ(hand.rfind(header + "4" + tail + " | /tuio2/ptr 2 0 0 0.5 0.75 ", 0), 0u) << hand;
    std::string alive = " | /tuio2/alv 2";
    for (int s = 3; s <= 22; ++s) alive += " " + std::to_string(s);
    EXPECT_EQ(hand.substr(hand.size() - alive.size()), alive);
    std::size_t pointers = 0;
    // The alive list alone would not show a pointer missing or repeated where the two bundles were
    // joined. Pointer 2 and the 20 new ones make 21.
    for (std::size_t at = hand.find("/tuio2/ptr "); at != std::string::npos; at = hand.find("/tuio2/ptr ", at + 1))
        ++pointers;
    EXPECT_EQ(pointers, 21u);

    frame(6750, [&] {
        endpoint.touchUp(2);
        for (int id = 10; id < 30; ++id) endpoint.touchUp(id);
    });
    EXPECT_EQ(catchUp(mirror), header + "5" + tail + " | /tuio2/alv");
}

TEST(Tuio2MirrorTest, APortOf11KeepsItsOwnCatchUpAndUnreadablePacketsChangeNothing) {
    vexitra::websocket::CursorMirror mirror;
    // The element claims 0x30, that is 48, bytes, but 11 follow, the literal's closing NUL
    // included.
    const char junk[] = "#bundle\0\0\0\0\0\0\0\0\1\0\0\0\x30/tuio2/frm";
    mirror.observe(junk, sizeof junk);
    // The packet names a 2.0 address, yet the mirror still answers with the empty 1.1 bundle: a
    // packet it cannot read must not switch it to 2.0.
    EXPECT_EQ(catchUp(mirror), "/tuio/2Dcur alive | /tuio/2Dcur fseq -1");
}

}  // namespace
