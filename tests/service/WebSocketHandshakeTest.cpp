/*
 * Checks the text side of a WebSocket upgrade without opening a socket: the hash and encoding
 * under the accept value, finding where a request head ends, judging the head, and building the
 * answers. The request tests share one valid browser request and mostly change a single line of
 * it, so a wrong verdict points at that line. One sample key and its known accept value run
 * through several tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Base64.h"
#include "platform/Sha1.h"
#include "service/websocket/WebSocketHandshake.h"

namespace ws = vexitra::websocket;
using Verdict = ws::UpgradeRequest::Verdict;

namespace {

// Writes each byte as two lowercase digits, high half first, so the digest can be compared with
// published text: the byte 0xa9 becomes "a9".
std::string hex(const platform::Sha1Digest& digest) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// The accept value is the Base64 form of a SHA-1 digest, so a fault in either step would also
// break the handshake. Testing them alone shows which one is wrong.
TEST(WebSocketCrypto, Sha1AndBase64GiveTheStandardVectors) {
    platform::Sha1Digest digest;
    ASSERT_TRUE(platform::sha1("abc", 3, digest));
    EXPECT_EQ(hex(digest), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // An empty message may come as a null pointer with length 0. It must succeed and give the
    // digest of no bytes, not be refused.
    ASSERT_TRUE(platform::sha1(nullptr, 0, digest));
    EXPECT_EQ(hex(digest), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

    // The inputs grow from 0 to 6 bytes, so each remainder of a division by 3 occurs: one byte
    // left over gives "==", two give "=", none gives no padding.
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
    // The protocol appends a fixed GUID to the key text, hashes that with SHA-1 and encodes the 20
    // digest bytes. The key is used as the text it arrives in, not decoded first.
    EXPECT_EQ(ws::acceptValueFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketHandshake, HeadEndsAtTheFirstBlankLine) {
    // The result is the offset just past the blank line. The string has 31 bytes and "rest" is 4
    // of them, so 27 is expected; bytes from there on are not part of the head.
    const std::string head = "GET / HTTP/1.1\r\nHost: x\r\n\r\nrest";
    EXPECT_EQ(ws::findRequestHeadEnd(head.data(), head.size()), head.size() - 4);
    // Zero means the head is not complete yet. The first 20 bytes stop right after "Host", before
    // any blank line.
    EXPECT_EQ(ws::findRequestHeadEnd(head.data(), 20), 0u);
    // Three of the four closing bytes are not enough, as happens when a read cuts the terminator
    // in two.
    EXPECT_EQ(ws::findRequestHeadEnd("\r\n\r", 3), 0u);
    EXPECT_EQ(ws::findRequestHeadEnd("", 0), 0u);
}

// The target is "/tuio", not "/". It upgrades all the same, but once the Upgrade line is taken out
// it is judged as a page request and not found.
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
    // This finds the first match anywhere, not just at a line start, so callers pass the colon
    // too: "Upgrade" alone would hit the value of the Connection line.
    const std::size_t at = request.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    // The line's own CRLF goes with it. Left behind after a removal, it would form a blank line
    // and end the head early.
    const std::size_t end = request.find("\r\n", at) + 2;
    // The replacement may itself hold a CRLF, which is how the cases with two Host or two key
    // headers are made.
    return request.substr(0, at) + (with.empty() ? "" : with + "\r\n") + request.substr(end);
}

TEST(WebSocketHandshake, RequestsAreJudged) {
    struct Case {
        const char* what;
        std::string request;
        Verdict verdict;
    };
    // Asking for an upgrade to websocket decides how the rest is judged. With it, a missing Host,
    // a bad key or an announced body is a bad request, and a version other than 13 has its own
    // verdict. Without it, path and method decide, and a body length is tolerated. The short key
    // is valid Base64 but decodes to 10 bytes, where the protocol wants 16.
    const Case cases[] = {
        {"a browser's request", kBrowserRequest, Verdict::Upgrade},
        {"names in any case, token lists", requestWith("Connection:", "connection: keep-alive, UPGRADE"),
         Verdict::Upgrade},
        {"upgrade token in any case", requestWith("Upgrade:", "upgrade:WebSocket"), Verdict::Upgrade},
        {"HTTP/1.2", requestWith("GET", "GET /tuio HTTP/1.2"), Verdict::Upgrade},
        {"a plain page request",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1:3333\r\nAccept: text/html\r\n\r\n", Verdict::Page},
        {"HEAD of the page", "HEAD / HTTP/1.1\r\nHost: 127.0.0.1:3333\r\n\r\n", Verdict::Page},
        {"a page with a body, which is not read",
         "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\n", Verdict::Page},
        {"another path", "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1:3333\r\n\r\n",
         Verdict::NotFound},
        {"the page with a query", "GET /?x=1 HTTP/1.1\r\nHost: 127.0.0.1:3333\r\n\r\n",
         Verdict::NotFound},
        {"POST of the page", "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
         Verdict::MethodNotAllowed},
        {"a page request without Host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n",
         Verdict::BadRequest},
        {"two Host headers", requestWith("Host:", "Host: 127.0.0.1\r\nHost: evil.example"),
         Verdict::BadRequest},
        {"lengths that disagree",
         "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
         Verdict::BadRequest},
        {"a length that is no number",
         "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", Verdict::BadRequest},
        {"an upgrade announcing a body", requestWith("Pragma:", "Content-Length: 4"),
         Verdict::BadRequest},
        {"an upgrade with a chunked body", requestWith("Pragma:", "Transfer-Encoding: chunked"),
         Verdict::BadRequest},
        {"an upgrade with an empty body", requestWith("Pragma:", "Content-Length: 0"),
         Verdict::Upgrade},
        {"POST", requestWith("GET", "POST /tuio HTTP/1.1"), Verdict::BadRequest},
        {"HTTP/1.0", requestWith("GET", "GET /tuio HTTP/1.0"), Verdict::BadRequest},
        {"no target", requestWith("GET", "GET HTTP/1.1"), Verdict::BadRequest},
        {"no Host", requestWith("Host:", ""), Verdict::BadRequest},
        // Without an upgrade to WebSocket, a plain request for a path other than "/".
        {"no Upgrade", requestWith("Upgrade:", ""), Verdict::NotFound},
        {"Upgrade to something else", requestWith("Upgrade:", "Upgrade: h2c"), Verdict::NotFound},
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
        {"a method that is no token", requestWith("GET", "G(T /tuio HTTP/1.1"), Verdict::BadRequest},
        {"an older protocol version", requestWith("Sec-WebSocket-Version:", "Sec-WebSocket-Version: 8"),
         Verdict::WrongVersion},
        {"no protocol version", requestWith("Sec-WebSocket-Version:", ""), Verdict::WrongVersion},
    };
    for (const Case& c : cases) {
        const ws::UpgradeRequest result = ws::parseUpgradeRequest(c.request.data(), c.request.size());
        // A failed row is reported by its description and the loop goes on, so one run shows each
        // wrong verdict.
        EXPECT_EQ(result.verdict, c.verdict) << c.what;
        if (c.verdict == Verdict::Upgrade) {
            EXPECT_EQ(result.key, "dGhlIHNhbXBsZSBub25jZQ==") << c.what;
        }
    }
}

TEST(WebSocketHandshake, TheHeadersTheOriginRulesReadAreKept) {
    // This makes two Origin lines, the second with its name in lowercase. Both must be kept, in
    // order of arrival, so that a rule can look at more than the first.
    const std::string request = requestWith("Origin:", "Origin: https://a.example\r\norigin: null");
    const ws::UpgradeRequest result = ws::parseUpgradeRequest(request.data(), request.size());
    EXPECT_EQ(result.host, "127.0.0.1:3333");
    EXPECT_EQ(result.origins, (std::vector<std::string>{"https://a.example", "null"}));
    const std::string head = "HEAD / HTTP/1.1\r\nHost: localhost\r\n\r\n";
    EXPECT_TRUE(ws::parseUpgradeRequest(head.data(), head.size()).headOnly);
}

TEST(WebSocketHandshake, ThePageComesWithItsPolicyAndAHeadWithoutIt) {
    const std::string page = ws::pageResponse(false);
    const std::string head = ws::pageResponse(true);
    // Searching backwards from position 0 can match there alone, so this tests how the text
    // starts.
    ASSERT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    const std::size_t end = page.find("\r\n\r\n") + 4;
    // HEAD: the same headers, length included, and nothing after them.
    EXPECT_EQ(head, page.substr(0, end));
    const std::string body = page.substr(end);
    // The CRLF on both sides makes the whole number match: a length of 123 is not found inside
    // 1234.
    EXPECT_NE(page.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos);
    EXPECT_EQ(body.rfind("<!DOCTYPE html>", 0), 0u);
    // Nothing from elsewhere: no script, style sheet, font or picture by
    // address, and a policy that lets it load none and connect only home.
    for (const char* outside : {"src=", "href=", "@import", "url(", "http://", "https://"})
        EXPECT_EQ(body.find(outside), std::string::npos) << outside;
    const std::size_t policy = page.find("\r\nContent-Security-Policy: default-src 'none'; ");
    ASSERT_NE(policy, std::string::npos);
    // The match starts at the CRLF before the header, so the search for the line's end skips those
    // two bytes. Otherwise it would find the same CRLF, and the line would be empty.
    const std::string line = page.substr(policy, page.find("\r\n", policy + 2) - policy);
    EXPECT_NE(line.find("connect-src 'self'"), std::string::npos);
    // With 'none' as the default, the inline script runs only if its hash matches the one listed
    // here, so script and policy must change together.
    EXPECT_NE(line.find("script-src 'sha256-"), std::string::npos);
    EXPECT_EQ(line.find("unsafe"), std::string::npos);
    EXPECT_EQ(line.find('*'), std::string::npos);

    EXPECT_EQ(ws::notFoundResponse(false).rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    const std::string notFoundHead = ws::notFoundResponse(true);
    // Ending in the blank line shows that the HEAD form carries no body.
    EXPECT_EQ(notFoundHead.substr(notFoundHead.size() - 4), "\r\n\r\n");
    // A 405 has to name the methods that do work, and these are the two that the verdicts above
    // accept for the page.
    EXPECT_NE(ws::methodNotAllowedResponse().find("\r\nAllow: GET, HEAD\r\n"), std::string::npos);
}

TEST(WebSocketHandshake, TheSwitchingResponseCarriesTheAcceptValue) {
    // The whole text is compared because frames follow directly after the blank line, so one byte
    // more or less would shift the stream.
    EXPECT_EQ(ws::switchingProtocolsResponse("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="),
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
    // The count must equal the length of the literal, here 24 characters and the CR, or the
    // comparison cannot give 0.
    EXPECT_EQ(ws::badRequestResponse().compare(0, 25, "HTTP/1.1 400 Bad Request\r"), 0);
    EXPECT_EQ(ws::serviceUnavailableResponse().compare(0, 12, "HTTP/1.1 503"), 0);
    EXPECT_EQ(ws::forbiddenResponse().compare(0, 24, "HTTP/1.1 403 Forbidden\r\n"), 0);
    // 426 names the protocol to upgrade to and the version the service speaks.
    EXPECT_EQ(ws::upgradeRequiredResponse(),
              "HTTP/1.1 426 Upgrade Required\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
              "Connection: close\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace
