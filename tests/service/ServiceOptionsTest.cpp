#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/ServiceOptions.h"

using vexitra::OptionsOutcome;
using vexitra::ServiceOptions;

namespace {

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
    EXPECT_EQ(options.websocketBind, "127.0.0.1");
    EXPECT_FALSE(options.touchInput);
}

TEST(ServiceOptions, TouchInputIsTakenAloneOrWithOthers) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--touch-input"}, {"--websocket", "--touch-input"}}) {
        ServiceOptions options;
        const OptionsOutcome outcome = parse(arguments, options);
        EXPECT_TRUE(outcome.run) << arguments.size();
        EXPECT_TRUE(options.touchInput) << arguments.size();
    }
    ServiceOptions options;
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
    const OptionsOutcome outcome = parse({"--websocket", "--help"}, options);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.standardError, "");
    EXPECT_EQ(outcome.standardOutput, vexitra::serviceUsage());
    for (const char* name : {"--websocket ", "--websocket-bind ADDRESS", "--touch-input ", "--help",
                             "--version"})
        EXPECT_NE(outcome.standardOutput.find(name), std::string::npos) << name;
}

TEST(ServiceOptions, VersionIsTheBuildsVersion) {
    ServiceOptions options;
    const OptionsOutcome outcome = parse({"--version"}, options);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.exitCode, 0);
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
    };
    for (const Case& c : cases) {
        ServiceOptions options;
        const OptionsOutcome outcome = parse(c.arguments, options);
        EXPECT_FALSE(outcome.run) << c.message;
        EXPECT_EQ(outcome.exitCode, vexitra::kUsageExitCode) << c.message;
        EXPECT_EQ(outcome.standardOutput, "") << c.message;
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
