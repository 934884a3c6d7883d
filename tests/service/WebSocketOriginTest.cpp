/*
 * Checks which browser origins and Host values the WebSocket service lets in. The tests build up
 * in layers: bringing an origin to one canonical spelling, recognising loopback hosts and origins,
 * and judging a whole request from its rules, Origin values and Host. The last test parses
 * command-line options and expects the same canonical spelling in the stored list, which matters
 * because browsers send that form. Most checks are tables, and a failing row prints its input or
 * description.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/ServiceOptions.h"
#include "service/websocket/OriginPolicy.h"

namespace ws = vexitra::websocket;
using Verdict = ws::OriginVerdict;

namespace {

TEST(WebSocketOrigin, OperatorOriginsTakeTheFormBrowsersSend) {
    // Scheme and host are lowercased, and a port is dropped only when it is the default of its own
    // scheme: 443 goes from https but stays on http. Leading zeros go too, so 08080 becomes 8080.
    // An origin has no path, so even a lone trailing slash is refused. "null" and "*" pass as
    // whole words, and "null" only in lower case.
    const struct {
        const char* given;
        const char* canonical;  // "" when refused
    } cases[] = {
        {"https://kiosk.example", "https://kiosk.example"},
        {"HTTPS://Kiosk.Example", "https://kiosk.example"},
        {"http://kiosk.example:80", "http://kiosk.example"},
        {"https://kiosk.example:443", "https://kiosk.example"},
        {"http://kiosk.example:443", "http://kiosk.example:443"},
        {"http://kiosk.example:08080", "http://kiosk.example:8080"},
        {"http://[::1]:8000", "http://[::1]:8000"},
        {"null", "null"},
        {"*", "*"},
        {"", ""},
        {"kiosk.example", ""},
        {"ftp://kiosk.example", ""},
        {"https://kiosk.example/", ""},
        {"https://kiosk.example/page", ""},
        {"https://user@kiosk.example", ""},
        {"https://kiosk.example:", ""},
        {"https://kiosk.example:0", ""},
        {"https://kiosk.example:65536", ""},
        {"https://kiosk.example:12a", ""},
        {"https://", ""},
        {"https://[::1", ""},
        {"NULL", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ws::canonicalOrigin(c.given), c.canonical) << c.given;
}

TEST(WebSocketOrigin, LoopbackHostsAndOrigins) {
    const struct {
        const char* host;
        bool loopback;
    } hosts[] = {
        {"localhost", true},    {"LOCALHOST:3333", true}, {"127.0.0.1", true},
        {"127.0.0.1:3333", true}, {"127.255.10.1:1", true}, {"[::1]:3333", true},
        {"[::1]", true},        {"128.0.0.1", false},     {"127.0.0.01", false},
        {"127.0.0", false},     {"127.0.0.1.5", false},   {"127.0.0.256", false},
        {"localhost.evil.example", false}, {"evil.example", false}, {"127.0.0.1:", false},
        {"127.0.0.1:99999", false}, {"", false},          {"[::2]:3333", false},
        {"0.0.0.0", false},     {"127.0.0.1 :3333", false},
    };
    for (const auto& h : hosts) EXPECT_EQ(ws::isLoopbackHost(h.host), h.loopback) << h.host;

    // The scheme must be http or https, so ws fails even with a loopback address, and a path fails
    // as it does in canonicalOrigin.
    const struct {
        const char* origin;
        bool loopback;
    } origins[] = {
        {"http://127.0.0.1:8000", true}, {"https://localhost", true}, {"http://[::1]:3333", true},
        {"http://127.9.9.9", true},      {"file://", false},          {"null", false},
        {"http://127.0.0.1.evil.example", false}, {"http://localhost/x", false},
        {"ws://127.0.0.1:3333", false},  {"https://ads.evil.example", false},
    };
    for (const auto& o : origins) EXPECT_EQ(ws::isLoopbackOrigin(o.origin), o.loopback) << o.origin;
}

TEST(WebSocketOrigin, RequestsAreJudgedByOriginAndHost) {
    using List = std::vector<std::string>;
    // The flag after the list says whether the Host must be loopback; the list holds origins
    // accepted besides those of this machine.
    const ws::OriginRules none{{}, true};
    const ws::OriginRules kiosk{{"https://kiosk.example", "http://10.0.0.5:3333"}, true};
    const ws::OriginRules withNull{{"null"}, true};
    const ws::OriginRules every{{"*"}, true};
    // With the flag false any Host will do, but the origin check stays as strict as before.
    const ws::OriginRules wideOpenBind{{}, false};
    const struct {
        const char* what;
        // A reference, so the rule sets above must outlive the table.
        const ws::OriginRules& rules;
        List origins;
        const char* host;
        Verdict verdict;
    } cases[] = {
        {"a program without Origin", none, {}, "127.0.0.1:3333", Verdict::Accepted},
        {"a page on this machine", none, {"http://127.0.0.1:3333"}, "127.0.0.1:3333",
         Verdict::Accepted},
        {"a page on localhost, another port", none, {"http://localhost:8000"}, "localhost:3333",
         Verdict::Accepted},
        {"a foreign site", none, {"https://ads.evil.example"}, "127.0.0.1:3333",
         Verdict::ForeignOrigin},
        {"a sandboxed frame", none, {"null"}, "127.0.0.1:3333", Verdict::ForeignOrigin},
        {"null when allowed", withNull, {"null"}, "127.0.0.1:3333", Verdict::Accepted},
        {"null allowed lets no site in", withNull, {"https://ads.evil.example"}, "127.0.0.1:3333",
         Verdict::ForeignOrigin},
        {"an allowed origin", kiosk, {"https://kiosk.example"}, "127.0.0.1:3333",
         Verdict::Accepted},
        {"an allowed origin with a port", kiosk, {"http://10.0.0.5:3333"}, "127.0.0.1",
         Verdict::Accepted},
        {"the allowed host on another port", kiosk, {"https://kiosk.example:8443"},
         "127.0.0.1:3333", Verdict::ForeignOrigin},
        {"the allowed host under http", kiosk, {"http://kiosk.example"}, "127.0.0.1:3333",
         Verdict::ForeignOrigin},
        {"a sub-domain of an allowed host", kiosk, {"https://a.kiosk.example"}, "127.0.0.1:3333",
         Verdict::ForeignOrigin},
        {"two Origin headers", none, {"http://127.0.0.1:3333", "https://ads.evil.example"},
         "127.0.0.1:3333", Verdict::ForeignOrigin},
        {"a malformed origin", none, {"http://127.0.0.1:3333/"}, "127.0.0.1:3333",
         Verdict::ForeignOrigin},
        {"an empty origin", none, {""}, "127.0.0.1:3333", Verdict::ForeignOrigin},
        {"every origin", every, {"https://ads.evil.example"}, "127.0.0.1:3333", Verdict::Accepted},
        {"DNS rebinding: foreign host", none, {"http://evil.example:3333"}, "evil.example:3333",
         Verdict::ForeignHost},
        {"a program with a foreign host", none, {}, "evil.example:3333", Verdict::ForeignHost},
        {"every origin, still a loopback host", every, {"https://ads.evil.example"},
         "ads.evil.example", Verdict::ForeignHost},
        {"bound wider, any host", wideOpenBind, {}, "kiosk.lan:3333", Verdict::Accepted},
        {"bound wider, foreign site", wideOpenBind, {"http://kiosk.lan:3333"}, "kiosk.lan:3333",
         Verdict::ForeignOrigin},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ws::judgeOrigin(c.rules, c.origins, c.host), c.verdict) << c.what;
}

TEST(WebSocketOrigin, TheCommandLineAddsOriginsInTheBrowsersForm) {
    vexitra::ServiceOptions options;
    // The option may be repeated, with its value as the next argument or after an equals sign. The
    // values keep their order, and the first loses its capitals and its :443.
    const vexitra::OptionsOutcome outcome = vexitra::parseServiceOptions(
        {"--websocket", "--websocket-origin", "https://Kiosk.Example:443", "--websocket-origin=null",
         "--websocket-origin", "http://10.0.0.5:8080"},
        options);
    EXPECT_TRUE(outcome.run);
    EXPECT_EQ(options.websocketOrigins,
              (std::vector<std::string>{"https://kiosk.example", "null", "http://10.0.0.5:8080"}));

    // These are values canonicalOrigin has no form for; the empty string is among them, since ""
    // is also its answer for a refusal. One bad value is enough to keep the service from running.
    for (const char* bad : {"kiosk.example", "https://kiosk.example/", "", "ws://x"}) {
        // Fresh options for each value, so nothing carries over from one parse to the next.
        vexitra::ServiceOptions ignored;
        const vexitra::OptionsOutcome refused =
            vexitra::parseServiceOptions({"--websocket-origin", bad}, ignored);
        EXPECT_FALSE(refused.run) << bad;
        EXPECT_EQ(refused.exitCode, vexitra::kUsageExitCode) << bad;
    }
    EXPECT_NE(vexitra::serviceUsage().find("--websocket-origin ORIGIN"), std::string::npos);
    // Without the option, only pages from this machine.
    EXPECT_TRUE(vexitra::ServiceOptions{}.websocketOrigins.empty());
}

}  // namespace
