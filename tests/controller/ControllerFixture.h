#pragma once
// A controller main dialog on a fake host seeded from its form, wired to a
// fake frame library, started the way the program starts.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controller/VexitraControllerDlg.h"
#include "controller/resource.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"
#include "tests/support/RcTemplate.h"
#include "tests/support/SteppingHost.h"

namespace controllertest {

// The packed records' fields may sit at odd addresses, where a pointer or a
// reference to them is undefined; gtest's assertions take references. Tests
// compare scalar fields as values (unary plus) and arrays through copies.
template <typename T, std::size_t N>
std::vector<T> fieldArray(const void* record, std::size_t offset) {
    std::vector<T> values(N);
    std::memcpy(values.data(), static_cast<const unsigned char*>(record) + offset, N * sizeof(T));
    return values;
}
inline std::vector<std::int32_t> calibrationOf(const vexitra::TouchParam& p) {
    return fieldArray<std::int32_t, 7>(&p, offsetof(vexitra::TouchParam, Calibration));
}
inline std::vector<std::uint16_t> touchAreaOf(const vexitra::TouchParam& p) {
    return fieldArray<std::uint16_t, 4>(&p, offsetof(vexitra::TouchParam, TouchArea));
}
inline std::vector<float> displayCalibrationOf(const vexitra::HostConfig& c) {
    return fieldArray<float, 6>(&c, offsetof(vexitra::HostConfig, DisplayCalibration));
}

inline constexpr const char* kRcPath = "controller/VexitraController.rc";

inline testsupport::FakeFrame makeFrame(int usb, const vexitra::TouchParam& param,
                                        const std::string& name = "") {
    testsupport::FakeFrame f;
    f.usbindexNo = usb;
    f.name = name.empty() ? "Frame " + std::to_string(usb) + "/IR" : name;
    f.version = "2." + std::to_string(usb);
    f.config = testsupport::sampleHostConfig(usb);
    f.param = param;
    return f;
}

class ControllerTest : public ::testing::Test {
protected:
    ControllerTest()
        : host(testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_VEXITRACONTROLLER_DIALOG)) {
        dlg.setLibraryLoader([this] { return lib.makeLibrary(); });
        dlg.setOsVersion({true, 2, 6, 1});  // Windows 7
        lib.setReceiver(&dlg);
    }

    void start(const std::string& applicationName = "VexitraController") {
        host->setApplicationName(applicationName);
        host->init(dlg);
    }
    // The library announces the attached frames.
    void connect() {
        dlg.OnLibraryMessage(0x503, lib.frames().size());
    }
    void click(int id) { host->click(dlg, id); }
    // Replaces the host (before start) with one that can act inside pauses
    // and message boxes.
    testsupport::SteppingHost& useSteppingHost() {
        auto stepping = std::make_unique<testsupport::SteppingHost>(
            testsupport::RcFile::load(std::string(VEXITRA_SOURCE_DIR) + "/" + kRcPath),
            IDD_VEXITRACONTROLLER_DIALOG);
        testsupport::SteppingHost& h = *stepping;
        host = std::move(stepping);
        return h;
    }
    std::vector<std::string> messages() const { return host->messageTexts(); }

    testsupport::FakeFrameLibrary lib;
    std::unique_ptr<testsupport::FakeDialogHost> host;
    CVexitraControllerDlg dlg;
};

}  // namespace controllertest
