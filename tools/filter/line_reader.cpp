#include "line_reader.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/utf8.hpp"

namespace tessaly::filter {
namespace {

// What Linux lets an unprivileged process make a pipe's buffer by default
// (/proc/sys/fs/pipe-max-size).
constexpr int PIPE_BUFFER = 1 << 20;

}  // namespace

LineReader::LineReader(int fd, std::size_t block_size) : fd_(fd), window_(block_size) {
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (known && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at) {
        void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, static_cast<std::size_t>(st.st_size), MADV_SEQUENTIAL);
            map_ = map;
            map_size_ = static_cast<std::size_t>(st.st_size);
            base_ = static_cast<const char*>(map);
            // Start where the descriptor stands, as reading it would.
            begin_ = end_ = checked_ = valid_begin_ = valid_end_ = static_cast<std::size_t>(at);
            return;
        }
    }
    if (known && S_ISFIFO(st.st_mode)) {
        // A pipe's buffer of a few pages lets the writer and the reader take
        // turns thousands of times for every few megabytes; a larger one
        // (as large as the system lets anyone ask) passes the bytes in a
        // few long reads. Where it is refused the pipe works as it is.
        ::fcntl(fd, F_SETPIPE_SZ, PIPE_BUFFER);
    }
    // A block that cannot be had now is asked for again at the first read,
    // which fails then.
    block_.grow_to(block_size);
    base_ = block_.data();
}

LineReader::~LineReader() {
    if (map_ != nullptr) {
        ::munmap(map_, map_size_);
    }
}

ReadStatus LineReader::next(Line& line) {
    for (;;) {
        if (scan_ != nullptr && scanned_ == 0 && known_valid(begin_, begin_) &&
            valid_end_ < end_ && valid_end_ > begin_) {
            begin_ = static_cast<std::size_t>(
                scan_->first_candidate(base_ + begin_, base_ + valid_end_ + 1) - base_);
            // Past the scanned stretch is not a line the scan found: the line
            // that begins there is still to come whole.
            candidate_ = begin_ <= valid_end_ ? begin_ : static_cast<std::size_t>(-1);
        }
        const void* newline = std::memchr(base_ + begin_ + scanned_, '\n', end_ - begin_ - scanned_);
        if (newline != nullptr || (eof_ && begin_ < end_)) {
            const std::size_t stop =
                newline != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(newline) - base_)
                    : end_;
            line.text = std::string_view(base_ + begin_, stop - begin_);
            line.valid_utf8 = known_valid(begin_, stop) || is_valid_utf8(line.text);
            line.holds_pattern = begin_ == candidate_ && stop <= valid_end_;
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
    std::size_t fresh = end_;
    if (map_ != nullptr) {
        if (end_ == map_size_) {
            eof_ = true;
            // Leave the descriptor where reading it to the end would.
            ::lseek(fd_, 0, SEEK_END);
            return true;
        }
        end_ = std::min(map_size_, end_ + window_);
    } else if (!read_more(fresh)) {
        return false;
    } else if (eof_) {
        return true;
    }
    if (scan_ != nullptr && !sampled_) {
        scan_->learn_from(std::string_view(base_ + fresh, end_ - fresh));
        sampled_ = true;
    }
    check_utf8(fresh);
    return true;
}

bool LineReader::read_more(std::size_t& fresh) {
    // Keep the unfinished line, at the front of the block. It holds no
    // newline, so nothing known about the bytes before it is needed again.
    const std::size_t kept = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(block_.data(), block_.data() + begin_, kept);
        begin_ = 0;
        end_ = kept;
        valid_begin_ = valid_end_ = checked_ = 0;
        candidate_ = static_cast<std::size_t>(-1);
    }
    if (end_ == block_.size()) {
        if (!block_.grow_to(end_ == 0 ? window_ : end_ * 2)) {
            error_ = ENOMEM;
            return false;
        }
        base_ = block_.data();
    }
    fresh = end_;
    block_.prepare(end_);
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
    end_ += static_cast<std::size_t>(got);
    return true;
}

void LineReader::check_utf8(std::size_t fresh) {
    // Only the new bytes can hold a new last newline: a line longer than a
    // pipe's few kilobytes arrives in many reads, and looking through all it
    // holds at each one would cost time quadratic in its length.
    const void* last = memrchr(base_ + fresh, '\n', end_ - fresh);
    if (last == nullptr) {
        return;
    }
    const auto stop = static_cast<std::size_t>(static_cast<const char*>(last) - base_);
    // A newline never falls inside a multi-byte character, so when the whole
    // stretch of complete lines is valid every line in it is; a failing
    // stretch leaves its lines to be checked one by one as they are handed out.
    if (is_valid_utf8(std::string_view(base_ + checked_, stop - checked_))) {
        if (checked_ != valid_end_) {
            valid_begin_ = checked_;
        }
        valid_end_ = stop;
    }
    checked_ = stop;
}

}  // namespace tessaly::filter
