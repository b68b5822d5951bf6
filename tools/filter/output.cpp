/*
 * Gathers output lines in a buffer and hands them to cli::write_all when the next piece does not
 * fit or the caller flushes. Failure is sticky: later calls write nothing and answer false. The
 * last lines leave only through flush, so it must end every run.
 */
#include "output.hpp"

#include <charconv>
#include <cstring>

#include "cli/report.hpp"

namespace tessaly::filter {

Output::Output(int fd, std::size_t buffer_size) : fd_(fd), buffer_(buffer_size) {}

bool Output::put(std::string_view line, const std::int64_t* score) {
    if (score != nullptr) {
        // The longest int64 takes 20 characters, so the tab fits.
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
    // used_ never exceeds the buffer size, so this subtraction cannot wrap.
    if (bytes.size() > buffer_.size() - used_) {
        if (!flush()) {
            return false;
        }
        if (bytes.size() > buffer_.size()) {
            // Larger than the whole buffer: written straight through.
            error_ = cli::write_all(fd_, bytes);
            failed_ = error_ != 0;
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
    error_ = cli::write_all(fd_, std::string_view(buffer_.data(), used_));
    failed_ = error_ != 0;
    used_ = 0;
    return !failed_;
}

}  // namespace tessaly::filter
