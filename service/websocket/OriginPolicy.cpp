/*
 * Decides from a request's Host and Origin values whether it is accepted. Both go through
 * splitHostPort(), so one grammar for host and port serves both headers, and text that does not
 * fit it counts as foreign unless a "*" or "null" rule lets the origin in. canonicalOrigin()
 * brings an origin to a single spelling, which lets judgeOrigin() match it against the allowed
 * list by plain string equality.
 */
#include "service/websocket/OriginPolicy.h"

#include <cstddef>

namespace vexitra {
namespace websocket {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = lower(c);
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Four decimal numbers 0..255 without leading zeros (some parsers would
// read those as octal), the first of them 127.
bool isLoopbackIpv4(const std::string& text) {
    int parts = 0;
    int first = -1;
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        int value = 0;
        while (i < text.size() && isDigit(text[i]) && i - start < 3) value = value * 10 + (text[i++] - '0');
        const std::size_t digits = i - start;
        // At most three digits are read, so value stays below 1000. A fourth digit is then met
        // where a dot must stand: 1270.0.0.1 reads 127 and fails at the 0.
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        if (parts++ == 0) first = value;
        // Short forms are refused: 127.1 ends here with parts at 2.
        if (i == text.size()) return parts == 4 && first == 127;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

bool isLoopbackName(const std::string& host) {
    const std::string name = lowered(host);
    // The IPv6 loopback address is known in this one spelling; a written-out form of the same
    // address does not match.
    return name == "localhost" || name == "[::1]" || isLoopbackIpv4(name);
}

// A port: 1 to 65535 in decimal. Answers the number, 0 when it is none.
int portNumber(const std::string& text) {
    // Five digits give at most 99999, so the sum below cannot overflow an int.
    if (text.empty() || text.size() > 5) return 0;
    int value = 0;
    for (char c : text) {
        if (!isDigit(c)) return 0;
        value = value * 10 + (c - '0');
    }
    return value <= 65535 ? value : 0;
}

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.';
}

// Splits "host[:port]" (host possibly a bracketed IPv6 address). False when
// either part is malformed; port is empty when none was given.
bool splitHostPort(const std::string& text, std::string& host, std::string& port) {
    std::size_t hostEnd = 0;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find(']');
        // Asks for at least two characters between the brackets: "[::]" has close at 3 and passes,
        // "[1]" has it at 2 and fails. Beyond that only the characters are checked, not the
        // structure of the address.
        if (close == std::string::npos || close < 3) return false;
        for (std::size_t i = 1; i < close; ++i) {
            const char c = lower(text[i]);
            if (!(isDigit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.')) return false;
        }
        hostEnd = close + 1;
    } else {
        while (hostEnd < text.size() && isHostChar(text[hostEnd])) ++hostEnd;
        if (hostEnd == 0) return false;
    }
    host = text.substr(0, hostEnd);
    port.clear();
    if (hostEnd == text.size()) return true;
    // A path or a user name before "@" stops the host scan at a character other than a colon and
    // is refused here.
    if (text[hostEnd] != ':') return false;
    port = text.substr(hostEnd + 1);
    // A colon with nothing behind it fails too, since an empty port counts as 0. host and port are
    // already written by then, so callers use them only after true.
    return portNumber(port) != 0;
}

struct ParsedOrigin {
    std::string scheme;  // lower case
    std::string host;    // lower case
    int port = 0;        // 0: none given
};

bool parseOrigin(const std::string& text, ParsedOrigin& out) {
    const std::size_t separator = text.find("://");
    if (separator == std::string::npos) return false;
    out.scheme = lowered(text.substr(0, separator));
    if (out.scheme != "http" && out.scheme != "https") return false;
    std::string host, port;
    if (!splitHostPort(text.substr(separator + 3), host, port)) return false;
    out.host = lowered(host);
    // The text was checked by splitHostPort(), so 0 here means that no port was given.
    out.port = port.empty() ? 0 : portNumber(port);
    return true;
}

}  // namespace

std::string canonicalOrigin(const std::string& text) {
    if (text == "null" || text == "*") return text;
    ParsedOrigin origin;
    if (!parseOrigin(text, origin)) return {};
    std::string out = origin.scheme + "://" + origin.host;
    const int defaultPort = origin.scheme == "http" ? 80 : 443;
    // https with port 443 comes out without a port, while http with port 443 keeps it, as the
    // default depends on the scheme. Leading zeros vanish: 08080 becomes 8080.
    if (origin.port != 0 && origin.port != defaultPort) out += ":" + std::to_string(origin.port);
    return out;
}

bool isLoopbackOrigin(const std::string& origin) {
    ParsedOrigin parsed;
    return parseOrigin(origin, parsed) && isLoopbackName(parsed.host);
}

bool isLoopbackHost(const std::string& host) {
    std::string name, port;
    return splitHostPort(host, name, port) && isLoopbackName(name);
}

bool acceptsEveryOrigin(const OriginRules& rules) {
    for (const std::string& allowed : rules.allowed)
        if (allowed == "*") return true;
    return false;
}

OriginVerdict judgeOrigin(const OriginRules& rules, const std::vector<std::string>& origins,
                          const std::string& host) {
    // Comes before the origin checks, so a request without an Origin, or with a loopback one, must
    // pass it too. An empty host does not split and counts as foreign.
    if (rules.loopbackListener && !isLoopbackHost(host)) return OriginVerdict::ForeignHost;
    if (origins.empty()) return OriginVerdict::Accepted;
    if (origins.size() > 1) return OriginVerdict::ForeignOrigin;
    const std::string& origin = origins[0];
    if (isLoopbackOrigin(origin)) return OriginVerdict::Accepted;
    // Compared in the browser's form: what it sends is already canonical,
    // and anything else is no origin a browser would send.
    const std::string canonical = canonicalOrigin(origin);
    for (const std::string& allowed : rules.allowed) {
        if (allowed == "*") return OriginVerdict::Accepted;
        // An origin that does not parse has an empty canonical form; the test for empty keeps it
        // from matching an empty entry in the list. "null" is compared with the origin exactly as
        // received.
        if (allowed == "null" ? origin == "null" : (!canonical.empty() && allowed == canonical))
            return OriginVerdict::Accepted;
    }
    return OriginVerdict::ForeignOrigin;
}

}  // namespace websocket
}  // namespace vexitra
