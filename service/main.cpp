// VexitraService: turns the frames' touches into TUIO and mouse input.
// One instance at a time; a second one leaves at once with exit code 1.
// The command line is read before the instance check, so --help and
// --version answer even while the service runs.

#include <cstdio>
#include <string>
#include <vector>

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

    platform::SingleInstance guard("Global\\VexitraService");
    if (guard.outcome() == platform::SingleInstance::Outcome::AlreadyRunning) return 1;
    return vexitra::runService(options);
}
