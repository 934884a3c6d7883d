// The firmware image: the cipher against vectors worked out apart from it
// (MD5 of RFC 1321, RC4 as RFC 6229 specifies it, computed by a separate
// script), the pass-phrase setting, reading a file into the fixed buffer and
// cutting the image into boot-loader pieces.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "firmware/FirmwareImage.h"
#include "firmware/PassPhrase.h"
#include "platform/FirmwareCipher.h"

namespace {

// Two digits make one byte, so "2be4" gives 0x2b, 0xe4. The condition i + 1 < size drops an odd
// last digit instead of reading past the end.
std::vector<std::uint8_t> fromHex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Takes the characters without a terminating zero: "Vexitra firmware image" gives 22 bytes, which
// matches the 44 hex digits expected for it below.
std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The name is not made unique per test or process, so tests that may run at the same time must
// pass different names.
std::string tempPath(const std::string& name) { return ::testing::TempDir() + "fw_" + name; }

// Replaces an existing file of that name. The stream is closed when the function returns, so the
// caller can read the complete content back through the path.
std::string writeFile(const std::string& name, const std::vector<std::uint8_t>& data) {
    const std::string path = tempPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return path;
}

// Keeps VEXITRA_FW_PASSPHRASE as it was around a test.
class PassPhraseVariable {
public:
    // The value is copied because a later setenv or unsetenv may invalidate the pointer getenv
    // returned.
    PassPhraseVariable() {
        const char* v = std::getenv(firmware::kPassPhraseVariable);
        if (v) saved_ = v;
        had_ = v != nullptr;
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests in the process see the
    // environment they started with.
    ~PassPhraseVariable() {
        if (had_) setenv(firmware::kPassPhraseVariable, saved_.c_str(), 1);
        else unsetenv(firmware::kPassPhraseVariable);
    }
    void set(const char* value) { setenv(firmware::kPassPhraseVariable, value, 1); }
    void clear() { unsetenv(firmware::kPassPhraseVariable); }

private:
    std::string saved_;
    // Tells a variable that was unset from one that was set but empty; saved_ is empty in both
    // cases.
    bool had_ = false;
};

// Spelled out here instead of taken from defaultPassPhrase(), so that changing the built-in
// default fails a test. The key is derived from the phrase, so a different default would no longer
// decipher files made with this one.
const char* const kDefaultPhrase = "{6B1F3A08-4D2A-4E41-9A5D-B2F1C0E7734C}";

// ---------------------------------------------------------------- cipher

struct CipherVector {
    const char* what;
    std::string phrase;
    std::vector<std::uint8_t> input;
    std::string expectedHex;
};

TEST(FirmwareCipher, MatchesIndependentlyComputedVectors) {
    // Key = MD5(phrase) in full (16 bytes); MD5("abc") is RFC 1321's
    // 900150983cd24fb0d6963f7d28e17f72, and zeros show the bare key stream.
    const CipherVector vectors[] = {
        {"key stream of MD5(\"abc\")", "abc", std::vector<std::uint8_t>(32, 0),
         "2be4e9c0308482ea75ae551293fbbdad4c97c516b61dc20e825290767707d33a"},
        {"default phrase, known text", kDefaultPhrase, bytesOf("Vexitra firmware image"),
         "3fdcd522597508db95af8edfc23cce8e4464aefc6ffe"},
    };
    for (const auto& v : vectors) {
        // The cipher works in place, so it gets a copy and v.input stays available for the
        // comparison after the second pass.
        std::vector<std::uint8_t> data = v.input;
        ASSERT_EQ(platform::rc4Md5Apply(v.phrase, data.data(), data.size()),
                  platform::CipherStatus::Done)
            << v.what;
        EXPECT_EQ(data, fromHex(v.expectedHex)) << v.what;
        // RC4 is its own inverse.
        ASSERT_EQ(platform::rc4Md5Apply(v.phrase, data.data(), data.size()),
                  platform::CipherStatus::Done);
        EXPECT_EQ(data, v.input) << v.what;
    }
}

TEST(FirmwareCipher, EmptyInputIsDoneAndUnchanged) {
    // A null pointer is allowed as long as the length is 0. The second call passes a real byte
    // with length 0 and expects it untouched.
    EXPECT_EQ(platform::rc4Md5Apply(kDefaultPhrase, nullptr, 0), platform::CipherStatus::Done);
    std::uint8_t one = 0x5A;
    EXPECT_EQ(platform::rc4Md5Apply(kDefaultPhrase, &one, 0), platform::CipherStatus::Done);
    EXPECT_EQ(one, 0x5A);
}

TEST(FirmwareCipher, SameBytesTwiceGiveTheSamePlaintext) {
    // The key stream starts over for every file.
    std::vector<std::uint8_t> file(1000);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i * 7 + 3);
    std::vector<std::uint8_t> first = file, second = file;
    platform::rc4Md5Apply(kDefaultPhrase, first.data(), first.size());
    platform::rc4Md5Apply(kDefaultPhrase, second.data(), second.size());
    EXPECT_EQ(first, second);
    // Without this check a cipher that did nothing would pass, since two unchanged copies are
    // equal too.
    EXPECT_NE(first, file);
}

TEST(FirmwareCipher, FailureMessagesNameTheStep) {
    using platform::CipherStatus;
    // Done gives an empty text, so the result can be tested for emptiness. The other texts carry
    // the names of Windows CryptoAPI functions and are compared literally.
    EXPECT_EQ(firmware::cipherFailureMessage(CipherStatus::Done), "");
    EXPECT_EQ(firmware::cipherFailureMessage(CipherStatus::CreateHashFailed), "Error CryptCreateHash");
    EXPECT_EQ(firmware::cipherFailureMessage(CipherStatus::HashDataFailed), "Error CryptHashData");
    EXPECT_EQ(firmware::cipherFailureMessage(CipherStatus::DeriveKeyFailed), "Error CryptDeriveKey");
    EXPECT_EQ(firmware::cipherFailureMessage(CipherStatus::NoContext), "Error CryptAcquireContext");
    EXPECT_EQ(firmware::cipherFailureMessage(CipherStatus::CipherFailed), "Error CryptDecrypt");
}

// ---------------------------------------------------------------- pass phrase

TEST(PassPhrase, DefaultIsAGuidInBracesOf38Characters) {
    const std::string phrase = firmware::defaultPassPhrase();
    // 32 hex digits, 4 hyphens and 2 braces make 38. The expression below accepts upper-case
    // digits only.
    EXPECT_EQ(phrase.size(), 38u);
    EXPECT_TRUE(std::regex_match(
        phrase, std::regex(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})")));
    EXPECT_EQ(phrase, kDefaultPhrase);
}

TEST(PassPhrase, TheVariableReplacesTheDefaultWhenSetAndNotEmpty) {
    PassPhraseVariable variable;
    // The variable may already be set in the environment the tests run in, so it has to be cleared
    // before the default can be seen.
    variable.clear();
    EXPECT_EQ(firmware::firmwarePassPhrase(), kDefaultPhrase);
    variable.set("");
    EXPECT_EQ(firmware::firmwarePassPhrase(), kDefaultPhrase);
    variable.set("{00000000-1111-2222-3333-444444444444}");
    EXPECT_EQ(firmware::firmwarePassPhrase(), "{00000000-1111-2222-3333-444444444444}");
}

// ---------------------------------------------------------------- reading

TEST(ImageFile, ReadsWholeFilesUpToTheBufferAndRefusesLongerOnes) {
    struct Case {
        std::size_t size;
        firmware::ReadStatus status;
    };
    // The cases on both sides of the limit matter most: exactly kImageCapacity bytes must still be
    // read, one more must be refused.
    const Case cases[] = {
        {0, firmware::ReadStatus::Ok},
        {1, firmware::ReadStatus::Ok},
        {100, firmware::ReadStatus::Ok},
        {firmware::kImageCapacity, firmware::ReadStatus::Ok},
        {firmware::kImageCapacity + 1, firmware::ReadStatus::TooLarge},
        {400000, firmware::ReadStatus::TooLarge},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data(c.size);
        // Mixing in i >> 8 makes neighbouring blocks of 256 bytes differ: byte 0 is 0 but byte 256
        // is 1. A read that repeated or skipped such a block would show in the comparison.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
        const std::string path = writeFile("read_" + std::to_string(c.size), data);
        // A guard band behind the buffer shows any write past it.
        std::vector<std::uint8_t> buffer(firmware::kImageCapacity + 64, 0xEE);
        const auto r = firmware::readImageFile(path, buffer.data(), firmware::kImageCapacity);
        EXPECT_EQ(r.status, c.status) << c.size;
        // The size of the file is reported for refused files as well, while r.size is checked for
        // successful reads alone.
        EXPECT_EQ(r.fileSize, static_cast<std::int64_t>(c.size)) << c.size;
        for (std::size_t i = firmware::kImageCapacity; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], 0xEE) << "written past the buffer, size " << c.size;
        if (c.status == firmware::ReadStatus::Ok) {
            EXPECT_EQ(r.size, c.size);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin())) << c.size;
        } else {
            EXPECT_NE(firmware::readFailureMessage(r, path).find("too large"), std::string::npos);
        }
        std::remove(path.c_str());
    }
}

