#pragma once
// The server side of the WebSocket opening handshake: reading a client's
// upgrade request and the answers the service gives.
//
// A request head is outside input from any program that can reach the port;
// the parser reads only within the bytes it is given and never throws
// (allocation failure aside).

#include <cstddef>
#include <string>
#include <vector>

namespace vexitra {
namespace websocket {

// The largest request head the service reads; a longer one is not a browser's.
constexpr std::size_t kMaxRequestHead = 8192;

// Where the head ends: the offset just past its blank line, or 0 while the
// blank line has not arrived.
std::size_t findRequestHeadEnd(const char* data, std::size_t size);

struct UpgradeRequest {
    enum class Verdict {
        Upgrade,           // a valid WebSocket upgrade; key holds the client's key
        Page,              // GET or HEAD of "/" without an upgrade: the touch page
        NotFound,          // GET or HEAD of any other target without an upgrade: 404
        MethodNotAllowed,  // another method without an upgrade: 405
        BadRequest,        // anything else: answered with 400
        WrongVersion,      // an upgrade for another protocol version: 426, naming 13
    };
    Verdict verdict = Verdict::BadRequest;
    std::string key;
    // A HEAD request: the answer carries the headers of a GET's, no body.
    bool headOnly = false;
    // What the origin rules look at (see OriginPolicy): the Host value and
    // every Origin header's value, as sent.
    std::string host;
    std::vector<std::string> origins;
};

// Judges one complete head (request line, header lines, blank line). The
// service accepts an upgrade to any request target, so a page may connect
// to any path. A body announced by a plain request is not read: the answer
// ends the connection, and what follows is dropped unread. An upgrade
// request may not announce one (what follows its head is the stream).
UpgradeRequest parseUpgradeRequest(const char* head, std::size_t size);

// Sec-WebSocket-Accept for a client key: Base64 of the SHA-1 of the key with
// the protocol's fixed GUID appended. Empty when the system's hash fails.
std::string acceptValueFor(const std::string& key);

// The complete responses, headers and blank line included.
std::string switchingProtocolsResponse(const std::string& acceptValue);
std::string badRequestResponse();
std::string upgradeRequiredResponse();
std::string serviceUnavailableResponse();
std::string forbiddenResponse();
std::string notFoundResponse(bool headOnly);
std::string methodNotAllowedResponse();
// The touch page (built into the service), with a policy that lets it load
// nothing and connect nowhere but to where it came from.
std::string pageResponse(bool headOnly);

}  // namespace websocket
}  // namespace vexitra
