#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>

#include "platform/TcpSocket.h"

namespace {

using platform::IoStatus;
using platform::TcpConnection;
using platform::TcpListener;

TEST(TcpSocket, AddressesAndPortsAreJudgedBeforeAnySocket) {
    struct Case {
        bool listener;
        const char* address;
        int port;
    };
    // A listener may ask for any free port (0); a connection needs a real one.
    const Case refused[] = {
        {true, "127.0.0.1", -1},     {true, "127.0.0.1", 65536}, {true, "localhost", 0},
        {true, "127.0.0.256", 0},    {true, "", 0},              {false, "127.0.0.1", 0},
        {false, "127.0.0.1", 65536}, {false, "1.2.3", 80},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::string(c.listener ? "listener " : "connection ") + c.address + ":" +
                     std::to_string(c.port));
        int error = 0;
        if (c.listener)
            EXPECT_EQ(TcpListener::open(c.address, c.port, error), nullptr);
        else
            EXPECT_EQ(TcpConnection::connect(c.address, c.port, error), nullptr);
        EXPECT_EQ(error, EINVAL);
    }
    // The edges are real ports: the socket is tried, whatever comes of it
    // (refused, in use, or open).
    const Case tried[] = {
        {true, "127.0.0.1", 65535},
        {false, "127.0.0.1", 65535},
        {false, "127.0.0.1", 1},
    };
    for (const Case& c : tried) {
        SCOPED_TRACE(std::string(c.listener ? "listener " : "connection ") + c.address + ":" +
                     std::to_string(c.port));
        int error = 0;
        if (c.listener) {
            const std::unique_ptr<TcpListener> listener = TcpListener::open(c.address, c.port, error);
            if (listener) {
                EXPECT_EQ(listener->port(), c.port);
            }
        } else {
            const std::unique_ptr<TcpConnection> connection =
                TcpConnection::connect(c.address, c.port, error);
        }
        EXPECT_NE(error, EINVAL);
    }
    int error = 0;
    const std::unique_ptr<TcpListener> any = TcpListener::open("127.0.0.1", 0, error);
    ASSERT_NE(any, nullptr);
    EXPECT_GT(any->port(), 0);
    EXPECT_EQ(error, 0);
}

// A listener, a blocking client and the server's side of its connection.
struct Pair {
    Pair() {
        int error = 0;
        listener = TcpListener::open("127.0.0.1", 0, error);
        if (!listener) return;
        client = TcpConnection::connect("127.0.0.1", listener->port(), error,
                                        platform::Waiting::Yes);
        while (client && !server) server = listener->accept(0);
    }
    // What the client receives until it has size bytes or the stream ends.
    std::string receive(std::size_t size) {
        std::string got;
        char buffer[256];
        while (got.size() < size) {
            std::size_t n = 0;
            if (client->receive(buffer, sizeof buffer, n) != IoStatus::Done) break;
            got.append(buffer, n);
        }
        return got;
    }
    std::unique_ptr<TcpListener> listener;
    std::unique_ptr<TcpConnection> client;
    std::unique_ptr<TcpConnection> server;
};

TEST(TcpSocket, GatheredPiecesArriveAsOneStreamInOrder) {
    Pair pair;
    ASSERT_NE(pair.server, nullptr);
    const std::string a = "first", c(300, 'c');
    const platform::SendPiece pieces[] = {{a.data(), a.size()}, {"", 0}, {c.data(), c.size()}};
    std::size_t sent = 0;
    ASSERT_EQ(pair.server->send(pieces, 3, sent), IoStatus::Done);
    EXPECT_EQ(sent, a.size() + c.size());
    EXPECT_EQ(pair.receive(sent), a + c);
    // Nothing to send is done at once.
    EXPECT_EQ(pair.server->send(pieces, 0, sent), IoStatus::Done);
    EXPECT_EQ(sent, 0u);
}

TEST(TcpSocket, ABlockingClientWaitsForDataAndSeesTheEnd) {
    Pair pair;
    ASSERT_NE(pair.server, nullptr);
    // Whether the send comes before or after the client starts waiting, the
    // client's receive answers the bytes, never WouldBlock.
    std::thread sender([&] {
        std::size_t sent = 0;
        pair.server->send("late", 4, sent);
    });
    EXPECT_EQ(pair.receive(4), "late");
    sender.join();
    pair.server.reset();
    char byte;
    std::size_t n = 0;
    EXPECT_EQ(pair.client->receive(&byte, 1, n), IoStatus::Closed);
}

}  // namespace
