#include "framesim/CallLog.h"

#include <cstdio>
#include <memory>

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

void CallLog::write(const CallLine& line) {
    if (path_.empty()) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Opened per line: the line is on disk when the call returns, and a
    // deleted or rotated file is simply created again.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path_.c_str(), "ab"),
                                                         &std::fclose);
    if (!file) return;
    const std::string text = line.text() + '\n';
    std::fwrite(text.data(), 1, text.size(), file.get());
}

}  // namespace framesim
