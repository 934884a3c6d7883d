#include "framesim/CallLog.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "framesim/HexText.h"

namespace framesim {

CallLine& CallLine::integer(long long value) {
    text_ += ' ';
    text_ += std::to_string(value);
    return *this;
}

CallLine& CallLine::bytes(const void* data, std::size_t size) {
    text_ += ' ';
    if (!data)
        text_ += "null";
    else if (size == 0)
        text_ += '-';
    else
        text_ += hexText(data, size);
    return *this;
}

CallLine& CallLine::pointer(const void* p) {
    text_ += p ? " ptr" : " null";
    return *this;
}

CallLog::~CallLog() {
    if (file_) std::fclose(file_);  // before the buffer it writes from goes
}

void CallLog::write(const CallLine& line) {
    if (path_.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // A file deleted or replaced under us would swallow every later line.
    // Asking for the size behind the path is far cheaper than opening it for
    // each line: missing, or shorter than where our last line ended, means
    // the path may no longer name our file (a truncated one is reopened too,
    // which is harmless).
    if (file_) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path_, error);
        if (error || size < end_) {
            std::fclose(file_);
            file_ = nullptr;
        }
    }
    if (!file_) {
        file_ = std::fopen(path_.c_str(), "ab");
        if (!file_) return;
        std::error_code error;
        end_ = std::filesystem::file_size(path_, error);
        if (error) end_ = 0;
        // Room for the longest line, so that each line leaves in one write
        // and lines of several processes never interleave. The buffer is our
        // own: given none, the C library may keep its smaller default.
        if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
        std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
    }
    const std::string text = line.text() + '\n';
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
    // At least where our line ended: other writers only move the end further.
    end_ += text.size();
}

}  // namespace framesim
