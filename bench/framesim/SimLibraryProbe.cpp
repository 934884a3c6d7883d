// The simulated frame library as a dialog program meets it under Windows:
// loaded by name, its notifications arriving at a real window. Measures what
// the programs feel and checks what they rely on, then prints one line per
// figure ("name value") and exits 0 when every check held.
//
//   framesim_probe dumps      the first frame's dump stream: the rate and
//                             the gaps, the pointer valid in the handler; the
//                             stream survives a window that is busy for a
//                             while; the library unloads cleanly from the
//                             window's thread while a stream runs
//   framesim_probe firmware N the first frame into its boot loader, an
//                             N-byte transfer paced by the acknowledgements
//                             (one piece per acknowledgement, as the upgrade
//                             program does), the stored image, the frame back
//                             in normal mode
//
// Expects VEXITRA_SIM (a frame of at least 4 X and 2 Y cells with
// "levels x=10,0,10,3 y=1,1" for dumps) and VEXITRA_SIM_HOME (firmware).

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using RegisterFn = int (*)(void*);
using DeviceInfo2Fn = int (*)(int, char*, char*, int*, int*, int*, int*);
using SysInfoFn = int (*)(int, void*);
using SetDumpFn = int (*)(int, int);
using UsbFn = int (*)(int);
using UpdateFn = int (*)(int, int);
using WriteRawFn = int (*)(int, unsigned char*, int);

struct Library {
    HMODULE module = nullptr;
    RegisterFn registerVexitraUSBEvent = nullptr;
    DeviceInfo2Fn getDeviceinfo2 = nullptr;
    SysInfoFn getSysInfo = nullptr;
    SetDumpFn setDump = nullptr;
    UsbFn setBootMode = nullptr;
    UpdateFn firmWareUpdate = nullptr;
    WriteRawFn writeRawData = nullptr;
};

template <typename Fn>
bool bind(HMODULE module, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    if (!fn) std::printf("missing_entry %s\n", name);
    return fn != nullptr;
}

Library g_lib;
HWND g_window = nullptr;
int g_failures = 0;

void check(bool condition, const char* what) {
    if (!condition) {
        std::printf("FAILED %s\n", what);
        ++g_failures;
    }
}

double nowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// ---- what the window receives ----

int g_connects = 0;
int g_lastCount = -1;
bool g_libraryGone = false;

int g_dumps = 0;
int g_badDumps = 0;
int g_lateDumps = 0;  // arrived after the library was released
std::size_t g_dumpSize = 0;
std::vector<double> g_dumpTimes;

std::vector<unsigned char> g_image;
std::size_t g_written = 0;
int g_acks = 0;
double g_lastAckMs = 0;

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case 0x503:
        ++g_connects;
        g_lastCount = static_cast<int>(wparam);
        return 0;
    case 0x504: {
        if (g_libraryGone) {
            ++g_lateDumps;  // the pointer must not be touched any more
            return 0;
        }
        g_dumpTimes.push_back(nowMs());
        ++g_dumps;
        const auto* dump = reinterpret_cast<const unsigned char*>(wparam);
        if (!dump) {
            ++g_badDumps;
            return 0;
        }
        // Read every byte, as the scope does: a dangling pointer shows here.
        unsigned sum = 0;
        for (std::size_t i = 0; i < g_dumpSize; ++i) sum += dump[i];
        const bool fixed = dump[7] == 10 && dump[8] == 0 && dump[9] == 10 && dump[10] == 3;
        if (!fixed || sum == 0) ++g_badDumps;
        return 0;
    }
    case 0x506:
        ++g_acks;
        g_lastAckMs = nowMs();
        if (g_written < g_image.size()) {
            const std::size_t k = g_image.size() - g_written < 32 ? g_image.size() - g_written : 32;
            g_lib.writeRawData(0, g_image.data() + g_written, static_cast<int>(k));
            g_written += k;
        }
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
}

