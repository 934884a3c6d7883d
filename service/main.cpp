// VexitraService: turns the frames' touches into TUIO and mouse input.
// One instance at a time; a second one leaves at once with exit code 1.

#include "platform/SingleInstance.h"
#include "service/ServiceRunner.h"

int main() {
    platform::SingleInstance guard("Global\\VexitraService");
    if (guard.outcome() == platform::SingleInstance::Outcome::AlreadyRunning) return 1;
    return vexitra::runService();
}
