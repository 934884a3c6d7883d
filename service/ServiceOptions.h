#pragma once
// The service's command line. Without options the service runs exactly as it
// always has; each option switches on one extra capability.
//
// The options live in one table (ServiceOptions.cpp): a new option is one row
// with its help text, and the usage text is made from the same rows, so the
// two cannot drift apart. Portable; no I/O of its own: the caller prints
// what the parse answers.

#include <cstddef>
#include <string>
#include <vector>

namespace vexitra {

// Which TUIO each frame's port gets: 1.1 as always, 2.0 instead, or both
// (2.0 at the port number + kTuio2PortOffset).
enum class TuioVersion { V1_1, V2_0, Both };
constexpr int kTuio2PortOffset = 10;
// How many --tuio-copy destinations the service takes.
constexpr std::size_t kMaxTuioCopies = 8;

struct ServiceOptions {
    // Serve each TUIO port's bundles over WebSocket as well (TCP, same port).
    bool websocket = false;
    // The interface the WebSocket listeners bind to; loopback unless the
    // operator asks otherwise, so nothing leaves the machine by default.
    std::string websocketBind = "127.0.0.1";
    // Web pages from these origins may read the touches too, besides pages
    // from this machine (canonical "scheme://host[:port]", "null", or "*"
    // for every page).
    std::vector<std::string> websocketOrigins;
    // Inject the touches of the frames with TUIO on as Windows touch contacts,
    // and no mouse input, where the system has touch injection.
    bool touchInput = false;
    TuioVersion tuioVersion = TuioVersion::V1_1;
    // Dotted IPv4 addresses that get a copy of every TUIO datagram, on the
    // datagram's own port; distinct, at most kMaxTuioCopies.
    std::vector<std::string> tuioCopies;
};

struct OptionsOutcome {
    // False when the program must end at once with exitCode (after printing
    // standardOutput and standardError): --help, --version, or a bad command line.
    bool run = true;
    int exitCode = 0;
    std::string standardOutput;
    std::string standardError;
};

// Exit code for an unknown option, a missing or bad value, or a stray argument.
constexpr int kUsageExitCode = 2;

// Parses the arguments after the program name into options. Long options
// only; a value follows its option as the next argument or after "=".
// Never throws for any input (allocation failure aside).
OptionsOutcome parseServiceOptions(const std::vector<std::string>& arguments,
                                   ServiceOptions& options);

// The --help text.
std::string serviceUsage();

// The version the build stamps into the program's file properties.
const char* serviceVersion();

// True for dotted decimal IPv4 text: four numbers 0..255, no signs, no
// spaces, at most three digits each.
bool isDottedIpv4(const std::string& text);

}  // namespace vexitra