// Handles messages until the condition holds or the time is up.
template <typename Condition>
bool pumpUntil(Condition condition, double timeoutMs) {
    const double deadline = nowMs() + timeoutMs;
    while (!condition()) {
        if (nowMs() > deadline) return false;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    return true;
}

void pumpFor(double ms) {
    pumpUntil([] { return false; }, ms);
}

bool openLibrary() {
    g_lib.module = LoadLibraryA("VexitraLib.dll");
    if (!g_lib.module) {
        std::printf("FAILED LoadLibrary %lu\n", GetLastError());
        return false;
    }
    bool ok = bind(g_lib.module, "registerVexitraUSBEvent", g_lib.registerVexitraUSBEvent);
    ok &= bind(g_lib.module, "getDeviceinfo2", g_lib.getDeviceinfo2);
    ok &= bind(g_lib.module, "getSysInfo", g_lib.getSysInfo);
    ok &= bind(g_lib.module, "setDump", g_lib.setDump);
    ok &= bind(g_lib.module, "setBootMode", g_lib.setBootMode);
    ok &= bind(g_lib.module, "firmWareUpdate", g_lib.firmWareUpdate);
    ok &= bind(g_lib.module, "writeRawData", g_lib.writeRawData);
    return ok;
}

struct FirstFrame {
    int type = -1, usb = -1;
};

FirstFrame firstFrame() {
    char name[128] = {}, ver[128] = {};
    FirstFrame f;
    int vid = 0, pid = 0;
    g_lib.getDeviceinfo2(0, name, ver, &f.type, &f.usb, &vid, &pid);
    return f;
}

int probeDumps() {
    unsigned char sysInfo[50] = {};
    const FirstFrame frame = firstFrame();
    check(g_lib.getSysInfo(frame.usb, sysInfo) != 0, "getSysInfo");
    const unsigned xCells = sysInfo[4] | sysInfo[5] << 8;
    const unsigned yCells = sysInfo[6] | sysInfo[7] << 8;
    g_dumpSize = 7 + xCells + yCells;
    check(xCells >= 4 && yCells >= 2, "cell counts");

    // A steady stream.
    check(g_lib.setDump(frame.usb, 0x13) == 0, "setDump start");
    pumpFor(2000);
    double maxGap = 0;
    for (std::size_t i = 1; i < g_dumpTimes.size(); ++i)
        if (g_dumpTimes[i] - g_dumpTimes[i - 1] > maxGap) maxGap = g_dumpTimes[i] - g_dumpTimes[i - 1];
    const double span = g_dumpTimes.size() > 1 ? g_dumpTimes.back() - g_dumpTimes.front() : 0;
    std::printf("dumps_in_2s %d\n", g_dumps);
    std::printf("dump_mean_interval_ms %.1f\n", g_dumps > 1 ? span / (g_dumps - 1) : 0.0);
    std::printf("dump_max_gap_ms %.1f\n", maxGap);
    check(g_dumps >= 10, "a steady stream");
    check(g_badDumps == 0, "every dump readable with its fixed levels");

    // A window that does not take messages for a while: the stream goes on.
    Sleep(400);
    const int beforeBusy = g_dumps;
    pumpFor(500);
    std::printf("dumps_after_busy_window %d\n", g_dumps - beforeBusy);
    check(g_dumps - beforeBusy >= 3, "stream resumes after a busy window");

    // What the scope does when its window goes: setDump(0, 0), and the
    // library is released only when that answers 0. The stream of the
    // selected frame still runs, and the window's thread is busy (dumps
    // waiting for it) when it releases the library.
    Sleep(150);
    const int stopAnswer = g_lib.setDump(0, 0);
    std::printf("setDump_0_0 %d\n", stopAnswer);
    check(stopAnswer == 0, "setDump(0, 0) answers 0");
    const double before = nowMs();
    FreeLibrary(g_lib.module);
    g_libraryGone = true;
    std::printf("unload_ms %.1f\n", nowMs() - before);
    pumpFor(500);  // a dump thread left running in unmapped code would crash here
    std::printf("dumps_after_unload %d\n", g_lateDumps);
    return 0;
}

int probeFirmware(int bytes) {
    const char* home = std::getenv("VEXITRA_SIM_HOME");
    const FirstFrame frame = firstFrame();
    check(frame.type != 2, "starts in normal mode");

    const int connects = g_connects;
    double t0 = nowMs();
    g_lib.setBootMode(frame.usb);
    check(pumpUntil([&] { return g_connects >= connects + 2; }, 10000), "left and came back");
    std::printf("boot_switch_ms %.1f\n", nowMs() - t0);
    const FirstFrame loader = firstFrame();
    check(loader.type == 2, "came back as boot loader");
    check(loader.usb == frame.usb, "same usbindexNo");

    g_image.resize(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < g_image.size(); ++i)
        g_image[i] = static_cast<unsigned char>((i * 31) ^ (i >> 9));
    const int pieces = (bytes + 31) / 32;
    const int connectsBefore = g_connects;
    t0 = nowMs();
    g_lib.firmWareUpdate(loader.usb, bytes);
    check(pumpUntil([&] { return g_acks >= pieces + 1; }, 120000), "every piece acknowledged");
    const double transferMs = g_lastAckMs - t0;
    std::printf("acks %d\n", g_acks);
    std::printf("transfer_ms %.1f\n", transferMs);
    std::printf("per_piece_us %.1f\n", pieces ? 1000.0 * transferMs / pieces : 0.0);
    check(g_acks == pieces + 1, "one acknowledgement per piece and one to start");

    check(pumpUntil([&] { return g_connects >= connectsBefore + 2; }, 10000),
          "restarted after the transfer");
    check(firstFrame().type != 2, "back in normal mode");
    if (home) {
        std::string path = std::string(home) + "/firmware-" + std::to_string(loader.usb) + ".bin";
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> stored((std::istreambuf_iterator<char>(in)),
                                                std::istreambuf_iterator<char>());
        check(stored == g_image, "stored image equals the one sent");
    }
    FreeLibrary(g_lib.module);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const std::string mode = argc > 1 ? argv[1] : "dumps";

    WNDCLASSA wc = {};
    wc.lpfnWndProc = windowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "FramesimProbe";
    RegisterClassA(&wc);
    g_window = CreateWindowA("FramesimProbe", "probe", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                             wc.hInstance, nullptr);
    if (!g_window || !openLibrary()) return 2;

    g_lib.registerVexitraUSBEvent(g_window);
    if (!pumpUntil([] { return g_connects > 0; }, 5000) || g_lastCount < 1) {
        std::printf("FAILED no frame reported\n");
        return 2;
    }
    if (mode == "firmware")
        probeFirmware(argc > 2 ? std::atoi(argv[2]) : 262143);
    else
        probeDumps();
    std::printf("failures %d\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
