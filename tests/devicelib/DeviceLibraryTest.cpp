#include <gtest/gtest.h>

#include "devicelib/DeviceLibrary.h"

using namespace vexitra;

namespace {

int g_hostConfigCalls = 0;

int fakeGetHostConfig(int device, HostConfig* config) {
    ++g_hostConfigCalls;
    config->TuioPort = static_cast<std::uint16_t>(3000 + device);
    return 1;
}

TEST(DeviceLibrary, CallsReachTheBoundEntryPoints) {
    EntryPoints table;
    table.getHostConfig = &fakeGetHostConfig;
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

TEST(DeviceLibrary, LoadFailsCleanlyWhenTheFileIsAbsent) {
    // The test binary's directory holds no frame library of this name.
    EXPECT_EQ(DeviceLibrary::fileName(), "VexitraLib.so");
    DeviceLibrary library;
    if (library.load()) GTEST_SKIP() << "a VexitraLib.so is installed on this machine";
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.getUSBConnectCount(), 0);
}

TEST(DeviceLibrary, KnowsEveryEntryPointName) {
    const auto& names = allEntryPointNames();
    EXPECT_EQ(names.size(), 42u);
    EXPECT_EQ(names.front(), "registerVexitraUSBEvent");
    EXPECT_EQ(names.back(), "getDump");
}

}  // namespace
