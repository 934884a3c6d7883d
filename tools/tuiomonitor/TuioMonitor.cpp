// tuio-monitor [port]: listens for TUIO on UDP (default port 3333) and prints
// one line per received bundle, e.g.
//   2Dcur alive [1 2] set(s=1 x=0.500 y=0.500 X=0.000 Y=0.000 m=0.000) fseq 7
// and for TUIO 2.0 (VexitraService --tuio-version 2.0 or both, port + 10)
//   frm 7 1920x1080 VexitraService:3333@0x7F000001 ptr(s=1 x=0.500 y=0.500 X=0.000 Y=0.000 m=0.000) alv [1 2]
// Other OSC content is printed generically. Lines are flushed one by one so
// the output can be piped.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "ip/UdpSocket.h"
#include "osc/OscPacketListener.h"
#include "osc/OscReceivedElements.h"

namespace {

// Each Is test comes before the matching unchecked accessor, which does not look at the type
// itself. The text is cut to 95 characters, and a type without a branch shows only its tag, such
// as <T>.
std::string argumentText(const osc::ReceivedMessageArgument& arg) {
    char text[96];
    if (arg.IsString())
        std::snprintf(text, sizeof text, "%s", arg.AsStringUnchecked());
    else if (arg.IsInt32())
        std::snprintf(text, sizeof text, "%d", static_cast<int>(arg.AsInt32Unchecked()));
    else if (arg.IsFloat())
        std::snprintf(text, sizeof text, "%.3f", static_cast<double>(arg.AsFloatUnchecked()));
    else
        std::snprintf(text, sizeof text, "<%c>", arg.TypeTag());
    return text;
}

// Shortens "/tuio/2Dcur" to "2Dcur"; an address without the prefix is returned whole.
std::string profileOf(const char* address) {
    const std::string a = address;
    const std::string prefix = "/tuio/";
    return a.compare(0, prefix.size(), prefix) == 0 ? a.substr(prefix.size()) : a;
}

// TUIO 2.0 messages: the frame header, the pointer's position and motion
// (the fields a touch frame fills), the alive list; others generically.
std::string tuio2Text(const osc::ReceivedMessage& message) {
    // Drops the 7 characters of "/tuio2/". The caller has already matched that prefix; substr
    // would throw on a shorter address.
    const std::string name = std::string(message.AddressPattern()).substr(7);
    std::vector<std::string> args;
    for (auto arg = message.ArgumentsBegin(); arg != message.ArgumentsEnd(); ++arg) args.push_back(argumentText(*arg));
    std::string text = name;
    // The arguments are walked again because the dimension must be split as a number, not as text.
    // It packs the width in the high 16 bits and the height in the low 16: 0x07800438 prints as
    // 1920x1080. The second argument is not printed.
    if (name == "frm" && args.size() >= 4 && message.ArgumentsBegin()->IsInt32()) {
        auto arg = message.ArgumentsBegin();
        ++arg;
        ++arg;
        const std::uint32_t dim = arg->IsInt32() ? static_cast<std::uint32_t>(arg->AsInt32Unchecked()) : 0;
        return text + " " + args[0] + " " + std::to_string(dim >> 16) + "x" + std::to_string(dim & 0xFFFF) + " " +
               args[3];
    }
    // The indexes pick the fields by position, so a message with fewer than 14 arguments goes to
    // the generic listing below.
    if (name == "ptr" && args.size() >= 14) {
        return text + "(s=" + args[0] + " x=" + args[3] + " y=" + args[4] + " X=" + args[9] + " Y=" + args[10] +
               " m=" + args[12] + ")";
    }
    if (name == "alv") {
        text += " [";
        for (std::size_t i = 0; i < args.size(); ++i) text += (i ? " " : "") + args[i];
        return text + "]";
    }
    // Also takes the frm and ptr messages that failed their checks above, so their content is
    // still shown.
    for (const std::string& a : args) text += " " + a;
    return text;
}

// lastProfile is carried from message to message within one packet: the profile name is printed
// only when it changes, so an alive, set and fseq of 2Dcur share one "2Dcur" at the start. TUIO
// 2.0 messages leave it untouched.
std::string messageText(const osc::ReceivedMessage& message, std::string& lastProfile) {
    if (std::strncmp(message.AddressPattern(), "/tuio2/", 7) == 0) return tuio2Text(message);
    std::string profile = profileOf(message.AddressPattern());
    std::string text;
    if (profile != lastProfile) {
        text = profile + " ";
        lastProfile = profile;
    }
    auto arg = message.ArgumentsBegin();
    if (arg == message.ArgumentsEnd()) return text + "(empty)";
    // TUIO messages start with a command string; anything else is printed
    // argument by argument, the first one included.
    const std::string command = arg->IsString() ? arg->AsStringUnchecked() : "";
    // Skips the command only if there was one, so a first argument of another type is still
    // printed after the "?".
    if (!command.empty()) ++arg;
    if (command == "alive") {
        text += "alive [";
        for (bool first = true; arg != message.ArgumentsEnd(); ++arg, first = false)
            text += (first ? "" : " ") + argumentText(*arg);
        return text + "]";
    }
    // The field names fit 2Dcur alone; a set of another profile is listed without names. Values
    // beyond the sixth are labelled "?".
    if (command == "set" && profile == "2Dcur") {
        static const char* const names[] = {"s", "x", "y", "X", "Y", "m"};
        text += "set(";
        for (int i = 0; arg != message.ArgumentsEnd(); ++arg, ++i)
            text += std::string(i ? " " : "") + (i < 6 ? names[i] : "?") + "=" + argumentText(*arg);
        return text + ")";
    }
    text += command.empty() ? "?" : command;
    for (; arg != message.ArgumentsEnd(); ++arg) text += " " + argumentText(*arg);
    return text;
}

// Turns each received datagram into one printed line. The line and the last profile are local to
// ProcessPacket, so nothing carries over between packets.
class BundlePrinter : public PacketListener {
public:
    void ProcessPacket(const char* data, int size, const IpEndpointName&) override {
        // The OSC classes throw on malformed data. Catching it here turns a bad packet into a line
        // of output and lets the receive loop go on.
        try {
            osc::ReceivedPacket packet(data, size);
            std::string line;
            std::string lastProfile;
            describe(packet, line, lastProfile);
            std::printf("%s\n", line.c_str());
        } catch (const std::exception& error) {
            std::printf("malformed packet (%d bytes): %s\n", size, error.what());
        }
        std::fflush(stdout);
    }

private:
    // A packet may also be a single message without a bundle around it. Bundles inside a bundle
    // are marked but not opened, so there is no recursion.
    void describe(const osc::ReceivedPacket& packet, std::string& line, std::string& lastProfile) {
        if (!packet.IsBundle()) {
            append(line, messageText(osc::ReceivedMessage(packet), lastProfile));
            return;
        }
        osc::ReceivedBundle bundle(packet);
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element) {
            if (element->IsBundle())
                append(line, "<nested bundle>");
            else
                append(line, messageText(osc::ReceivedMessage(*element), lastProfile));
        }
    }
    static void append(std::string& line, const std::string& part) {
        if (!line.empty()) line += ' ';
        line += part;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int port = 3333;
    if (argc > 1) {
        char* end = nullptr;
        const long value = std::strtol(argv[1], &end, 10);
        // Refuses text without digits, trailing characters such as "3333x", and numbers outside
        // the port range.
        if (end == argv[1] || *end != '\0' || value < 1 || value > 65535) {
            std::fprintf(stderr, "usage: tuio-monitor [port]   (port 1..65535, default 3333)\n");
            return 2;
        }
        port = static_cast<int>(value);
    }
    try {
        // The printer is declared before the socket that holds its address, so it is destroyed
        // after the socket.
        BundlePrinter printer;
        UdpListeningReceiveSocket socket(IpEndpointName(IpEndpointName::ANY_ADDRESS, port), &printer);
        std::printf("listening for TUIO on UDP port %d\n", port);
        std::fflush(stdout);
        // Blocks here until the user interrupts the program; ProcessPacket is called from inside
        // this loop.
        socket.RunUntilSigInt();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tuio-monitor: %s\n", error.what());
        return 1;
    }
    return 0;
}
