/*
 * Turns the command-line arguments into settings and tells the caller whether to run or to print
 * something and exit. The parser looks each argument up in one table and calls that row's
 * function, which checks the value, stores it in the caller's options and answers with an action.
 * The parser then goes on to the next argument or ends with text for standard output or standard
 * error. Row functions never build messages themselves, so wording and exit codes stay in the
 * parser.
 */
#include "service/ServiceOptions.h"

#include <cstddef>
#include <string>

#include "service/websocket/OriginPolicy.h"

#ifndef VEXITRA_VERSION
#error "VEXITRA_VERSION must come from the build (the project's version)"
#endif

namespace vexitra {

namespace {

// A row's answer to the parse loop. Anything but Continue ends the parse at that argument, so
// order matters: "--help --bogus" prints the help with exit code 0, while "--bogus --help" is a
// usage error.
enum class Action { Continue, Help, Version, BadValue, Duplicate, TooMany };

struct OptionRow {
    const char* name;
    // Null for an option without value; otherwise the value's name in the help.
    const char* valueName;
    const char* help;
    // A plain function pointer, so the lambdas in the table must capture nothing. A row without
    // valueName gets an empty value and must not answer BadValue or Duplicate, because the parser
    // builds those messages from valueName.
    Action (*apply)(ServiceOptions& options, const std::string& value);
};

const OptionRow kOptions[] = {
    {"--websocket", nullptr,
     "also serve each TUIO port's bundles over WebSocket (TCP, same port)",
     [](ServiceOptions& o, const std::string&) {
         o.websocket = true;
         return Action::Continue;
     }},
    {"--websocket-bind", "ADDRESS",
     "IPv4 address the WebSocket listeners bind to (default 127.0.0.1)",
     [](ServiceOptions& o, const std::string& value) {
         if (!isDottedIpv4(value)) return Action::BadValue;
         // Given twice, the later address replaces the earlier one.
         o.websocketBind = value;
         return Action::Continue;
     }},
    {"--websocket-origin", "ORIGIN",
     "also let web pages from ORIGIN (scheme://host[:port], null, or * for all) read the touches; "
     "repeatable",
     [](ServiceOptions& o, const std::string& value) {
         const std::string origin = websocket::canonicalOrigin(value);
         // An empty result is the refusal, so the list only ever receives the canonical spelling,
         // not the operator's text.
         if (origin.empty()) return Action::BadValue;
         o.websocketOrigins.push_back(origin);
         return Action::Continue;
     }},
    {"--touch-input", nullptr,
     "inject the touches as Windows touch input instead of a mouse pointer (Windows 8 and later)",
     [](ServiceOptions& o, const std::string&) {
         o.touchInput = true;
         return Action::Continue;
     }},
    {"--tuio-version", "VERSION",
     "TUIO sent to each frame's port: 1.1 (default), 2.0, or both (2.0 at the port + 10)",
     [](ServiceOptions& o, const std::string& value) {
         // The match is exact: "2" or "1.10" falls through to BadValue and leaves the version set
         // so far untouched.
         if (value == "1.1")
             o.tuioVersion = TuioVersion::V1_1;
         else if (value == "2.0")
             o.tuioVersion = TuioVersion::V2_0;
         else if (value == "both")
             o.tuioVersion = TuioVersion::Both;
         else
             return Action::BadValue;
         return Action::Continue;
     }},
    {"--tuio-copy", "ADDRESS",
     "also send every TUIO datagram to this IPv4 address, same port (up to 8 times)",
     [](ServiceOptions& o, const std::string& value) {
         if (!isDottedIpv4(value)) return Action::BadValue;
         // Comparing text is enough to find a repeated address: with leading zeros refused, each
         // address has just one accepted spelling. This runs before the limit check, so repeating
         // a known address when the list is full is reported as a duplicate.
         for (const std::string& known : o.tuioCopies)
             if (known == value) return Action::Duplicate;
         // Checked before the push: the eighth address finds seven stored and goes in, the ninth
         // finds eight and is refused.
         if (o.tuioCopies.size() >= kMaxTuioCopies) return Action::TooMany;
         o.tuioCopies.push_back(value);
         return Action::Continue;
     }},
    {"--help", nullptr, "print this help and exit",
     [](ServiceOptions&, const std::string&) { return Action::Help; }},
    {"--version", nullptr, "print the version and exit",
     [](ServiceOptions&, const std::string&) { return Action::Version; }},
};

constexpr const char* kProgram = "VexitraService";

const OptionRow* findOption(const std::string& name) {
    for (const OptionRow& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

OptionsOutcome usageError(const std::string& message) {
    OptionsOutcome outcome;
    outcome.run = false;
    outcome.exitCode = kUsageExitCode;
    outcome.standardError = std::string(kProgram) + ": " + message + "\n" + serviceUsage();
    return outcome;
}

}  // namespace

const char* serviceVersion() { return VEXITRA_VERSION; }

std::string serviceUsage() {
    std::string text = std::string("Usage: ") + kProgram + " [OPTION]...\n" +
                       "Sends the touches of the attached frames as TUIO (OSC over UDP) and as "
                       "mouse input.\n\nOptions:\n";
    // The first pass finds the widest left column, the second pads to it. "--websocket-origin
    // ORIGIN" takes 18 + 1 + 6 = 25 characters, so every help text starts after 2 + 25 + 2 = 29.
    std::size_t width = 0;
    for (const OptionRow& row : kOptions) {
        std::size_t length = std::string(row.name).size();
        if (row.valueName != nullptr) length += 1 + std::string(row.valueName).size();
        if (length > width) width = length;
    }
    for (const OptionRow& row : kOptions) {
        std::string left = row.name;
        if (row.valueName != nullptr) left += std::string(" ") + row.valueName;
        left.resize(width, ' ');
        text += "  " + left + "  " + row.help + "\n";
    }
    // What an operator needs beyond the options: where the destinations come
    // from, that frames are followed while the service runs, and the exit codes.
    text +=
        "\nEach frame's TUIO address and port, display and mouse setting come from its host\n"
        "configuration in the frame library (set them with VexitraController). Frames that\n"
        "are plugged in, removed or reconfigured while the service runs are followed.\n"
        "The service runs until it is ended; one instance at a time.\n"
        "\nExample: TUIO 1.1 on each frame's port and TUIO 2.0 on that port + 10, both also\n"
        "sent to a second PC:\n"
        "  VexitraService --tuio-version both --tuio-copy 192.168.1.20\n"
        "\nExit codes: 0 --help, --version, or ended (Ctrl+C, closing its console, log-off,\n"
        "shut-down); 1 the frame library could not be loaded, another instance runs, or\n"
        "started in session 0 (a Windows service); 2 a bad command line.\n";
    return text;
}

bool isDottedIpv4(const std::string& text) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        const std::size_t start = i;
        std::size_t digits = 0;
        int value = 0;
        // Up to four digits are read, one more than allowed, so that "1234" is caught below as too
        // long. The cap also keeps value at 9999 or less, so a long run of digits cannot overflow
        // it.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            value = value * 10 + (text[i] - '0');
            ++digits;
            ++i;
        }
        // No digits covers empty text, a leading dot, "1..2" and a trailing dot as in "1.2.3.".
        if (digits == 0 || digits > 3 || value > 255) return false;
        // "010" would be octal to some address parsers: refuse rather than guess.
        if (digits > 1 && text[start] == '0') return false;
        ++parts;
        if (i == text.size()) return parts == 4;
        // After a fourth number nothing may follow, not even a dot or a space, which also bounds
        // the loop to four rounds.
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
}

// Settings are written as the arguments are read, so after an error those from earlier arguments
// remain in options; the outcome's run flag decides whether they count.
OptionsOutcome parseServiceOptions(const std::vector<std::string>& arguments,
                                   ServiceOptions& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        std::string name = argument;
        std::string value;
        bool inlineValue = false;
        const std::size_t equals = argument.find('=');
        // Splits at the first "=", so a value may itself contain one. "--tuio-copy=" counts as an
        // inline empty value and is refused as bad instead of taking the next argument.
        if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            inlineValue = true;
        }

