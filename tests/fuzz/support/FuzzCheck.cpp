/*
 * Ends a fuzz run with a message on stderr when a property fails, and gives the targets a quiet
 * stdout, a scratch directory and a reader for TUIO datagrams. The datagram check tests the size
 * first, then walks the bundle and hands each message on with its place in it. Failed checks and
 * oscpack's exceptions both end in the same abort, so a caller that gets control back has a
 * datagram that passed.
 */
#include "fuzz/support/FuzzCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "osc/OscReceivedElements.h"

namespace fuzzcheck {

void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void silenceStdout() {
    // Flushed first, so that text already buffered still reaches the old stdout.
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    // The programs flush every trace line; even into /dev/null each flush
    // is a system call, which would cost more than the rest of a run. A
    // stream that drops its bytes takes the place of stdout.
    cookie_io_functions_t discard{};
    // Reporting the full size tells stdio that the write succeeded; a smaller count would set the
    // stream's error flag.
    discard.write = [](void*, const char*, std::size_t size) -> ssize_t {
        return static_cast<ssize_t>(size);
    };
    if (std::FILE* sink = fopencookie(nullptr, "w", discard)) stdout = sink;
}

const std::string& scratchDirectory() {
    // Never destroyed: the clean-up at exit still needs it.
    static const std::string* const directory = [] {
        std::error_code ignored;
        std::filesystem::path base = "/dev/shm";
        if (!std::filesystem::is_directory(base, ignored))
            base = std::filesystem::temp_directory_path();
        const std::filesystem::path dir = base / ("vexitra_fuzz_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir, ignored);
        return new std::string(dir.string() + "/");
    }();
    // The comma expression drops atexit's result and yields true; being a static's initializer, it
    // registers the clean-up once, however often the directory is asked for.
    static const bool cleaned = (std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(*directory, ignored);
    }), true);
    (void)cleaned;
    return *directory;
}

namespace {

void requireMessage(const osc::ReceivedMessage& message, bool first, bool last) {
    const std::string address = message.AddressPattern();
    require(address == "/tuio/2Dcur" || address == "/tuio/2Dobj", "TUIO profile address");
    osc::ReceivedMessage::const_iterator arg = message.ArgumentsBegin();
    require(arg != message.ArgumentsEnd() && arg->IsString(), "command string");
    const std::string command = arg->AsString();
    ++arg;
    if (first) require(command == "alive", "bundle opens with alive");
    if (last) require(command == "fseq", "bundle closes with fseq");
    if (command == "alive") {
        for (; arg != message.ArgumentsEnd(); ++arg) (void)arg->AsInt32();
    } else if (command == "set") {
        require(address == "/tuio/2Dcur", "set only for cursors");
        // The count includes the command string: 1 command, 1 session id and 5 floats make 7.
        // Checked before the reads below, which step through the arguments without looking for the
        // end.
        require(message.ArgumentCount() == 7, "set carries session id and five floats");
        (void)(arg++)->AsInt32();
        for (int i = 0; i < 5; ++i) (void)(arg++)->AsFloat();
    } else if (command == "fseq") {
        require(message.ArgumentCount() == 2, "fseq carries the frame number");
        (void)arg->AsInt32();
    } else {
        fail("unknown TUIO command");
    }
}

}  // namespace

void requireTuioDatagram(const char* data, std::size_t size) {
    require(size <= 1500, "datagram at most 1500 bytes");
    require(size % 4 == 0, "datagram size a multiple of 4");
    try {
        osc::ReceivedPacket packet(data, static_cast<osc::osc_bundle_element_size_t>(size));
        require(packet.IsBundle(), "datagram is a bundle");
        osc::ReceivedBundle bundle(packet);
        const unsigned long count = bundle.ElementCount();
        // With two or more elements the first and the last differ; a single message could not be
        // both alive and fseq.
        require(count >= 2, "bundle has alive and fseq");
        unsigned long index = 0;
        for (auto element = bundle.ElementsBegin(); element != bundle.ElementsEnd(); ++element, ++index) {
            require(element->IsMessage(), "bundle holds messages only");
            // In a bundle of three, index 0 must be alive and index 2 must be fseq, as 2 + 1 == 3;
            // index 1 may be any known command.
            requireMessage(osc::ReceivedMessage(*element), index == 0, index + 1 == count);
        }
    } catch (const osc::Exception& e) {
        std::fprintf(stderr, "oscpack: %s\n", e.what());
        fail("datagram does not read back as OSC");
    }
}

}  // namespace fuzzcheck
