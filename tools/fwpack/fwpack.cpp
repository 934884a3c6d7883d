// fwpack: makes and opens Flashwell's firmware files.
//
//   fwpack encrypt PLAIN ENC   enciphers the plain image PLAIN into ENC
//   fwpack decrypt ENC PLAIN   deciphers ENC into PLAIN
//
// The cipher, its key and the file size limit are Flashwell's own (the pass
// phrase comes from VEXITRA_FW_PASSPHRASE, else the built-in default), so a
// file made here is exactly what the program streams to the boot loader.
// Exit codes: 0 done; 1 a file that cannot be read, is too large or cannot
// be written, or a failing cipher step; 2 wrong arguments.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "firmware/FirmwareImage.h"
#include "firmware/PassPhrase.h"
#include "platform/FirmwareCipher.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: fwpack encrypt PLAIN ENC\n"
                 "       fwpack decrypt ENC PLAIN\n"
                 "The pass phrase is taken from %s when set, else the built-in default.\n",
                 firmware::kPassPhraseVariable);
    return 2;
}

bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        out.close();
        if (out) return true;
    }
    // A half-written file must not pass for a good one.
    std::remove(path.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return usage();
    const std::string mode = argv[1];
    if (mode != "encrypt" && mode != "decrypt") return usage();
    const std::string input = argv[2];
    const std::string output = argv[3];

    auto buffer = std::make_unique<std::uint8_t[]>(firmware::kImageCapacity);
    const firmware::ReadResult read =
        firmware::readImageFile(input, buffer.get(), firmware::kImageCapacity);
    switch (read.status) {
    case firmware::ReadStatus::Ok:
        break;
    case firmware::ReadStatus::OpenFailed:
        std::fprintf(stderr, "fwpack: cannot read %s: missing, not a file, or not readable\n",
                     input.c_str());
        return 1;
    case firmware::ReadStatus::TooLarge:
        std::fprintf(stderr, "fwpack: %s is too large: %lld bytes, a firmware image holds at most %lu\n",
                     input.c_str(), static_cast<long long>(read.fileSize),
                     static_cast<unsigned long>(firmware::kImageCapacity));
        return 1;
    case firmware::ReadStatus::ReadFailed:
        std::fprintf(stderr, "fwpack: reading %s failed part way\n", input.c_str());
        return 1;
    }

    // RC4 is its own inverse: both directions apply the same key stream.
    const platform::CipherStatus status =
        platform::rc4Md5Apply(firmware::firmwarePassPhrase(), buffer.get(), read.size);
    if (status != platform::CipherStatus::Done) {
        std::fprintf(stderr, "fwpack: %s\n", firmware::cipherFailureMessage(status).c_str());
        return 1;
    }
    if (!writeFile(output, buffer.get(), read.size)) {
        std::fprintf(stderr, "fwpack: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("fwpack: %s %s -> %s (%lu bytes)\n", mode == "encrypt" ? "enciphered" : "deciphered",
                input.c_str(), output.c_str(), static_cast<unsigned long>(read.size));
    return 0;
}
