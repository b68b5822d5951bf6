#include "output.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace tessaly::filter {

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

Output::Output(int fd, std::size_t buffer_size) : fd_(fd), buffer_(buffer_size) {}

bool Output::put(std::string_view line, const std::int64_t* score) {
    if (score != nullptr) {
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits - 1, *score);
        *result.ptr = '\t';
        append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits) + 1));
    }
    append(line);
    return append("\n");
}

bool Output::append(std::string_view bytes) {
    if (failed_) {
        return false;
    }
    if (bytes.size() > buffer_.size() - used_) {
        if (!flush()) {
            return false;
        }
        if (bytes.size() > buffer_.size()) {
            // Larger than the whole buffer: written straight through.
            failed_ = !write_all(fd_, bytes.data(), bytes.size());
            return !failed_;
        }
    }
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
}

bool Output::flush() {
    if (failed_) {
        return false;
    }
    failed_ = !write_all(fd_, buffer_.data(), used_);
    used_ = 0;
    return !failed_;
}

}  // namespace tessaly::filter
