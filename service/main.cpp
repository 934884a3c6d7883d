// VexitraService: turns the frames' touches into TUIO and mouse input.
// One instance at a time; a second one leaves at once with exit code 1 and
// a line saying so. It runs in a user's session only: started in session 0
// (by a deployment tool running as SYSTEM, say) it would hold the instance
// guard while its mouse and touch input reach no desktop, so it leaves at
// once with exit code 1 and a line saying so. The command line is read
// before both checks, so --help and --version answer anywhere.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Session.h"
#include "platform/SharedLibrary.h"
#include "platform/SingleInstance.h"
#include "service/ServiceOptions.h"
#include "service/ServiceRunner.h"

int main(int argc, char** argv) {
    platform::restrictLibrarySearch();
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    vexitra::ServiceOptions options;
    const vexitra::OptionsOutcome outcome = vexitra::parseServiceOptions(arguments, options);
    if (!outcome.run) {
        std::fputs(outcome.standardOutput.c_str(), stdout);
        std::fputs(outcome.standardError.c_str(), stderr);
        std::fflush(stdout);
        return outcome.exitCode;
    }

    if (platform::inServicesSession()) {
        std::fputs("VexitraService: not started in session 0, where no user's desktop is; it starts at the "
                   "next logon\n",
                   stderr);
        return 1;
    }
    platform::SingleInstance guard("Global\\VexitraService");
    // Silent: a second start (the logon task's, or the operator's) is
    // harmless. The starter sees the same guard and says so in its log.
    if (guard.outcome() == platform::SingleInstance::Outcome::AlreadyRunning) return 1;
    return vexitra::runService(options);
}
