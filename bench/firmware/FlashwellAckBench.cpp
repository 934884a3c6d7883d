// Flashwell's own cost per acknowledgement over a full-size transfer: the
// real dialog in the Win32 shell (progress bar, rich edit log, trace lines),
// with a library in this process that posts the next acknowledgement the
// moment a piece is written, so the time is the program's and the window
// system's, not a device's. Prints the total, the cost per piece, and the
// cost per piece over the first and the last tenth of the transfer (a log
// that slows down as it grows shows there).
//
//   flashwell_ack_bench [bytes]      (default 262143, the largest image)
//
// FLASHWELL_BENCH_VIEW_MS sets how often the dialog shows its progress (its
// own default otherwise); FLASHWELL_BENCH_PARTS=1 also times the parts of a
// step alone (bar position, log line, trace line, list query) at the end.
// Results go to standard error; the dialog's trace lines to standard output.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "devicelib/DeviceLibrary.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FlashwellDlg.h"
#include "firmware/PassPhrase.h"
#include "firmware/resource.h"
#include "platform/FirmwareCipher.h"

namespace {

HWND g_window = nullptr;
long long g_received = 0;
std::vector<LARGE_INTEGER> g_stamps;  // one per acknowledgement sent

void stampAndAck() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    g_stamps.push_back(now);
    PostMessageA(g_window, 0x506, 0, 0);
}

int registerWindow(void* window) {
    g_window = static_cast<HWND>(window);
    PostMessageA(g_window, 0x503, 1, 0);
    return 1;
}
int deviceInfo(int, char* name, char* ver, int* type, int* usb, int* vid, int* pid) {
    std::strcpy(name, "Vexitra Touch Bootloader UTB");
    std::strcpy(ver, "1.0");
    *type = 2;
    *usb = 1;
    *vid = 0x1FF7;
    *pid = 0x0013;
    return 1;
}
int firmWareUpdate(int, int) {
    stampAndAck();
    return 0;
}
int writeRawData(int, unsigned char*, int count) {
    g_received += count;
    stampAndAck();
    return 0;
}
int usbCall(int) { return 0; }

// User and kernel time of this process so far, in microseconds: what the
// program itself spent, whatever else the machine runs.
double processCpuUs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
    auto value = [](FILETIME t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 10.0;
    };
    return value(kernel) + value(user);
}

class BenchDlg : public CFlashwellDlg {
public:
    explicit BenchDlg(std::string path) : path_(std::move(path)) {}
    void OnLibraryMessage(unsigned message, std::uintptr_t wparam) override {
        CFlashwellDlg::OnLibraryMessage(message, wparam);
        if (message == 0x503 && !started_) {
            started_ = true;
            host().listSelectRow(IDC_DEVICE_LIST, 0);
            m_strPath = path_;
            m_strFileName = firmware::fileNameOf(path_);
            QueryPerformanceCounter(&start_);
            cpuStart_ = processCpuUs();
            StartUpgrade();
        } else if (message == 0x506 && m_bCompleted && !done_) {
            done_ = true;
            QueryPerformanceCounter(&end_);
            cpuEnd_ = processCpuUs();
            finalPosition_ = host().pos(IDC_PROGRESS);
            if (std::getenv("FLASHWELL_BENCH_PARTS")) measureParts();
            host().endDialog(1);
        }
    }
    // The parts of one acknowledgement's work, each alone, 500 times.
    void measureParts() {
        LARGE_INTEGER f, a, b;
        QueryPerformanceFrequency(&f);
        auto report = [&](const char* what) {
            QueryPerformanceCounter(&b);
            std::fprintf(stderr, "%-12s %.1f us each\n", what,
                         1e6 * double(b.QuadPart - a.QuadPart) / double(f.QuadPart) / 50);
        };
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) host().setPos(IDC_PROGRESS, i);
        report("setPos");
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) AppendLog(" --Written byte = 123456-- ", platform::rgb(255, 0, 0));
        report("AppendLog");
        HWND log = GetDlgItem(static_cast<HWND>(host().windowHandle()), IDC_LOG);
        HWND bar = GetDlgItem(static_cast<HWND>(host().windowHandle()), IDC_PROGRESS);
        SendMessageA(log, WM_SETREDRAW, FALSE, 0);
        SendMessageA(bar, WM_SETREDRAW, FALSE, 0);
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) AppendLog(" --Written byte = 123456-- ", platform::rgb(255, 0, 0));
        report("AppendLog no redraw");
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) host().setPos(IDC_PROGRESS, i);
        report("setPos no redraw");
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) SendMessageA(log, EM_SCROLLCARET, 0, 0);
        report("scrollcaret no redraw");
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) GetWindowTextLengthA(log);
        report("textlength");
        SendMessageA(log, WM_SETREDRAW, TRUE, 0);
        SendMessageA(bar, WM_SETREDRAW, TRUE, 0);
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) { std::fputs("firmware ack\n", stdout); std::fflush(stdout); }
        report("trace");
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 50; ++i) host().listSelectionMark(IDC_DEVICE_LIST);
        report("selection");
    }
    LARGE_INTEGER start_{}, end_{};
    double cpuStart_ = 0, cpuEnd_ = 0;
    bool done_ = false;
    int finalPosition_ = 0;

