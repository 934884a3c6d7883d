/*
 * Judges an HTTP request head and builds the answers to it. findRequestHeadEnd() tells whether the
 * head is complete and how long it is; parseUpgradeRequest() splits it into lines, gathers the
 * headers that matter and settles on a verdict. For an upgrade, the key it hands back goes through
 * acceptValueFor(), whose result belongs in switchingProtocolsResponse(); the other builders make
 * the plain HTTP answers. The functions keep nothing between calls, so the head must be passed in
 * whole.
 */
#include "service/websocket/WebSocketHandshake.h"

#include <cstring>
#include <vector>

#include "platform/Base64.h"
#include "platform/Sha1.h"
#include "service/websocket/TouchPage.h"  // made from page/index.html by the build

namespace vexitra {
namespace websocket {

namespace {

// Fixed by the WebSocket protocol. The client does the same calculation, so a change of a single
// character here would make it reject the handshake.
constexpr const char* kGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// Folds ASCII letters only, whatever the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return text.substr(begin, end - begin);
}

// True when the comma-separated list holds the token (case-insensitive).
bool hasToken(const std::string& list, const char* token) {
    std::size_t start = 0;
    // An item may be empty, even the last one, hence <=. The loop ends because start moves to size
    // + 1 after the last item. In "keep-alive, Upgrade" the items compared are "keep-alive" and
    // "Upgrade".
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        if (equalsNoCase(trim(list.substr(start, comma - start)), token)) return true;
        start = comma + 1;
    }
    return false;
}

// A client key is 16 random bytes in Base64: 22 characters and "==".
bool isClientKey(const std::string& key) {
    // The size test comes first, as it makes the two fixed positions valid to read.
    if (key.size() != 24 || key[22] != '=' || key[23] != '=') return false;
    for (std::size_t i = 0; i < 22; ++i) {
        const char c = key[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (!ok) return false;
    }
    return true;
}

bool isTokenChar(char c) {
    // Bytes from 0x80 up are refused either way: they are negative where char is signed and above
    // 127 where it is not.
    if (c <= 32 || c >= 127) return false;
    return std::strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHttp11OrLater(const std::string& version) {
    // Exactly the shape "HTTP/x.y", with one digit at positions 5 and 7; the length is tested
    // before those are read.
    if (version.size() != 8 || version.compare(0, 5, "HTTP/") != 0 || version[6] != '.')
        return false;
    const char major = version[5];
    const char minor = version[7];
    if (!isDigit(major) || !isDigit(minor)) return false;
    return major > '1' || (major == '1' && minor >= '1');
}

}  // namespace

std::size_t findRequestHeadEnd(const char* data, std::size_t size) {
    // Written as i + 3 < size because size - 3 would wrap for fewer than three bytes. The result
    // counts the blank line: "GET / HTTP/1.1" with its two CRLFs gives 18. 0 means the end has not
    // come yet.
    for (std::size_t i = 0; i + 3 < size; ++i)
        if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n')
            return i + 4;
    return 0;
}

UpgradeRequest parseUpgradeRequest(const char* head, std::size_t size) {
    // A return before a verdict is assigned hands back the one a new UpgradeRequest starts with.
    // host and origins may be filled by then, so the verdict has to be read first.
    UpgradeRequest result;
    if (size > kMaxRequestHead) return result;

    // Lines end in CRLF; the head ends in an empty line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < size) {
        std::size_t end = start;
        while (end + 1 < size && !(head[end] == '\r' && head[end + 1] == '\n')) ++end;
        if (end + 1 >= size) return result;  // a line without its CRLF
        // Bytes after the blank line are not looked at.
        if (end == start) break;             // the blank line
        lines.emplace_back(head + start, end - start);
        start = end + 2;
    }
    if (lines.empty()) return result;

    // "<method> <target> HTTP/1.1": HTTP 1.1 or later, one blank between parts.
    const std::string& requestLine = lines[0];
    // The outermost blanks mark off the method and the version, and what lies between is the
    // target. "GET /" has only one blank and is refused; "GET /a b HTTP/1.1" gives the target "/a
    // b", refused below for its blank.
    const std::size_t firstBlank = requestLine.find(' ');
    const std::size_t lastBlank = requestLine.rfind(' ');
    if (firstBlank == std::string::npos || firstBlank == lastBlank || firstBlank == 0)
        return result;
    const std::string method = requestLine.substr(0, firstBlank);
    for (char c : method)
        if (!isTokenChar(c)) return result;
    const std::string target = requestLine.substr(firstBlank + 1, lastBlank - firstBlank - 1);
    if (target.empty() || target.find(' ') != std::string::npos) return result;
    if (!isHttp11OrLater(requestLine.substr(lastBlank + 1))) return result;

    int hosts = 0;
    bool upgrade = false;
    bool connection = false;
    bool body = false;
    std::string wsVersion;
    int keys = 0;
    std::string key;
    std::string contentLength;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return result;
        // This also refuses a blank before the colon and a folded line, which starts with a space
        // or tab.
        for (std::size_t k = 0; k < colon; ++k)
            if (!isTokenChar(line[k])) return result;
        const std::string name = line.substr(0, colon);
        const std::string value = trim(line.substr(colon + 1));
        if (equalsNoCase(name, "Host")) {
            ++hosts;
            result.host = value;
        } else if (equalsNoCase(name, "Origin")) {
            // Repeated Origin lines are all kept, in the order they came.
            result.origins.push_back(value);
        } else if (equalsNoCase(name, "Upgrade")) {
            // The header may be repeated; one line with the token is enough.
            upgrade = upgrade || hasToken(value, "websocket");
        } else if (equalsNoCase(name, "Connection")) {
            connection = connection || hasToken(value, "Upgrade");
        } else if (equalsNoCase(name, "Sec-WebSocket-Version")) {
            // Repeats are joined, so two lines of "13" become "13,13", which fails the comparison
            // below.
            wsVersion = wsVersion.empty() ? value : wsVersion + "," + value;
        } else if (equalsNoCase(name, "Sec-WebSocket-Key")) {
            // Counted rather than compared: two key lines are refused even when they are equal.
            ++keys;
            key = value;
        } else if (equalsNoCase(name, "Content-Length")) {
            // Several must agree; anything but digits is no length.
            if (value.empty() || (!contentLength.empty() && value != contentLength)) return result;
            for (char c : value)
                if (!isDigit(c)) return result;
            contentLength = value;
            // Looks for a digit other than 0 instead of converting, so a very long number cannot
            // overflow; "000" counts as no body.
            body = body || value.find_first_not_of('0') != std::string::npos;
        } else if (equalsNoCase(name, "Transfer-Encoding")) {
            body = true;
        }
    }
    // HTTP/1.1 wants exactly one Host; the origin rules read it.
    if (hosts != 1) return result;
    // An Upgrade header that does not name websocket also leads here, and the request is treated
    // as plain.
    if (!upgrade) {
        // A plain request: the page, or an answer saying why not.
        result.headOnly = method == "HEAD";
        if (method != "GET" && method != "HEAD")
            result.verdict = UpgradeRequest::Verdict::MethodNotAllowed;
        else
            result.verdict =
                target == "/" ? UpgradeRequest::Verdict::Page : UpgradeRequest::Verdict::NotFound;
        return result;
    }
    // Checked before the version, so WrongVersion is given only to a handshake that is otherwise
    // complete.
    if (method != "GET" || !connection || keys != 1 || !isClientKey(key) || body) return result;
    if (wsVersion != "13") {
        result.verdict = UpgradeRequest::Verdict::WrongVersion;
        return result;
    }
    result.verdict = UpgradeRequest::Verdict::Upgrade;
    // Set only together with the Upgrade verdict.
    result.key = key;
    return result;
}

