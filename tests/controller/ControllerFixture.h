#pragma once
// A controller main dialog on a fake host seeded from its form, wired to a
// fake frame library, started the way the program starts.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controller/VexitraControllerDlg.h"
#include "controller/resource.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"

namespace controllertest {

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
    std::vector<std::string> messages() const { return host->messageTexts(); }

    testsupport::FakeFrameLibrary lib;
    std::unique_ptr<testsupport::FakeDialogHost> host;
    CVexitraControllerDlg dlg;
};

}  // namespace controllertest