        const OptionRow* row = findOption(name);
        if (row == nullptr) {
            if (argument.empty() || argument[0] != '-')
                return usageError("unexpected argument '" + argument + "'");
            return usageError("unknown option '" + name + "'");
        }
        if (row->valueName == nullptr) {
            if (inlineValue) return usageError("option '" + name + "' takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return usageError("option '" + name + "' needs " + row->valueName);
            // The next argument is consumed whatever it looks like: "--websocket-bind --help"
            // tries "--help" as the address and fails, and no help is printed.
            value = arguments[++i];
        }

        switch (row->apply(options, value)) {
        case Action::Continue:
            break;
        case Action::BadValue:
            return usageError("bad " + std::string(row->valueName) + " for '" + name + "': '" +
                              value + "'");
        case Action::Duplicate:
            return usageError(std::string(row->valueName) + " given twice to '" + name + "': '" +
                              value + "'");
        case Action::TooMany:
            return usageError("at most " + std::to_string(kMaxTuioCopies) + " times '" + name +
                              "'");
        case Action::Help: {
            OptionsOutcome outcome;
            outcome.run = false;
            outcome.standardOutput = serviceUsage();
            return outcome;
        }
        case Action::Version: {
            OptionsOutcome outcome;
            outcome.run = false;
            outcome.standardOutput = std::string(kProgram) + " " + serviceVersion() + "\n";
            return outcome;
        }
        }
    }
    return OptionsOutcome{};
}

}  // namespace vexitra
