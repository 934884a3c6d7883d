#pragma once
// Which web pages may read the touches. Browsers let any page open a
// WebSocket to any address and only say where the page came from (the
// Origin header); it is up to the server to refuse. Touches on a kiosk
// include what is typed on its on-screen keyboard, so only pages the
// operator trusts get them:
//   - no Origin header: a program, not a browser; it could send any header
//     it liked, so refusing it would protect nothing;
//   - a page served from this machine (http/https, host localhost,
//     127.0.0.0/8 or [::1], any port), which includes the service's own page;
//   - the origins the operator names (--websocket-origin), "null" only when
//     named, "*" for every origin.
// When the listeners are bound to a loopback address, the Host header must
// name a loopback host as well: a page on a foreign name that its DNS
// server points at 127.0.0.1 (DNS rebinding) is then refused however its
// Origin looks.
//
// Portable and without state; headers are outside input and read only
// within the text given.

#include <string>
#include <vector>

namespace vexitra {
namespace websocket {

struct OriginRules {
    // Origins accepted besides loopback ones, each in canonical form
    // (see canonicalOrigin), "null", or "*" for all.
    std::vector<std::string> allowed;
    // Set when the listeners are bound to a loopback address.
    bool loopbackListener = true;
};

// An operator's --websocket-origin value in the form a browser sends it:
// scheme and host in lower case, a default port (80 for http, 443 for https)
// left out. "null" and "*" stay as they are. Empty when the text is not an
// origin: a scheme other than http/https, a path, user info, a bad port.
std::string canonicalOrigin(const std::string& text);

// True for http/https origins on localhost, 127.0.0.0/8 or [::1].
bool isLoopbackOrigin(const std::string& origin);
// True when a Host header value names localhost, 127.0.0.0/8 or [::1],
// with or without a port.
bool isLoopbackHost(const std::string& host);

enum class OriginVerdict {
    Accepted,
    ForeignOrigin,  // 403: the page's origin is not allowed
    ForeignHost,    // 403: a loopback listener reached under another name
};

// origins: the values of every Origin header the request carried (none,
// one, or several: more than one is refused, a browser sends one).
OriginVerdict judgeOrigin(const OriginRules& rules, const std::vector<std::string>& origins,
                          const std::string& host);

// True when the rules accept every origin (the operator gave "*").
bool acceptsEveryOrigin(const OriginRules& rules);

}  // namespace websocket
}  // namespace vexitra
