#include "line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/utf8.hpp"

namespace tessaly::filter {

LineReader::LineReader(int fd, std::size_t block_size) : fd_(fd), block_(block_size) {}

ReadStatus LineReader::next(Line& line) {
    for (;;) {
        const char* base = block_.data();
        if (scan_ != nullptr && scanned_ == 0 && begin_ <= valid_end_ && valid_end_ < end_ &&
            base[valid_end_] == '\n') {
            begin_ = static_cast<std::size_t>(
                scan_->first_candidate(base + begin_, base + valid_end_ + 1) - base);
        }
        const void* newline = std::memchr(base + begin_ + scanned_, '\n', end_ - begin_ - scanned_);
        if (newline != nullptr || (eof_ && begin_ < end_)) {
            const std::size_t stop =
                newline != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(newline) - base)
                    : end_;
            line.text = std::string_view(base + begin_, stop - begin_);
            line.valid_utf8 = stop <= valid_end_ || is_valid_utf8(line.text);
            begin_ = newline != nullptr ? stop + 1 : stop;
            scanned_ = 0;
            return ReadStatus::Line;
        }
        scanned_ = end_ - begin_;
        if (eof_) {
            return ReadStatus::End;
        }
        if (!fill()) {
            return ReadStatus::Error;
        }
    }
}

bool LineReader::fill() {
    // Keep the unfinished line, at the front of the block.
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(block_.data(), block_.data() + begin_, kept);
        valid_end_ = valid_end_ > begin_ ? valid_end_ - begin_ : 0;
        begin_ = 0;
        end_ = kept;
    }
    if (end_ == block_.size()) {
        block_.resize(block_.size() * 2);
    }
    ssize_t got;
    do {
        got = ::read(fd_, block_.data() + end_, block_.size() - end_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error_ = errno;
        return false;
    }
    if (got == 0) {
        eof_ = true;
        return true;
    }
    const std::size_t fresh = end_;
    end_ += static_cast<std::size_t>(got);

    // Check the complete lines of this block in one pass; a newline never
    // falls inside a multi-byte character, so if the whole stretch is valid
    // every line in it is, and only a failing stretch is checked line by line.
    // Only the bytes just read can hold a new last newline: a line longer
    // than a pipe's few kilobytes arrives in many reads, and looking through
    // all it holds at each one would cost time quadratic in its length.
    const void* last = memrchr(block_.data() + fresh, '\n', end_ - fresh);
    if (last != nullptr) {
        const auto stop = static_cast<std::size_t>(static_cast<const char*>(last) - block_.data());
        if (stop > valid_end_ && is_valid_utf8(std::string_view(block_.data(), stop))) {
            valid_end_ = stop;
        }
    }
    return true;
}

}  // namespace tessaly::filter
