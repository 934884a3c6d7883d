#pragma once
// Flashwell's dialog on a fake host seeded from its form, wired to a fake
// frame library, started the way the program starts. Acknowledgements and
// device changes are the test's to deliver, as the library would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "firmware/FlashwellDlg.h"
#include "firmware/PassPhrase.h"
#include "firmware/resource.h"
#include "platform/FirmwareCipher.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"

namespace firmwaretest {

inline constexpr const char* kRcPath = "firmware/Flashwell.rc";

inline testsupport::FakeFrame makeFrame(int usb, int devicetype, const std::string& name = "") {
    testsupport::FakeFrame f;
    f.usbindexNo = usb;
    f.devicetype = devicetype;
    f.name = name.empty() ? "Frame " + std::to_string(usb) + "/IR" : name;
    f.version = "3." + std::to_string(usb);
    return f;
}

// Bytes that look like an image: every value, in an order of their own.
inline std::vector<std::uint8_t> sampleImage(std::size_t size) {
    std::vector<std::uint8_t> image(size);
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<std::uint8_t>((i * 131 + (i >> 8) * 7) & 0xFF);
    return image;
}

class FlashwellTest : public ::testing::Test {
protected:
    FlashwellTest() : host(testsupport::FakeDialogHost::fromTemplate(kRcPath, IDD_FLASHWELL_DIALOG)) {
        dlg.setLibraryLoader([this] { return lib.makeLibrary(); });
        dlg.setViewInterval(0);  // every line and position shown as it comes
        lib.setReceiver(&dlg);
    }

    void start(const std::string& applicationName = "Flashwell") {
        host->setApplicationName(applicationName);
        host->init(dlg);
    }
    // The library announces the attached frames.
    void connect() { dlg.OnLibraryMessage(0x503, lib.frames().size()); }
    void ack() { dlg.OnLibraryMessage(0x506, 0); }
    void click(int id) { host->click(dlg, id); }
    void clickRow(int row) { host->clickRow(dlg, IDC_DEVICE_LIST, row); }
    std::vector<std::string> messages() const { return host->messageTexts(); }
    std::string log() const { return host->control(IDC_LOG)->richText; }
    bool enabled(int id) const { return host->isEnabled(id); }

    // An enciphered file of the plain image, as fwpack makes it.
    std::string writeEncrypted(const std::string& name, std::vector<std::uint8_t> plain) {
        platform::rc4Md5Apply(firmware::firmwarePassPhrase(), plain.data(), plain.size());
        return writeRaw(name, plain);
    }
    std::string writeRaw(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        // In a folder of the test's own: tests that run at once (ctest -j)
        // share the temporary folder, and several write a file of the same
        // name, whose file name the dialog shows.
        std::string test = "fw";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            test = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : test)
            if (c == '/') c = '_';
        const std::string folder = ::testing::TempDir() + test;
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // One boot loader listed, its row clicked, the file chosen.
    void bootLoaderWithFile(const std::string& path, const std::string& app = "Flashwell") {
        lib.addFrame(makeFrame(5, 2, "Vexitra Touch Bootloader UTB"));
        start(app);
        connect();
        clickRow(0);
        host->queueFileDialogAnswer(path);
        click(IDC_SELECT_FILE);
    }

    // A transfer of 200 bytes cut short after two pieces: the frame went
    // away and came back, and its row is clicked again.
    void interruptedTransfer() {
        bootLoaderWithFile(writeEncrypted("old.enc", sampleImage(200)));
        click(IDC_UPGRADE);
        ack();
        ack();
        ASSERT_EQ(lib.callsOf("writeRawData").size(), 2u);
        connect();
        clickRow(0);
    }

    // Answers acknowledgements until the transfer reports completion.
    int ackUntilComplete(int limit = 20000) {
        int acks = 0;
        while (!dlg.m_bCompleted && acks < limit) {
            ack();
            ++acks;
        }
        return acks;
    }

    testsupport::FakeFrameLibrary lib;
    std::unique_ptr<testsupport::FakeDialogHost> host;
    CFlashwellDlg dlg;
};

}  // namespace firmwaretest
