// A firmware file as Flashwell finds it: any bytes, any length, empty and
// longer than the image buffer included. Reading must never write past the
// 262143-byte buffer and must refuse what does not fit; an accepted file must
// go to the boot loader whole, in pieces of 1..32 bytes that stay inside the
// image, and the transfer must end.
//
// Input: the file's bytes, except that an input starting with 0xFF 0xFF
// stands for a file near the buffer's size (262140 + input[2] % 8 bytes,
// the rest of the input repeated), so the boundary is always in reach.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "firmware/FirmwareImage.h"
#include "firmware/FlashwellDlg.h"
#include "firmware/PassPhrase.h"
#include "firmware/resource.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/FirmwareCipher.h"
#include "tests/support/FakeDialogHost.h"
#include "tests/support/FakeFrameLibrary.h"

using fuzzcheck::require;

namespace {

std::vector<std::uint8_t> fileFrom(const std::uint8_t* data, std::size_t size) {
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xFF) {
        const std::size_t length = 262140 + data[2] % 8;
        std::vector<std::uint8_t> file(length);
        const std::uint8_t* pattern = data + 3;
        const std::size_t patternSize = size - 3;
        for (std::size_t i = 0; i < length; ++i)
            file[i] = patternSize ? pattern[i % patternSize] : static_cast<std::uint8_t>(i);
        return file;
    }
    return std::vector<std::uint8_t>(data, data + size);
}

void checkPlan(std::size_t length) {
    int remaining = static_cast<int>(length), written = 0;
    std::size_t total = 0;
    for (;;) {
        const firmware::Piece p = firmware::takePiece(remaining, written);
        if (p.length == 0) break;
        require(p.length >= 1 && p.length <= firmware::kPieceSize, "pieces hold 1..32 bytes");
        require(p.offset >= 0 && static_cast<std::size_t>(p.offset) + p.length <= length,
                "pieces stay inside the image");
        total += static_cast<std::size_t>(p.length);
    }
    require(total == length && remaining == 0, "the pieces cover the image exactly");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzzcheck::silenceStdout(), true);
    (void)quiet;
    static const std::string path = "/tmp/firmware_file_fuzz_" + std::to_string(::getpid()) + ".enc";

    const std::vector<std::uint8_t> file = fileFrom(data, size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const bool fits = file.size() <= firmware::kImageCapacity;

    // The reader alone, into a buffer of exactly the image's size (the
    // sanitizer sees any write past it).
    auto buffer = std::make_unique<std::uint8_t[]>(firmware::kImageCapacity);
    const firmware::ReadResult read = firmware::readImageFile(path, buffer.get(), firmware::kImageCapacity);
    require(read.status == (fits ? firmware::ReadStatus::Ok : firmware::ReadStatus::TooLarge),
            "a file is read when it fits and refused when it does not");
    if (fits) {
        require(read.size == file.size(), "the whole file is read");
        platform::rc4Md5Apply(firmware::firmwarePassPhrase(), buffer.get(), read.size);
        checkPlan(read.size);
    }

    // The program's own path: choose the file, upgrade, acknowledge until done.
    testsupport::FakeFrameLibrary lib;
    testsupport::FakeFrame bootLoader;
    bootLoader.devicetype = 2;
    bootLoader.usbindexNo = 3;
    lib.addFrame(bootLoader);
    testsupport::FakeDialogHost host;
    host.setApplicationName("FlashwellX");
    CFlashwellDlg dlg;
    dlg.setLibraryLoader([&lib] { return lib.makeLibrary(); });
    host.init(dlg);
    dlg.OnLibraryMessage(0x503, 1);
    host.clickRow(dlg, IDC_DEVICE_LIST, 0);
    host.queueFileDialogAnswer(path);
    host.click(dlg, IDC_SELECT_FILE);
    host.click(dlg, IDC_UPGRADE);
    require(lib.callsOf("firmWareUpdate").size() == (fits ? 1u : 0u),
            "a transfer starts exactly when the file fits");
    int acks = 0;
    while (fits && !dlg.m_bCompleted) {
        require(++acks <= 8193, "a transfer ends after at most 8193 acknowledgements");
        dlg.OnLibraryMessage(0x506, 0);
    }
    if (fits) {
        require(lib.rawData().size() == file.size(), "the boot loader gets the whole image");
        require(std::equal(lib.rawData().begin(), lib.rawData().end(), buffer.get()),
                "the boot loader gets the deciphered image");
    }
    std::remove(path.c_str());
    return 0;
}
