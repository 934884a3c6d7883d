#pragma once
// Helpers shared by the fuzz targets.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace fuzzcheck {

// Ends the run with a report when a property a target checks does not hold;
// libFuzzer keeps the input that did it.
[[noreturn]] void fail(const char* what);
inline void require(bool condition, const char* what) {
    if (!condition) fail(what);
}

// Sends stdout to /dev/null: the programs print status lines that would
// drown libFuzzer's own output (which goes to stderr).
void silenceStdout();

// Checks one TUIO datagram as a receiver takes it: at most 1500 bytes, one
// OSC bundle that oscpack's receiving side reads to the end, whose messages
// all carry a /tuio/2Dcur or /tuio/2Dobj address, open with "alive", close
// with "fseq", and carry only "alive", "set" and "fseq" commands with
// arguments of the right types. Fails the run otherwise.
void requireTuioDatagram(const char* data, std::size_t size);

// A directory of this process's own for the files a target writes on every
// run, in memory (/dev/shm) where the machine has it: a run then costs no
// disk. Made on first use; ends in '/'.
const std::string& scratchDirectory();

// Any float bit pattern, NaN and infinities included.
inline float floatFromBits(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace fuzzcheck
