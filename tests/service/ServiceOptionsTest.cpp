/*
 * Feeds argument lists to parseServiceOptions and checks both results: the ServiceOptions it fills
 * and the OptionsOutcome, which tells whether to run, the exit code and the text for each stream.
 * Parses start from a fresh ServiceOptions, so whatever the arguments leave alone shows its
 * default. Accepted lines leave run true; help and version end with exit code 0 and text on
 * standard output; bad lines end with kUsageExitCode and a message plus the usage on standard
 * error. The address check is also tested directly, without a command line around it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/ServiceOptions.h"

using vexitra::OptionsOutcome;
using vexitra::ServiceOptions;

namespace {

// The arguments come without the program name: an empty list stands for a start with no options.
// The caller passes the options in, so it can look at them after the parse.
OptionsOutcome parse(const std::vector<std::string>& arguments, ServiceOptions& options) {
    return vexitra::parseServiceOptions(arguments, options);
}

TEST(ServiceOptions, NoArgumentsRunsAsAlways) {
    ServiceOptions options;
    const OptionsOutcome outcome = parse({}, options);
    EXPECT_TRUE(outcome.run);
    EXPECT_EQ(outcome.standardOutput, "");
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_FALSE(options.websocket);
    // The bind address has a loopback default even while the WebSocket side is off, so --websocket
    // alone is enough to listen locally.
    EXPECT_EQ(options.websocketBind, "127.0.0.1");
    EXPECT_FALSE(options.touchInput);
    EXPECT_EQ(options.tuioVersion, vexitra::TuioVersion::V1_1);
    EXPECT_TRUE(options.tuioCopies.empty());
}

TEST(ServiceOptions, TuioVersionAndCopiesAreTaken) {
    using vexitra::TuioVersion;
    struct Case {
        std::vector<std::string> arguments;
        TuioVersion version;
        std::vector<std::string> copies;
    };
    const Case cases[] = {
        {{"--tuio-version", "1.1"}, TuioVersion::V1_1, {}},
        {{"--tuio-version", "2.0"}, TuioVersion::V2_0, {}},
        {{"--tuio-version=both"}, TuioVersion::Both, {}},
        {{"--tuio-version", "2.0", "--tuio-version", "1.1"}, TuioVersion::V1_1, {}},
        {{"--tuio-copy", "192.168.1.20"}, TuioVersion::V1_1, {"192.168.1.20"}},
        {{"--tuio-copy=10.0.0.2", "--tuio-version", "both", "--tuio-copy", "10.0.0.1"},
         TuioVersion::Both,
         {"10.0.0.2", "10.0.0.1"}},
        {{"--tuio-copy", "1.0.0.1", "--tuio-copy", "1.0.0.2", "--tuio-copy", "1.0.0.3", "--tuio-copy",
          "1.0.0.4", "--tuio-copy", "1.0.0.5", "--tuio-copy", "1.0.0.6", "--tuio-copy", "1.0.0.7",
          "--tuio-copy", "1.0.0.8"},
         TuioVersion::V1_1,
         {"1.0.0.1", "1.0.0.2", "1.0.0.3", "1.0.0.4", "1.0.0.5", "1.0.0.6", "1.0.0.7", "1.0.0.8"}},
    };
    for (const Case& c : cases) {
        ServiceOptions options;
        const OptionsOutcome outcome = parse(c.arguments, options);
        EXPECT_TRUE(outcome.run) << c.arguments[0] << " " << c.arguments.size();
        EXPECT_EQ(outcome.standardError, "");
        EXPECT_EQ(options.tuioVersion, c.version) << c.arguments.size();
        EXPECT_EQ(options.tuioCopies, c.copies) << c.arguments.size();
    }
}

TEST(ServiceOptions, TouchInputIsTakenAloneOrWithOthers) {
    // The first entry names its type because the loop's list needs one element to take its type
    // from; the bare braces of the second then convert to it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--touch-input"}, {"--websocket", "--touch-input"}}) {
        ServiceOptions options;
        const OptionsOutcome outcome = parse(arguments, options);
        EXPECT_TRUE(outcome.run) << arguments.size();
        EXPECT_TRUE(options.touchInput) << arguments.size();
    }
    ServiceOptions options;
    // A flag with a value is refused outright, not read as the flag being set, so a later "=no"
    // could not turn it on by mistake.
    const OptionsOutcome outcome = parse({"--touch-input=yes"}, options);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, vexitra::kUsageExitCode);
}

TEST(ServiceOptions, WebSocketOptionsAreTaken) {
    struct Case {
        std::vector<std::string> arguments;
        bool websocket;
        std::string bind;
    };
    // The two options are independent and may come in either order. The last case gives addresses
    // without --websocket: the address is stored, but the WebSocket side stays off.
    const Case cases[] = {
        {{"--websocket"}, true, "127.0.0.1"},
        {{"--websocket", "--websocket-bind", "0.0.0.0"}, true, "0.0.0.0"},
        {{"--websocket-bind=192.168.1.20", "--websocket"}, true, "192.168.1.20"},
        // The last value given wins, as with most programs.
        {{"--websocket-bind", "10.0.0.1", "--websocket-bind", "10.0.0.2"}, false, "10.0.0.2"},
    };
    for (const Case& c : cases) {
        ServiceOptions options;
        const OptionsOutcome outcome = parse(c.arguments, options);
        EXPECT_TRUE(outcome.run) << c.arguments[0];
        EXPECT_EQ(outcome.standardError, "");
        EXPECT_EQ(options.websocket, c.websocket) << c.arguments[0];
        EXPECT_EQ(options.websocketBind, c.bind) << c.arguments[0];
    }
}

TEST(ServiceOptions, HelpListsEveryOptionOnStandardOutput) {
    ServiceOptions options;
    // Help wins over an option accepted before it: the outcome is not to run, although --websocket
    // alone would.
    const OptionsOutcome outcome = parse({"--websocket", "--help"}, options);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.standardOutput, vexitra::serviceUsage());
    // The space after "--websocket" matters: without it the search would also be met by
    // "--websocket-bind", and a missing entry would go unnoticed.
    for (const char* name : {"--websocket ", "--websocket-bind ADDRESS", "--touch-input ", "--help",
                             "--version", "--tuio-version VERSION", "--tuio-copy ADDRESS",
                             "VexitraService --tuio-version both --tuio-copy 192.168.1.20"})
        EXPECT_NE(outcome.standardOutput.find(name), std::string::npos) << name;
}

TEST(ServiceOptions, VersionIsTheBuildsVersion) {
    ServiceOptions options;
    const OptionsOutcome outcome = parse({"--version"}, options);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 0);
    // The macro is appended to a std::string, so the build must define it as a string, quotes
    // included.
    EXPECT_EQ(outcome.standardOutput, std::string("VexitraService ") + VEXITRA_TEST_VERSION + "\n");
}

TEST(ServiceOptions, BadCommandLinesPrintUsageAndExitTwo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-h"}, "unknown option '-h'"},
        {{"--websocket", "extra"}, "unexpected argument 'extra'"},
        {{""}, "unexpected argument ''"},
        {{"--websocket-bind"}, "option '--websocket-bind' needs ADDRESS"},
        {{"--websocket=yes"}, "option '--websocket' takes no value"},
        {{"--websocket-bind", "localhost"}, "bad ADDRESS for '--websocket-bind': 'localhost'"},
        {{"--websocket-bind="}, "bad ADDRESS for '--websocket-bind': ''"},
        {{"--websocket-bind", "--help"}, "bad ADDRESS for '--websocket-bind': '--help'"},
        {{"--WEBSOCKET"}, "unknown option '--WEBSOCKET'"},
        {{"--tuio-version"}, "option '--tuio-version' needs VERSION"},
        {{"--tuio-version", "2"}, "bad VERSION for '--tuio-version': '2'"},
        {{"--tuio-version", "1.0"}, "bad VERSION for '--tuio-version': '1.0'"},
        {{"--tuio-version", "BOTH"}, "bad VERSION for '--tuio-version': 'BOTH'"},
        {{"--tuio-version="}, "bad VERSION for '--tuio-version': ''"},
        {{"--tuio-copy"}, "option '--tuio-copy' needs ADDRESS"},
        {{"--tuio-copy", "pc2.local"}, "bad ADDRESS for '--tuio-copy': 'pc2.local'"},
        {{"--tuio-copy", "10.0.0.300"}, "bad ADDRESS for '--tuio-copy': '10.0.0.300'"},
        {{"--tuio-copy", "10.0.0.1:3333"}, "bad ADDRESS for '--tuio-copy': '10.0.0.1:3333'"},
        {{"--tuio-copy", "10.0.0.1", "--tuio-copy=10.0.0.1"},
         "ADDRESS given twice to '--tuio-copy': '10.0.0.1'"},
        {{"--tuio-copy", "1.0.0.1", "--tuio-copy", "1.0.0.2", "--tuio-copy", "1.0.0.3", "--tuio-copy",
          "1.0.0.4", "--tuio-copy", "1.0.0.5", "--tuio-copy", "1.0.0.6", "--tuio-copy", "1.0.0.7",
          "--tuio-copy", "1.0.0.8", "--tuio-copy", "1.0.0.9"},
         "at most 8 times '--tuio-copy'"},
    };
    for (const Case& c : cases) {
        ServiceOptions options;
        const OptionsOutcome outcome = parse(c.arguments, options);
        EXPECT_FALSE(outcome.run) << c.message;
        EXPECT_EQ(outcome.exitCode, vexitra::kUsageExitCode) << c.message;
        EXPECT_EQ(outcome.standardOutput, "") << c.message;
        // The whole text is compared, so a second message or a changed order of message and usage
        // fails too.
        EXPECT_EQ(outcome.standardError,
                  "VexitraService: " + c.message + "\n" + vexitra::serviceUsage());
    }
}

TEST(ServiceOptions, AddressesAreDottedIpv4Only) {
    for (const char* good : {"0.0.0.0", "127.0.0.1", "255.255.255.255", "10.1.20.200"})
        EXPECT_TRUE(vexitra::isDottedIpv4(good)) << good;
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.0.0.1", "1.2.3.4 ", " 1.2.3.4",
                            "1..3.4", "1.2.3.", ".1.2.3", "+1.2.3.4", "-1.2.3.4", "0x7f.0.0.1",
                            "1234.0.0.1", "01.2.3.4", "127.0.0.1/8", "::1", "localhost"})
        EXPECT_FALSE(vexitra::isDottedIpv4(bad)) << bad;
}

}  // namespace