TEST(ImageFile, MissingFilesAndDirectoriesDoNotOpen) {
    std::vector<std::uint8_t> buffer(16);
    // The temporary folder stands for a path that exists but is not a regular file; it must give
    // the same status and message as a missing one.
    for (const std::string& path : {tempPath("no_such_file.enc"), ::testing::TempDir()}) {
        const auto r = firmware::readImageFile(path, buffer.data(), buffer.size());
        EXPECT_EQ(r.status, firmware::ReadStatus::OpenFailed) << path;
        EXPECT_EQ(firmware::readFailureMessage(r, path), "File Open Error!");
    }
}

// Opening a FIFO for reading waits for a writer; the reader must refuse it
// at once, as it refuses anything that is not a regular file.
TEST(ImageFile, AFifoIsRefusedWithoutWaitingForAWriter) {
    const std::string path = tempPath("pipe.enc");
    // A FIFO left by an aborted run would make mkfifo fail, as it does not replace an existing
    // path.
    std::remove(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The read runs on a thread of its own so that this one can give up after a time limit instead
    // of hanging with it.
    auto reading = std::async(std::launch::async, [&] {
        std::vector<std::uint8_t> buffer(16);
        return firmware::readImageFile(path, buffer.data(), buffer.size());
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Let the stuck reader go: a writer opening the FIFO releases it.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once if no reader is waiting, hence the test for a
        // valid descriptor. Closing the writer gives the reader an end of file, which lets the
        // get() below return.
        if (writer >= 0) ::close(writer);
        ADD_FAILURE() << "the reader waits on a FIFO";
    }
    const firmware::ReadResult r = reading.get();
    EXPECT_EQ(r.status, firmware::ReadStatus::OpenFailed);
    EXPECT_EQ(firmware::readFailureMessage(r, path), "File Open Error!");
    std::remove(path.c_str());
}

// A file that holds more than its size said when it was opened (it grew
// while being read; /proc files report 0 and then give their text): what
// fits is read whole, what overflows the buffer is refused, and nothing is
// written past it.
TEST(ImageFile, AFileGrowingPastItsReportedSizeIsReadWholeOrRefused) {
    const std::string path = "/proc/self/cmdline";
    std::ifstream in(path, std::ios::binary);
    // Read up to the end of the stream, without asking for a size. The command line holds zero
    // bytes between its arguments, so it is compared as a string with a length.
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Ensures that the smaller capacity used below, two bytes less than the content, is still
    // above zero.
    ASSERT_GT(content.size(), 4u);

    std::vector<std::uint8_t> buffer(4096 + 64, 0xEE);
    const auto whole = firmware::readImageFile(path, buffer.data(), 4096);
    // fileSize is what the system reported, size is what was actually read. The two differ here,
    // so the reader must go on to the end of the file and not stop at the reported size.
    EXPECT_EQ(whole.fileSize, 0);
    EXPECT_EQ(whole.status, firmware::ReadStatus::Ok);
    EXPECT_EQ(whole.size, content.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<long>(content.size())), content);

    const std::size_t small = content.size() - 2;
    // The first read left the text in the buffer, also beyond small, so the guard bytes have to be
    // restored before the second one.
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    const auto over = firmware::readImageFile(path, buffer.data(), small);
    EXPECT_EQ(over.status, firmware::ReadStatus::TooLarge);
    for (std::size_t i = small; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xEE) << "written past the buffer at " << i;
    EXPECT_NE(firmware::readFailureMessage(over, path).find("too large"), std::string::npos);
}

TEST(ImageFile, FileNameIsTheLastPathPart) {
    // Backslash and slash both separate parts, whatever the platform, and a space in the name is
    // kept.
    EXPECT_EQ(firmware::fileNameOf("C:\\fw\\panel v2.enc"), "panel v2.enc");
    EXPECT_EQ(firmware::fileNameOf("/tmp/a/b.enc"), "b.enc");
    EXPECT_EQ(firmware::fileNameOf("plain.enc"), "plain.enc");
}

// ---------------------------------------------------------------- pieces

std::vector<int> piecesOf(int length) {
    std::vector<int> pieces;
    // takePiece changes both counters through its arguments. For 33 the first call gives offset 0,
    // length 32 and leaves 1 remaining with 32 written; the second gives offset 32, length 1 and
    // leaves 0 and 33.
    int remaining = length, written = 0;
    for (;;) {
        const firmware::Piece p = firmware::takePiece(remaining, written);
        // A length of 0 is the end mark, so an image of 0 bytes gives no pieces at all.
        if (p.length == 0) break;
        // written has already moved past the piece when the call returns, so it equals the piece's
        // end. These checks are EXPECTs because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_EQ(p.offset + p.length, written);
        pieces.push_back(p.length);
    }
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(written, length);
    return pieces;
}

TEST(TransferPlan, PiecesOfAtMost32BytesCoverTheImage) {
    EXPECT_EQ(piecesOf(100), (std::vector<int>{32, 32, 32, 4}));
    EXPECT_EQ(piecesOf(0), std::vector<int>{});
    EXPECT_EQ(piecesOf(32), std::vector<int>{32});
    EXPECT_EQ(piecesOf(33), (std::vector<int>{32, 1}));
    const std::vector<int> full = piecesOf(static_cast<int>(firmware::kImageCapacity));
    // 8191 pieces of 32 bytes and a last one of 31 make 262143 bytes, the full buffer. The ASSERT
    // also keeps back() from being called on an empty vector.
    ASSERT_EQ(full.size(), 8192u);
    EXPECT_EQ(full.back(), 31);
}

TEST(TransferPlan, CountersOutsideTheBufferTakeNothing) {
    // written stands at the buffer's end, so nothing may be taken although 64 bytes are said to
    // remain.
    int remaining = 64, written = static_cast<int>(firmware::kImageCapacity);
    EXPECT_EQ(firmware::takePiece(remaining, written).length, 0);
    // Set again because takePiece may change the counter it is given; the negative position is
    // then tested with bytes still remaining.
    remaining = 64;
    written = -5;
    EXPECT_EQ(firmware::takePiece(remaining, written).length, 0);
    // A piece never reaches past the buffer's end.
    remaining = 100;
    // Three limits apply, 100 bytes remaining, 32 per piece and 10 up to the buffer's end, and the
    // smallest one decides.
    written = static_cast<int>(firmware::kImageCapacity) - 10;
    EXPECT_EQ(firmware::takePiece(remaining, written).length, 10);
}

}  // namespace
