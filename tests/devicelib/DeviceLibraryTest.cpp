/*
 * Exercises the route from a wrapper method to a loaded library's function: a table of function
 * pointers is filled by hand, left empty, or bound by name from the simulated library on disk, and
 * calls go out through it. A call whose pointer is unset returns a fixed answer instead of
 * failing. Release puts the wrapper back into that unset state. The tests of the lower loader
 * check the rule beneath this: a library is opened by bare name from the program's own folder, and
 * a refusal leaves a reason behind.
 */
#include <gtest/gtest.h>

#include "devicelib/DeviceLibrary.h"
#include "platform/ProgramPath.h"
#include "platform/SharedLibrary.h"

using namespace vexitra;

namespace {

// Global because a plain function pointer carries no state of its own; the test that uses it sets
// it to zero first.
int g_hostConfigCalls = 0;

int fakeGetHostConfig(int device, HostConfig* config) {
    ++g_hostConfigCalls;
    // The device number is folded into the port, so a result of 3007 shows that argument 7 arrived
    // and that the caller's own record was filled.
    config->TuioPort = static_cast<std::uint16_t>(3000 + device);
    return 1;
}

TEST(DeviceLibrary, CallsReachTheBoundEntryPoints) {
    EntryPoints table;
    table.getHostConfig = &fakeGetHostConfig;
    g_hostConfigCalls = 0;
    DeviceLibrary library(table);
    ASSERT_TRUE(library.isLoaded());

    HostConfig config{};
    EXPECT_EQ(library.getHostConfig(7, &config), 1);
    EXPECT_EQ(config.TuioPort, 3007);
    EXPECT_EQ(g_hostConfigCalls, 1);
}

TEST(DeviceLibrary, MissingEntryPointsAreNeverCalled) {
    DeviceLibrary library{EntryPoints{}};
    SysInfo info{};
    DeviceInfoST cells{};
    // Counts and "filled" results answer 0; everything else -1.
    EXPECT_EQ(library.getUSBConnectCount(), 0);
    EXPECT_EQ(library.getSysInfo(1, &info), 0);
    EXPECT_EQ(library.getDeviceInfoST(0, &cells), 0);
    EXPECT_EQ(library.getAllTouchParam(1), -1);
    EXPECT_EQ(library.setHostConfig(-1, nullptr), -1);
    EXPECT_EQ(library.setVexitraTuioCB(nullptr), -1);
    EXPECT_EQ(library.writeRawData(0, nullptr, 0), -1);
}

TEST(DeviceLibrary, FindsTheLibraryBesideTheProgramAndBindsEveryEntryPoint) {
    // The simulated library is built into the same directory as this test,
    // as the real one is installed beside the programs.
    EXPECT_EQ(DeviceLibrary::fileName(), "VexitraLib.so");
    DeviceLibrary library;
    ASSERT_TRUE(library.load());
    EXPECT_TRUE(library.missing().empty());
    EXPECT_NE(library.entries().getDump, nullptr);
    EXPECT_GE(library.getUSBConnectCount(), 1);  // the demo frame
    library.release();
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.getUSBConnectCount(), 0);  // released: nothing is called
}

TEST(DeviceLibrary, SubsetBindingLeavesTheRestUnbound) {
    DeviceLibrary library;
    // An unknown name doesn't make the load fail. It is reported through missing() alone, so a
    // caller that needs a particular entry point must look there.
    ASSERT_TRUE(library.load({"getUSBConnectCount", "noSuchEntryPoint"}));
    EXPECT_NE(library.entries().getUSBConnectCount, nullptr);
    // Not asked for, so it stays null and isn't counted as missing either.
    EXPECT_EQ(library.entries().getHostConfig, nullptr);
    ASSERT_EQ(library.missing().size(), 1u);
    EXPECT_EQ(library.missing()[0], "noSuchEntryPoint");
}

TEST(SharedLibrary, AMissingFileFailsWithAReason) {
    platform::SharedLibrary library;
    EXPECT_FALSE(library.open("NoSuchVexitraLibrary.so"));
    EXPECT_FALSE(library.isOpen());
    EXPECT_FALSE(library.lastError().empty());
    EXPECT_EQ(library.symbol("anything"), nullptr);
}

// Only the program's folder is searched: a name that carries a folder of its
// own, even one that leads to a loadable library, is refused.
TEST(SharedLibrary, RefusesNamesThatCarryAFolder) {
    // The same file loads by its bare name at the end of the test, so what gets refused here is
    // the folder in the name, not the library.
    const std::string besideUs = platform::programDirectory() + "VexitraLib.so";
    for (const std::string& name : {besideUs, std::string("./VexitraLib.so"),
                                    std::string("../bin/VexitraLib.so"), std::string()}) {
        platform::SharedLibrary library;
        EXPECT_FALSE(library.open(name)) << name;
        EXPECT_FALSE(library.isOpen()) << name;
        EXPECT_FALSE(library.lastError().empty()) << name;
    }
    platform::SharedLibrary library;
    EXPECT_TRUE(library.open("VexitraLib.so")) << library.lastError();
}

TEST(DeviceLibrary, KnowsEveryEntryPointName) {
    const auto& names = allEntryPointNames();
    // The count and both ends pin the list, so adding, removing or reordering names there may need
    // a change here.
    EXPECT_EQ(names.size(), 42u);
    EXPECT_EQ(names.front(), "registerVexitraUSBEvent");
    EXPECT_EQ(names.back(), "getDump");
}

}  // namespace