std::string acceptValueFor(const std::string& key) {
    // The key is hashed as the text the client sent, not as the 16 bytes it stands for.
    const std::string joined = key + kGuid;
    platform::Sha1Digest digest;
    // An empty string means the hash could not be made; test for it before building the 101
    // answer.
    if (!platform::sha1(joined.data(), joined.size(), digest)) return {};
    return platform::base64Encode(digest.data(), digest.size());
}

std::string switchingProtocolsResponse(const std::string& acceptValue) {
    // The blank line ends the HTTP part; what follows on the connection is WebSocket frames.
    return "HTTP/1.1 101 Switching Protocols\r\n"
           "Upgrade: websocket\r\n"
           "Connection: Upgrade\r\n"
           "Sec-WebSocket-Accept: " +
           acceptValue + "\r\n\r\n";
}

std::string badRequestResponse() {
    // The zero length tells the client that the answer is complete with its head.
    return "HTTP/1.1 400 Bad Request\r\n"
           "Connection: close\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string upgradeRequiredResponse() {
    // Names the version spoken here, so that a client knows what to offer instead.
    return "HTTP/1.1 426 Upgrade Required\r\n"
           "Upgrade: websocket\r\n"
           "Sec-WebSocket-Version: 13\r\n"
           "Connection: close\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string serviceUnavailableResponse() {
    return "HTTP/1.1 503 Service Unavailable\r\n"
           "Connection: close\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string forbiddenResponse() {
    return "HTTP/1.1 403 Forbidden\r\n"
           "Connection: close\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string notFoundResponse(bool headOnly) {
    static const char kBody[] = "Not found. The touch page is at /.\n";
    // sizeof counts the closing NUL, which is not sent: 36 - 1 gives a length of 35. A HEAD
    // request gets the same length without the body.
    std::string response = "HTTP/1.1 404 Not Found\r\n"
                           "Content-Type: text/plain; charset=utf-8\r\n"
                           "Connection: close\r\n"
                           "Content-Length: " +
                           std::to_string(sizeof kBody - 1) + "\r\n\r\n";
    if (!headOnly) response += kBody;
    return response;
}

std::string methodNotAllowedResponse() {
    // HTTP asks a 405 to list the methods that are allowed. The list must match the method test in
    // parseUpgradeRequest().
    return "HTTP/1.1 405 Method Not Allowed\r\n"
           "Allow: GET, HEAD\r\n"
           "Connection: close\r\n"
           "Content-Length: 0\r\n\r\n";
}

std::string pageResponse(bool headOnly) {
    std::string response = "HTTP/1.1 200 OK\r\n"
                           "Content-Type: text/html; charset=utf-8\r\n"
                           "Cache-Control: no-store\r\n"
                           "X-Content-Type-Options: nosniff\r\n"
                           "Referrer-Policy: no-referrer\r\n"
                           "Content-Security-Policy: ";
    // Goes into the header line as it stands, so the policy must not contain a line break; the
    // CRLF is added after it.
    response += page::kContentSecurityPolicy;
    response += "\r\nConnection: close\r\nContent-Length: " + std::to_string(page::kSize) +
                "\r\n\r\n";
    // Appended by size, so a zero byte in the page would not cut it short.
    if (!headOnly) response.append(reinterpret_cast<const char*>(page::kBytes), page::kSize);
    return response;
}

}  // namespace websocket
}  // namespace vexitra
