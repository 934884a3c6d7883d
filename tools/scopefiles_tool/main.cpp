// scopefiles_tool: writes a File Report or a daily save file, and writes or
// reads a device's section of "Lumivane.ini", the way Lumivane does.
//
//   scopefiles_tool report <file.xls> <x values> <y values>
//   scopefiles_tool daily <old file or -> <date> <x values> <y values>   (merged file to stdout)
//   scopefiles_tool daily-save <file> <date> <x values> <y values>       (one more save, in place)
//   scopefiles_tool ini-write <ini> <device name> <12 numbers in key order>
//   scopefiles_tool ini-read <ini> <device name>...      (one line per device)
//   scopefiles_tool ini-get <ini> <section> <key>...     (the profile call itself, a line per key)
//   scopefiles_tool ini-sections <ini>
//
// Values are comma-separated integers; "-" is an empty list.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProfileFile.h"
#include "scope/AutoSave.h"
#include "scope/ScopeReport.h"
#include "scope/ScopeSettingsFile.h"

namespace {

// Splits at commas and converts with atoi, so an item that is not a number becomes 0 instead of an
// error: "3,x,5" gives 3, 0, 5.
std::vector<int> values(const std::string& text) {
    std::vector<int> out;
    if (text == "-") return out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::atoi(item.c_str()));
    return out;
}

// Returns the exit code as well, so main can end with "return usage()"; 2 keeps a wrong call apart
// from 1, a failed operation.
int usage() {
    std::fprintf(stderr,
                 "usage: scopefiles_tool report <file.xls> <x> <y>\n"
                 "       scopefiles_tool daily <old file|-> <date> <x> <y>\n"
                 "       scopefiles_tool daily-save <file> <date> <x> <y>\n"
                 "       scopefiles_tool ini-write <ini> <device> <12 numbers>\n"
                 "       scopefiles_tool ini-read <ini> <device>...\n"
                 "       scopefiles_tool ini-get <ini> <section> <key>...\n"
                 "       scopefiles_tool ini-sections <ini>\n");
    return 2;
}

}  // namespace

// args leaves out the program name, so args[0] is the command and args[1] its first operand. Each
// branch tests the command together with its argument count, so a known command with a wrong count
// falls through to the usage text at the end.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string& command = args[0];

    if (command == "report" && args.size() == 4) {
        const std::vector<std::uint8_t> bytes = scope::BuildReport(values(args[2]), values(args[3]));
        std::string error;
        if (!scope::WriteBinaryFile(args[1], bytes, error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", args[1].c_str(), error.c_str());
            return 1;
        }
        return 0;
    }
    if (command == "daily" && args.size() == 5) {
        std::string old;
        // With "-" the old text stays empty, and the merge starts from no earlier columns. The
        // file is opened as binary so that its line ends reach the merge unchanged.
        if (args[1] != "-") {
            std::ifstream in(args[1], std::ios::binary);
            old.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        const std::string merged = scope::MergeAutoSave(old, args[2], values(args[3]), values(args[4]));
        // Written by length, not as a C string, so a null byte in the merged text would not cut
        // the output short.
        std::fwrite(merged.data(), 1, merged.size(), stdout);
        return 0;
    }
    if (command == "daily-save" && args.size() == 5) {
        const std::string error =
            scope::SaveDailyColumn(args[1], args[2], values(args[3]), values(args[4]));
        // SaveDailyColumn reports by text: an empty string means the save succeeded, anything else
        // is the message to print.
        if (error.empty()) return 0;
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // 15 arguments are the command, the file, the device and 12 numbers, so args[3 + k] below ends
    // at args[14].
    if (command == "ini-write" && args.size() == 15) {
        scope::ScopeState s;
        vexitra::SysInfo& i = s.m_SysInfo;
        int n[12];
        for (int k = 0; k < 12; ++k) n[k] = std::atoi(args[3 + k].c_str());
        // The casts keep the low bits and check no range. The first four fields take 16 bits, so
        // 65536 is stored as 0; the tilts take 8 bits, so 300 is stored as 44.
        i.X_CELL_SIZE = static_cast<std::uint16_t>(n[0]);
        i.Y_CELL_SIZE = static_cast<std::uint16_t>(n[1]);
        i.X_MODULE_CELL = static_cast<std::uint16_t>(n[2]);
        i.Y_MODULE_CELL = static_cast<std::uint16_t>(n[3]);
        i.X_TILT1 = static_cast<std::uint8_t>(n[4]);
        i.Y_TILT1 = static_cast<std::uint8_t>(n[5]);
        i.X_TILT2 = static_cast<std::uint8_t>(n[6]);
        i.Y_TILT2 = static_cast<std::uint8_t>(n[7]);
        i.X_TILT3 = static_cast<std::uint8_t>(n[8]);
        i.Y_TILT3 = static_cast<std::uint8_t>(n[9]);
        i.X_TILT4 = static_cast<std::uint8_t>(n[10]);
        i.Y_TILT4 = static_cast<std::uint8_t>(n[11]);
        const scope::ScopeSettingsFile ini(args[1]);
        return ini.WriteDeviceIni(scope::DeviceSectionName(args[2]), s) ? 0 : 1;
    }
    if (command == "ini-read" && args.size() >= 3) {
        const scope::ScopeSettingsFile ini(args[1]);
        for (std::size_t d = 2; d < args.size(); ++d) {
            // A new state for each device, so values read for one device cannot show up in the
            // line of the next.
            scope::ScopeState s;
            const bool read = ini.ReadDeviceIni(scope::DeviceSectionName(args[d]), s);
            const vexitra::SysInfo& i = s.m_SysInfo;
            // The fields are printed whatever read says; with read=0 they show what the state
            // holds after the failed call. The order differs from ini-write: here the X tilts come
            // before the Y tilts, and the cell sizes are left out.
            std::printf("read=%d X_MODULE_CELL=%u Y_MODULE_CELL=%u X_TILT1=%u X_TILT2=%u "
                        "X_TILT3=%u X_TILT4=%u Y_TILT1=%u Y_TILT2=%u Y_TILT3=%u Y_TILT4=%u "
                        "MIN_ADC_O_PER=%d MIN_ADC_T_PER=%d\n",
                        read ? 1 : 0, unsigned{i.X_MODULE_CELL}, unsigned{i.Y_MODULE_CELL},
                        unsigned{i.X_TILT1}, unsigned{i.X_TILT2}, unsigned{i.X_TILT3},
                        unsigned{i.X_TILT4}, unsigned{i.Y_TILT1}, unsigned{i.Y_TILT2},
                        unsigned{i.Y_TILT3}, unsigned{i.Y_TILT4}, s.m_MinAdcOPer, s.m_MinAdcTPer);
        }
        return 0;
    }
    if (command == "ini-get" && args.size() >= 4) {
        // The keys are looked up one by one in the order given; "<missing>" is passed as the
        // default, which marks an absent key in its own line.
        for (std::size_t k = 3; k < args.size(); ++k)
            std::printf("%s\n",
                        platform::profileString(args[1], args[2], args[k], "<missing>").c_str());
        return 0;
    }
    if (command == "ini-sections" && args.size() == 2) {
        for (const std::string& name : platform::profileSectionNames(args[1]))
            std::printf("[%s]\n", name.c_str());
        return 0;
    }
    // Reached by an unknown command and by a known one with the wrong number of arguments.
    return usage();
}
