#pragma once
// The call log: one line per entry-point call, so that a test can see exactly
// what a program asked of the frame.
//
// Line format: the entry point's name, then its arguments separated by single
// spaces.
//   - integers in decimal;
//   - records and data buffers the library reads as lowercase hex of their
//     bytes (HostConfig 96 bytes, TouchParam 85 bytes, writeRawData's
//     byteCount bytes); a null pointer as "null"; a buffer of zero bytes as "-";
//   - records a getter fills are logged as passed in, before the library
//     writes them (getHostConfig); pure output pointers (getDeviceinfo's text
//     buffers and ints, getSysInfo's and getDeviceInfoST's records) are not
//     logged at all;
//   - window handles and callbacks as "ptr", or "null" when null (addresses
//     differ from run to run and would make logs incomparable).
// Examples: "getHostConfig 7 <192 hex digits>", "setHostConfig -1 null",
// "getDeviceinfo 0", "registerVexitraUSBEvent ptr", "getDLLVersion".
//
// Each line is appended and flushed at once, in one write, so a reader sees
// it while the program runs and several processes may share one file; a file
// truncated meanwhile is appended to from its new end, and a deleted one is
// created again (also when another process created it anew). The file stays
// open between lines: a firmware transfer logs thousands of them, and opening
// a file per line costs about a millisecond under Wine. Thread-safe. An empty
// path disables logging.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace framesim {

// Builds one log line.
class CallLine {
public:
    explicit CallLine(const char* entryPoint) : text_(entryPoint) {}
    CallLine& integer(long long value);
    CallLine& bytes(const void* data, std::size_t size);  // null -> "null", size 0 -> "-"
    CallLine& pointer(const void* p);                     // "ptr" or "null"
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

class CallLog {
public:
    explicit CallLog(std::string path) : path_(std::move(path)) {}
    ~CallLog();
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;
    void write(const CallLine& line);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::mutex mutex_;
    // Guarded by mutex_: the open file, its buffer (longer than any line),
    // and where our last line ended in it.
    static constexpr std::size_t kBufferSize = 64 * 1024;
    std::unique_ptr<char[]> buffer_;
    std::FILE* file_ = nullptr;
    std::uintmax_t end_ = 0;
};

}  // namespace framesim
