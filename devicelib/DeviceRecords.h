#pragma once
// Byte images exchanged with the frame library. The library on the other side
// is built against exactly these sizes and offsets, so every record is packed
// and checked at compile time. Plain data only: no behaviour lives here.

#include <cstddef>
#include <cstdint>

namespace vexitra {

// Frame coordinates run 0..16383 on both axes whatever the display size.
constexpr int kDeviceUnitMax = 16383;

// A frame that reports this device type is running its boot loader.
constexpr int kDeviceTypeBootLoader = 2;

// Text buffers that getDeviceinfo fills.
constexpr std::size_t kDeviceTextSize = 128;

// The library stamps every block it delivers filled with this value.
constexpr std::uint32_t kTouchParamValidMarker = 0xAAAAAAAAu;

// A receiver dump (window message 0x504) is this many header bytes, then one
// level byte per X cell, then one per Y cell.
constexpr std::size_t kDumpHeaderSize = 7;

// The frame model whose firmware is replaced without entering the boot
// loader reports this USB vendor and product id.
constexpr int kDirectUpgradeVid = 0x1FF7;
constexpr int kDirectUpgradePid = 0x0F13;

#pragma pack(push, 1)

struct HostConfig {
    std::int8_t DisplayNo;
    std::int8_t TuioMode;        // 0 off, 1 on, 2 on without mouse
    std::int8_t MouseEmulation;  // 0 off, 1 drawing, 2 touch only
    std::int8_t Rotation;        // quarter turns
    std::int16_t ResolutionX;
    std::int16_t ResolutionY;
    std::int16_t OriginX;
    std::int16_t OriginY;
    std::uint16_t TuioPort;
    std::uint8_t Reserved14[2];
    char TuioAddress[20];
    float DisplayCalibration[6];
    char UsbPort[36];
};

struct TouchParam {
    std::uint32_t ValidMarker;
    std::uint8_t VariantCode;
    std::uint8_t Reserved5[2];
    std::uint8_t TouchOff;
    std::uint8_t Reserved8;
    std::uint8_t TouchMode;  // mode in the units digit, Mac usage in the tens
    std::uint8_t CvClickCorrection;
    std::uint8_t CvMouseOverDelay;
    std::uint8_t CvTouchInvalidationTime;
    std::uint8_t CvAmbientSkip;
    std::uint8_t Reserved14[2];
    std::uint8_t CvMacYosemity;
    std::uint8_t Reserved17;
    std::uint16_t CustVarMask;
    std::uint8_t Reserved20;
    std::uint8_t Rotation;
    std::uint16_t TouchObjectMax;
    std::uint8_t TouchObjectMin;
    std::uint8_t Reserved25[3];
    std::uint8_t MouseReportOff;
    std::int32_t Calibration[7];
    std::uint8_t Reserved57[12];
    std::int32_t RightClickMode;
    std::uint8_t Reserved73[3];
    std::uint16_t TouchArea[4];
    std::uint8_t TouchAction;
};

struct SysInfo {
    std::uint8_t Reserved0[4];
    std::uint16_t X_CELL_SIZE;
    std::uint16_t Y_CELL_SIZE;
    std::uint16_t X_MODULE_CELL;
    std::uint16_t Y_MODULE_CELL;
    std::uint8_t Reserved12[2];
    std::uint8_t X_TILT1;
    std::uint8_t Y_TILT1;
    std::uint8_t X_TILT2;
    std::uint8_t Y_TILT2;
    std::uint8_t X_TILT3;
    std::uint8_t Y_TILT3;
    std::uint8_t X_TILT4;
    std::uint8_t Y_TILT4;
    std::uint8_t Reserved22[28];
};

struct DeviceInfoST {
    std::uint8_t Reserved0[2];
    std::int16_t XCellCount;
    std::int16_t YCellCount;
    std::uint8_t Reserved6[34];
};

#pragma pack(pop)

static_assert(sizeof(HostConfig) == 96, "HostConfig is a 96-byte image");
static_assert(offsetof(HostConfig, DisplayNo) == 0, "HostConfig layout");
static_assert(offsetof(HostConfig, TuioMode) == 1, "HostConfig layout");
static_assert(offsetof(HostConfig, MouseEmulation) == 2, "HostConfig layout");
static_assert(offsetof(HostConfig, Rotation) == 3, "HostConfig layout");
static_assert(offsetof(HostConfig, ResolutionX) == 4, "HostConfig layout");
static_assert(offsetof(HostConfig, ResolutionY) == 6, "HostConfig layout");
static_assert(offsetof(HostConfig, OriginX) == 8, "HostConfig layout");
static_assert(offsetof(HostConfig, OriginY) == 10, "HostConfig layout");
static_assert(offsetof(HostConfig, TuioPort) == 12, "HostConfig layout");
static_assert(offsetof(HostConfig, TuioAddress) == 16, "HostConfig layout");
static_assert(offsetof(HostConfig, DisplayCalibration) == 36, "HostConfig layout");
static_assert(offsetof(HostConfig, UsbPort) == 60, "HostConfig layout");

static_assert(sizeof(TouchParam) == 85, "TouchParam is an 85-byte image");
static_assert(offsetof(TouchParam, ValidMarker) == 0, "TouchParam layout");
static_assert(offsetof(TouchParam, VariantCode) == 4, "TouchParam layout");
static_assert(offsetof(TouchParam, TouchOff) == 7, "TouchParam layout");
static_assert(offsetof(TouchParam, Reserved8) == 8, "TouchParam layout");
static_assert(offsetof(TouchParam, TouchMode) == 9, "TouchParam layout");
static_assert(offsetof(TouchParam, CvClickCorrection) == 10, "TouchParam layout");
static_assert(offsetof(TouchParam, CvMouseOverDelay) == 11, "TouchParam layout");
static_assert(offsetof(TouchParam, CvTouchInvalidationTime) == 12, "TouchParam layout");
static_assert(offsetof(TouchParam, CvAmbientSkip) == 13, "TouchParam layout");
static_assert(offsetof(TouchParam, CvMacYosemity) == 16, "TouchParam layout");
static_assert(offsetof(TouchParam, CustVarMask) == 18, "TouchParam layout");
static_assert(offsetof(TouchParam, Rotation) == 21, "TouchParam layout");
static_assert(offsetof(TouchParam, TouchObjectMax) == 22, "TouchParam layout");
static_assert(offsetof(TouchParam, TouchObjectMin) == 24, "TouchParam layout");
static_assert(offsetof(TouchParam, MouseReportOff) == 28, "TouchParam layout");
static_assert(offsetof(TouchParam, Calibration) == 29, "TouchParam layout");
static_assert(offsetof(TouchParam, RightClickMode) == 69, "TouchParam layout");
static_assert(offsetof(TouchParam, TouchArea) == 76, "TouchParam layout");
static_assert(offsetof(TouchParam, TouchAction) == 84, "TouchParam layout");

static_assert(sizeof(SysInfo) == 50, "SysInfo is a 50-byte image");
static_assert(offsetof(SysInfo, X_CELL_SIZE) == 4, "SysInfo layout");
static_assert(offsetof(SysInfo, Y_CELL_SIZE) == 6, "SysInfo layout");
static_assert(offsetof(SysInfo, X_MODULE_CELL) == 8, "SysInfo layout");
static_assert(offsetof(SysInfo, Y_MODULE_CELL) == 10, "SysInfo layout");
static_assert(offsetof(SysInfo, X_TILT1) == 14, "SysInfo layout");
static_assert(offsetof(SysInfo, Y_TILT4) == 21, "SysInfo layout");

static_assert(sizeof(DeviceInfoST) == 40, "DeviceInfoST is a 40-byte buffer");
static_assert(offsetof(DeviceInfoST, XCellCount) == 2, "DeviceInfoST layout");
static_assert(offsetof(DeviceInfoST, YCellCount) == 4, "DeviceInfoST layout");

// Custom variable bits of TouchParam::CustVarMask; bit n governs the byte at
// offset 10 + n.
enum CustVarBit : std::uint16_t {
    USE_CLICK_POIN_TMODIFY = 0x01,
    USE_MOUSE_OVER_DELAY = 0x02,
    USE_OBSTACLE_SCANTIME = 0x04,
    USE_AMBIENT_SKIP = 0x08,
    USE_MAC_YOSEMITY = 0x40,
};

}  // namespace vexitra
