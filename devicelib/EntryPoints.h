/*
 * Declares the signatures of the library's functions and one list macro that pairs each name with
 * its pointer type. EntryPoints expands the list into fields, and DeviceLibrary.cpp expands it
 * again to match names and to list them. A new row is therefore enough to have an entry point
 * looked up, while calling it conveniently also takes a wrapper in DeviceLibrary. The types must
 * agree with the library's real signatures, because binding copies a bare address and nothing can
 * check it.
 */
#pragma once
// The frame library's entry points, all with the C calling convention and
// 32-bit integers. The table is bound by name at run time; an entry point the
// library lacks stays null, and DeviceLibrary never calls through a null.

#include "devicelib/DeviceRecords.h"

extern "C" {
// The two callback types sit in the extern "C" block as well, because the library calls them
// across the same C boundary.
typedef void (*VexitraMouseCallback)(int type, int x, int y);
typedef void (*VexitraTuioCallback)(int endpointKey, int touchId, int eventType, float x,
                                    float y, int beginFrame, int commitFrame);

typedef int (*registerVexitraUSBEvent_t)(void* window);
typedef int (*getUSBConnectCount_t)(void);
// No buffer size is passed, so Name and Ver must each point to kDeviceTextSize (128) characters.
typedef int (*getDeviceinfo_t)(int index, char* Name, char* Ver, int* devicetype,
                               int* usbindexNo);
// VID and PID receive the USB vendor and product id, the same kind of values as kDirectUpgradeVid
// and kDirectUpgradePid.
typedef int (*getDeviceinfo2_t)(int index, char* Name, char* Ver, int* devicetype,
                                int* usbindexNo, int* VID, int* PID);
// The record pointers here and below travel without a size, so both sides must agree on the packed
// layouts: 40 bytes here, 50 for SysInfo, 96 for HostConfig and 85 for TouchParam.
typedef int (*getDeviceInfoST_t)(int index, vexitra::DeviceInfoST* info);
typedef int (*getSysInfo_t)(int usbindexNo, vexitra::SysInfo* info);
typedef int (*getHostConfig_t)(int device, vexitra::HostConfig* config);
typedef int (*setHostConfig_t)(int device, vexitra::HostConfig* config);
// Takes no record pointer, unlike setAllTouchParam; TouchParam blocks reach a window through the
// kMsgTouchParam message.
typedef int (*getAllTouchParam_t)(int usbindexNo);
typedef int (*setAllTouchParam_t)(int usbindexNo, vexitra::TouchParam* param);
typedef int (*getTouchParam_t)(int usbindexNo, int what);
// Three rows of the list share this type, so the compiler would not notice if two of their slots
// were swapped.
typedef int (*usbIndexCall_t)(int usbindexNo);  // allfirmWareParamSet, setBootMode, ...
typedef int (*setDump_t)(int usbindexNo, int code);
typedef int (*firmWareUpdate_t)(int usbindexNo, int byteCount);
typedef int (*writeRawData_t)(int zero, unsigned char* data, int byteCount);
typedef int (*setVexitraMouseCB_t)(VexitraMouseCallback callback);
typedef int (*setVexitraTuioCB_t)(VexitraTuioCallback callback);
// A call through this type is valid only for a function that takes nothing and returns int, so a
// row needs its real signature before anything calls it.
typedef int (*unusedEntry_t)(void);  // bound for completeness, never called
}

// Every entry point the programs know, as X(name, type). The order is the
// lookup order; the controller binds a subset in an order of its own.
#define VEXITRA_ENTRY_POINTS(X)                      \
    X(registerVexitraUSBEvent, registerVexitraUSBEvent_t) \
    X(getUSBConnectCount, getUSBConnectCount_t)      \
    X(getDeviceinfo, getDeviceinfo_t)                \
    X(getDeviceinfo2, getDeviceinfo2_t)              \
    X(getDeviceInfoST, getDeviceInfoST_t)            \
    X(getSysInfo, getSysInfo_t)                      \
    X(getHostConfig, getHostConfig_t)                \
    X(setHostConfig, setHostConfig_t)                \
    X(getAllTouchParam, getAllTouchParam_t)          \
    X(setAllTouchParam, setAllTouchParam_t)          \
    X(getTouchParam, getTouchParam_t)                \
    X(allfirmWareParamSet, usbIndexCall_t)           \
    X(setBootMode, usbIndexCall_t)                   \
    X(setDefaultfirmWareParam, usbIndexCall_t)       \
    X(setDump, setDump_t)                            \
    X(firmWareUpdate, firmWareUpdate_t)              \
    X(writeRawData, writeRawData_t)                  \
    X(setVexitraMouseCB, setVexitraMouseCB_t)        \
    X(setVexitraTuioCB, setVexitraTuioCB_t)          \
    X(getDLLVersion, unusedEntry_t)                  \
    X(allfirmWareParamRequest, unusedEntry_t)        \
    X(firmWareWriteParam, unusedEntry_t)             \
    X(setfirmWareParam, unusedEntry_t)               \
    X(resetDevice, unusedEntry_t)                    \
    X(setTouchParam, unusedEntry_t)                  \
    X(setVexitraMode, unusedEntry_t)                 \
    X(getUSBConnectCountMode, unusedEntry_t)         \
    X(setVexitraMultiCB, unusedEntry_t)              \
    X(libTest, unusedEntry_t)                        \
    X(setDataReadTargetDisplayID, unusedEntry_t)     \
    X(getUsbIndex, unusedEntry_t)                    \
    X(getDisplayID, unusedEntry_t)                   \
    X(isDllStart, unusedEntry_t)                     \
    X(VexitraInit, unusedEntry_t)                    \
    X(getPortConf, unusedEntry_t)                    \
    X(setPortConf, unusedEntry_t)                    \
    X(getMouseOption, unusedEntry_t)                 \
    X(setMouseOption, unusedEntry_t)                 \
    X(readiniConf, unusedEntry_t)                    \
    X(allreadiniConf, unusedEntry_t)                 \
    X(getSysState, unusedEntry_t)                    \
    X(getDump, unusedEntry_t)

namespace vexitra {

// Each field defaults to null, so EntryPoints{} is the empty table that release() assigns, and a
// fake can set just the entries it needs.
struct EntryPoints {
#define VEXITRA_DECLARE_ENTRY(name, type) type name = nullptr;
    // The getSysInfo row becomes a field getSysInfo of type getSysInfo_t. Field name and looked-up
    // symbol come from the same token, so renaming a row changes both.
    VEXITRA_ENTRY_POINTS(VEXITRA_DECLARE_ENTRY)
#undef VEXITRA_DECLARE_ENTRY
};

}  // namespace vexitra
