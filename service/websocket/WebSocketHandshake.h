#pragma once
// The server side of the WebSocket opening handshake: reading a client's
// upgrade request and the answers the service gives.
//
// A request head is outside input from any program that can reach the port;
// the parser reads only within the bytes it is given and never throws
// (allocation failure aside).

#include <cstddef>
#include <string>

namespace vexitra {
namespace websocket {

// The largest request head the service reads; a longer one is not a browser's.
constexpr std::size_t kMaxRequestHead = 8192;

// Where the head ends: the offset just past its blank line, or 0 while the
// blank line has not arrived.
std::size_t findRequestHeadEnd(const char* data, std::size_t size);

struct UpgradeRequest {
    enum class Verdict {
        Upgrade,       // a valid WebSocket upgrade; key holds the client's key
        BadRequest,    // anything else: answered with 400
        WrongVersion,  // an upgrade for another protocol version: 426, naming 13
    };
    Verdict verdict = Verdict::BadRequest;
    std::string key;
};

// Judges one complete head (request line, header lines, blank line). The
// service accepts any request target, so a page may connect to any path.
UpgradeRequest parseUpgradeRequest(const char* head, std::size_t size);

// Sec-WebSocket-Accept for a client key: Base64 of the SHA-1 of the key with
// the protocol's fixed GUID appended. Empty when the system's hash fails.
std::string acceptValueFor(const std::string& key);

// The complete responses, headers and blank line included.
std::string switchingProtocolsResponse(const std::string& acceptValue);
std::string badRequestResponse();
std::string upgradeRequiredResponse();
std::string serviceUnavailableResponse();

}  // namespace websocket
}  // namespace vexitra
