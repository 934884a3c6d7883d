/*
 * Checks that the record structs have the exact byte layout the device library expects, by copying
 * whole records to and from plain byte arrays and comparing single offsets. Values are picked so
 * that a shifted, swapped or sign-extended field shows up as a wrong number. Multi-byte fields are
 * taken as little-endian, low byte first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "devicelib/DeviceRecords.h"

using namespace vexitra;

namespace {

// A record written field by field must produce exactly the byte image the
// library reads, and copying that image back must restore every field.
TEST(Records, HostConfigByteImageRoundTrip) {
    std::vector<unsigned char> image(sizeof(HostConfig));
    // Since 7 is odd, no value repeats within 256 bytes, so a field read from the wrong offset
    // gives a wrong value. Byte 12 holds 87 and byte 13 holds 94, which makes the port 87 + 94 *
    // 256 = 24151.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 3);

    HostConfig config;
    std::memcpy(&config, image.data(), sizeof config);
    EXPECT_EQ(config.DisplayNo, static_cast<std::int8_t>(image[0]));
    EXPECT_EQ(config.TuioPort, image[12] | (image[13] << 8));  // little-endian
    EXPECT_EQ(config.TuioAddress[0], static_cast<char>(image[16]));
    EXPECT_EQ(config.UsbPort[35], static_cast<char>(image[95]));

    config.TuioPort = 50000;  // unsigned 16-bit throughout
    config.DisplayCalibration[5] = 1.5f;
    unsigned char out[sizeof(HostConfig)];
    std::memcpy(out, &config, sizeof out);
    EXPECT_EQ(out[12], 50000 & 0xFF);
    EXPECT_EQ(out[13], 50000 >> 8);
    // DisplayCalibration starts at byte 36, so its element 5 lies at 36 + 5 * 4 = 56. It is copied
    // out because a byte array need not be aligned for a float.
    float f;
    std::memcpy(&f, out + 56, sizeof f);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(std::memcmp(out, image.data(), 12), 0);  // untouched bytes stay
}

TEST(Records, TouchParamFieldsLandAtTheirOffsets) {
    TouchParam param;
    // Zeroed first, so the byte expected to be 0 at offset 19 doesn't depend on what the memory
    // held before.
    std::memset(&param, 0, sizeof param);
    param.ValidMarker = kTouchParamValidMarker;
    param.TouchMode = 13;
    param.CustVarMask = 0x4F;
    param.Calibration[6] = 1000;
    param.RightClickMode = 2;
    param.TouchArea[3] = kDeviceUnitMax;
    param.TouchAction = 1;

    unsigned char bytes[sizeof(TouchParam)];
    std::memcpy(bytes, &param, sizeof bytes);
    const unsigned char marker[] = {0xAA, 0xAA, 0xAA, 0xAA};
    EXPECT_EQ(std::memcmp(bytes, marker, 4), 0);
    EXPECT_EQ(bytes[9], 13);
    EXPECT_EQ(bytes[18], 0x4F);
    EXPECT_EQ(bytes[19], 0);
    // Calibration begins at the odd offset 29, so the record must stay packed: element 6 lies at
    // 29 + 6 * 4 = 53, and 1000 is 0x03E8, stored as E8 then 03.
    EXPECT_EQ(bytes[29 + 24], 1000 & 0xFF);
    EXPECT_EQ(bytes[29 + 25], 1000 >> 8);
    EXPECT_EQ(bytes[69], 2);
    EXPECT_EQ(bytes[82], 0xFF);
    EXPECT_EQ(bytes[83], 0x3F);
    EXPECT_EQ(bytes[84], 1);
}

TEST(Records, SysInfoAndDeviceInfoSTOffsets) {
    unsigned char image[sizeof(SysInfo)] = {};
    image[4] = 150;  // X cells
    image[6] = 90;   // Y cells
    image[8] = 16;
    image[10] = 16;
    image[14] = 5;   // X_TILT1
    image[21] = 9;   // Y_TILT4
    SysInfo info;
    std::memcpy(&info, image, sizeof info);
    EXPECT_EQ(info.X_CELL_SIZE, 150);
    EXPECT_EQ(info.Y_CELL_SIZE, 90);
    EXPECT_EQ(info.X_MODULE_CELL, 16);
    EXPECT_EQ(info.Y_MODULE_CELL, 16);
    EXPECT_EQ(info.X_TILT1, 5);
    EXPECT_EQ(info.Y_TILT4, 9);

    unsigned char st[sizeof(DeviceInfoST)] = {};
    // 300 is 0x012C and doesn't fit one byte, so this also proves that the count is read as two
    // bytes, low one first.
    st[2] = 0x2C;
    st[3] = 0x01;  // 300
    st[4] = 200;
    DeviceInfoST cells;
    std::memcpy(&cells, st, sizeof cells);
    EXPECT_EQ(cells.XCellCount, 300);
    EXPECT_EQ(cells.YCellCount, 200);
}

}  // namespace
