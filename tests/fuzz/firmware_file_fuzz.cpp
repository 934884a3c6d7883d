// A firmware file as Flashwell finds it: any bytes, any length, empty and
// longer than the image buffer included. Reading must never write past the
// 262143-byte buffer and must refuse what does not fit; an accepted file must
// go to the boot loader whole, in pieces of 1..32 bytes that stay inside the
// image, and the transfer must end.
//
// Transfers of more than 32 pieces are acknowledged piece by piece at their
// start and at their end; the middle is stepped over.
//
// Input: the file's bytes, except that an input starting with 0xFF 0xFF
// stands for a file near the buffer's size (262140 + input[2] % 8 bytes,
// the rest of the input repeated), so the boundary is always in reach.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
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

// The file of this input; the vector is kept from run to run, as a fresh
// one near the buffer's size would cost more than the run itself.
const std::vector<std::uint8_t>& fileFrom(const std::uint8_t* data, std::size_t size) {
    static std::vector<std::uint8_t> file;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xFF) {
        file.resize(262140 + data[2] % 8);
        const std::uint8_t* pattern = data + 3;
        const std::size_t patternSize = size - 3;
        for (std::size_t i = 0; i < file.size(); ++i)
            file[i] = patternSize ? pattern[i % patternSize] : static_cast<std::uint8_t>(i);
    } else {
        file.assign(data, data + size);
    }
    return file;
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

// Transfers longer than this are acknowledged at their start and their end
// only: the pieces in between are all alike, and a full-size image takes
// 8193 acknowledgements, more than the rest of a run together.
constexpr int kAcksAtEachEnd = 16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzzcheck::silenceStdout(), true);
    (void)quiet;
    static const std::string path = fuzzcheck::scratchDirectory() + "firmware.enc";

    const std::vector<std::uint8_t>& file = fileFrom(data, size);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    const bool fits = file.size() <= firmware::kImageCapacity;

    // The reader alone, into a buffer of exactly the image's size (the
    // sanitizer sees any write past it); made once, as the dialog's is.
    static const std::unique_ptr<std::uint8_t[]> buffer =
        std::make_unique<std::uint8_t[]>(firmware::kImageCapacity);
    const firmware::ReadResult read = firmware::readImageFile(path, buffer.get(), firmware::kImageCapacity);
    require(read.status == (fits ? firmware::ReadStatus::Ok : firmware::ReadStatus::TooLarge),
            "a file is read when it fits and refused when it does not");
    if (fits) {
        require(read.size == file.size(), "the whole file is read");
        platform::rc4Md5Apply(firmware::firmwarePassPhrase(), buffer.get(), read.size);
        checkPlan(read.size);
    }

    // The program's own path: choose the file, upgrade, acknowledge until
    // done. One dialog serves every run, as one program serves many frames:
    // each run gives it a fresh window and a device change, which ends
    // whatever the last run left under way.
    static testsupport::FakeFrameLibrary* const lib = [] {
        auto* made = new testsupport::FakeFrameLibrary;
        testsupport::FakeFrame bootLoader;
        bootLoader.devicetype = 2;
        bootLoader.usbindexNo = 3;
        made->addFrame(bootLoader);
        return made;
    }();
    static CFlashwellDlg* const dlg = [] {
        auto* made = new CFlashwellDlg;
        made->setLibraryLoader([] { return lib->makeLibrary(); });
        return made;
    }();
    testsupport::FakeDialogHost host;
    host.setApplicationName("FlashwellX");
    host.init(*dlg);
    lib->clearCalls();
    dlg->OnLibraryMessage(0x503, 1);
    host.clickRow(*dlg, IDC_DEVICE_LIST, 0);
    host.queueFileDialogAnswer(path);
    host.click(*dlg, IDC_SELECT_FILE);
    host.click(*dlg, IDC_UPGRADE);
    require(lib->callsOf("firmWareUpdate").size() == (fits ? 1u : 0u),
            "a transfer starts exactly when the file fits");
    if (!fits) return 0;

    const int total = static_cast<int>(file.size());
    int acks = 0;
    std::size_t skippedFrom = 0, skippedTo = 0;
    while (!dlg->m_bCompleted) {
        require(++acks <= 8193, "a transfer ends after at most 8193 acknowledgements");
        if (acks == kAcksAtEachEnd + 1 && dlg->m_nRemaining > kAcksAtEachEnd * firmware::kPieceSize) {
            skippedFrom = static_cast<std::size_t>(dlg->m_nWritten);
            dlg->m_nRemaining = kAcksAtEachEnd * firmware::kPieceSize - 7;
            dlg->m_nWritten = total - dlg->m_nRemaining;
            skippedTo = static_cast<std::size_t>(dlg->m_nWritten);
        }
        dlg->OnLibraryMessage(0x506, 0);
    }
    std::vector<std::uint8_t> expected(buffer.get(), buffer.get() + skippedFrom);
    expected.insert(expected.end(), buffer.get() + skippedTo, buffer.get() + read.size);
    require(dlg->m_nWritten == total, "the transfer ends at the end of the image");
    require(lib->rawData() == expected, "the boot loader gets the deciphered image");
    return 0;
}