private:
    std::string path_;
    bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const long long bytes = argc > 1 ? std::atoll(argv[1]) : static_cast<long long>(firmware::kImageCapacity);
    if (bytes < 0 || bytes > static_cast<long long>(firmware::kImageCapacity)) {
        std::fprintf(stderr, "bytes: 0..%lu\n", static_cast<unsigned long>(firmware::kImageCapacity));
        return 2;
    }
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    const std::string path = std::string(dir) + "flashwell_ack_bench.enc";
    std::vector<std::uint8_t> image(static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
    platform::rc4Md5Apply(firmware::firmwarePassPhrase(), image.data(), image.size());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    vexitra::EntryPoints table;
    table.registerVexitraUSBEvent = &registerWindow;
    table.getDeviceinfo2 = &deviceInfo;
    table.firmWareUpdate = &firmWareUpdate;
    table.writeRawData = &writeRawData;
    table.setBootMode = &usbCall;
    table.setDefaultfirmWareParam = &usbCall;
    g_stamps.reserve(9000);

    BenchDlg dlg(path);
    dlg.setLibraryLoader([&] { return std::make_unique<vexitra::DeviceLibrary>(table); });
    if (const char* view = std::getenv("FLASHWELL_BENCH_VIEW_MS"))
        dlg.setViewInterval(static_cast<unsigned>(std::atoi(view)));
    // The dialog's trace lines are part of its cost; they go where stdout goes.
    platform::runDialogApplication(dlg);
    DeleteFileA(path.c_str());

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    auto us = [&](LARGE_INTEGER a, LARGE_INTEGER b) {
        return 1e6 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(frequency.QuadPart);
    };
    if (!dlg.done_) {
        std::fprintf(stderr, "the transfer did not complete\n");
        return 1;
    }
    const std::size_t pieces = g_stamps.size() > 0 ? g_stamps.size() - 1 : 0;
    const double total = us(dlg.start_, dlg.end_);
    std::fprintf(stderr, "image %lld bytes, %zu pieces, received %lld bytes, progress %d\n", bytes,
                 pieces, g_received, dlg.finalPosition_);
    std::fprintf(stderr, "total %.1f ms, %.1f us per acknowledgement\n", total / 1000.0,
                 pieces ? total / static_cast<double>(pieces + 1) : 0.0);
    std::fprintf(stderr, "process CPU %.1f ms, %.1f us per acknowledgement\n",
                 (dlg.cpuEnd_ - dlg.cpuStart_) / 1000.0,
                 (dlg.cpuEnd_ - dlg.cpuStart_) / static_cast<double>(pieces + 1));
    if (pieces >= 20) {
        const std::size_t tenth = pieces / 10;
        std::fprintf(stderr, "first tenth %.1f us per piece, last tenth %.1f us per piece\n",
                     us(g_stamps[0], g_stamps[tenth]) / static_cast<double>(tenth),
                     us(g_stamps[pieces - tenth], g_stamps[pieces]) / static_cast<double>(tenth));
    }
    return g_received == bytes ? 0 : 1;
}
