#include <gtest/gtest.h>

#include <string>

#include "platform/Base64.h"
#include "platform/Sha1.h"
#include "service/websocket/WebSocketHandshake.h"

namespace ws = vexitra::websocket;
using Verdict = ws::UpgradeRequest::Verdict;

namespace {

std::string hex(const platform::Sha1Digest& digest) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

TEST(WebSocketCrypto, Sha1AndBase64GiveTheStandardVectors) {
    platform::Sha1Digest digest;
    ASSERT_TRUE(platform::sha1("abc", 3, digest));
    EXPECT_EQ(hex(digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
    ASSERT_TRUE(platform::sha1(nullptr, 0, digest));
    EXPECT_EQ(hex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    const struct {
        const char* in;
        const char* out;
    } vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                   {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                   {"foobar", "Zm9vYmFy"}};
    for (const auto& v : vectors)
        EXPECT_EQ(platform::base64Encode(reinterpret_cast<const std::uint8_t*>(v.in),
                                         std::string(v.in).size()),
                  v.out)
            << v.in;
}

TEST(WebSocketHandshake, AcceptValueOfTheProtocolsExample) {
    EXPECT_EQ(ws::acceptValueFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, HeadEndsAtTheFirstBlankLine) {
    const std::string head = "GET / HTTP/1.1\r\nHost: x\r\n\r\nrest";
    EXPECT_EQ(ws::findRequestHeadEnd(head.data(), head.size()), head.size() - 4);
    EXPECT_EQ(ws::findRequestHeadEnd(head.data(), 20), 0u);
    EXPECT_EQ(ws::findRequestHeadEnd("\r\n\r", 3), 0u);
    EXPECT_EQ(ws::findRequestHeadEnd("", 0), 0u);
}

const char* const kBrowserRequest =
    "GET /tuio HTTP/1.1\r\n"
    "Host: 127.0.0.1:3333\r\n"
    "Connection: Upgrade\r\n"
    "Pragma: no-cache\r\n"
    "Upgrade: websocket\r\n"
    "Origin: http://127.0.0.1:8000\r\n"
    "Sec-WebSocket-Version: 13\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Extensions: permessage-deflate; client_max_window_bits\r\n"
    "\r\n";

// The browser's request with one line replaced (or removed when with is "").
std::string requestWith(const std::string& line, const std::string& with) {
    std::string request = kBrowserRequest;
    const std::size_t at = request.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    const std::size_t end = request.find("\r\n", at) + 2;
    return request.substr(0, at) + (with.empty() ? "" : with + "\r\n") + request.substr(end);
}

TEST(WebSocketHandshake, RequestsAreJudged) {
    struct Case {
        const char* what;
        std::string request;
        Verdict verdict;
    };
    const Case cases[] = {
        {"a browser's request", kBrowserRequest, Verdict::Upgrade},
        {"names in any case, token lists", requestWith("Connection:", "connection: keep-alive, UPGRADE"),
         Verdict::Upgrade},
        {"upgrade token in any case", requestWith("Upgrade:", "upgrade:WebSocket"), Verdict::Upgrade},
        {"HTTP/1.2", requestWith("GET", "GET /tuio HTTP/1.2"), Verdict::Upgrade},
        {"a plain page request",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:3333\r\nAccept: text/html\r\n\r\n", Verdict::BadRequest},
        {"POST", requestWith("GET", "POST /tuio HTTP/1.1"), Verdict::BadRequest},
        {"HTTP/1.0", requestWith("GET", "GET /tuio HTTP/1.0"), Verdict::BadRequest},
        {"no target", requestWith("GET", "GET HTTP/1.1"), Verdict::BadRequest},
        {"no Host", requestWith("Host:", ""), Verdict::BadRequest},
        {"no Upgrade", requestWith("Upgrade:", ""), Verdict::BadRequest},
        {"Upgrade to something else", requestWith("Upgrade:", "Upgrade: h2c"), Verdict::BadRequest},
        {"no Connection upgrade", requestWith("Connection:", "Connection: keep-alive"),
         Verdict::BadRequest},
        {"no key", requestWith("Sec-WebSocket-Key:", ""), Verdict::BadRequest},
        {"short key", requestWith("Sec-WebSocket-Key:", "Sec-WebSocket-Key: dGhlIHNhbXBsZQ=="),
         Verdict::BadRequest},
        {"key with a bad character",
         requestWith("Sec-WebSocket-Key:", "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZ*=="),
         Verdict::BadRequest},
        {"two keys",
         requestWith("Sec-WebSocket-Key:",
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Key: "
                     "dGhlIHNhbXBsZSBub25jZQ=="),
         Verdict::BadRequest},
        {"a header line without colon", requestWith("Pragma:", "Pragma no-cache"),
         Verdict::BadRequest},
        {"a header name with a blank", requestWith("Pragma:", "Pra gma: no-cache"),
         Verdict::BadRequest},
        {"bare LF line ends", "GET / HTTP/1.1\nHost: x\nUpgrade: websocket\n\n", Verdict::BadRequest},
        {"an older protocol version", requestWith("Sec-WebSocket-Version:", "Sec-WebSocket-Version: 8"),
         Verdict::WrongVersion},
        {"no protocol version", requestWith("Sec-WebSocket-Version:", ""), Verdict::WrongVersion},
    };
    for (const Case& c : cases) {
        const ws::UpgradeRequest result = ws::parseUpgradeRequest(c.request.data(), c.request.size());
        EXPECT_EQ(result.verdict, c.verdict) << c.what;
        if (c.verdict == Verdict::Upgrade) EXPECT_EQ(result.key, "dGhlIHNhbXBsZSBub25jZQ==") << c.what;
    }
}

TEST(WebSocketHandshake, TheSwitchingResponseCarriesTheAcceptValue) {
    EXPECT_EQ(ws::switchingProtocolsResponse("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    EXPECT_EQ(ws::badRequestResponse().compare(0, 25, "HTTP/1.1 400 Bad Request\r"), 0);
    EXPECT_EQ(ws::serviceUnavailableResponse().compare(0, 12, "HTTP/1.1 503"), 0);
}

}  // namespace
