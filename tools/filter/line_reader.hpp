#pragma once
// Lines of a file descriptor, a large block at a time. A line is handed out as
// a view into the block, so reading allocates nothing per line. A regular file
// is mapped and walked a window at a time, so its bytes are never copied; from
// anything else (a pipe, a terminal) they are read into a block that grows
// only for a line longer than any before it (read_block.hpp).
//
// Every complete line is checked for UTF-8 once, a window at a time while its
// bytes are in the cache, just before the candidate scan passes over them.

#include <cstddef>
#include <string_view>

#include "candidate_scan.hpp"
#include "read_block.hpp"

namespace tessaly::filter {

struct Line {
    std::string_view text;  // without its newline
    bool valid_utf8;
    bool holds_pattern;  // the scan has found the pattern's bytes in it
};

enum class ReadStatus { Line, End, Error };

class LineReader {
  public:
    explicit LineReader(int fd, std::size_t block_size = std::size_t{1} << 20);
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // The next line, valid until the following call.
    ReadStatus next(Line& line);

    // From now on, lines known to be valid UTF-8 that cannot hold the scan's
    // pattern are passed over instead of handed out. The scan learns which
    // byte to look for from the first bytes read, and must outlive the reader.
    void skip_with(CandidateScan* scan) { scan_ = scan; }

    // errno of the failed read when next() gave Error.
    int error() const { return error_; }

  private:
    bool fill();
    // Reads what follows; `fresh` is then the offset of the first new byte.
    bool read_more(std::size_t& fresh);
    void check_utf8(std::size_t fresh);
    bool known_valid(std::size_t from, std::size_t to) const {
        return from >= valid_begin_ && to <= valid_end_;
    }

    int fd_;
    CandidateScan* scan_ = nullptr;
    bool sampled_ = false;
    ReadBlock block_;
    const char* base_ = nullptr;  // the block, or the mapped file
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    std::size_t window_;
    std::size_t begin_ = 0;    // first byte not yet handed out
    std::size_t end_ = 0;      // end of the bytes read (or of the window walked)
    std::size_t scanned_ = 0;  // bytes from begin_ known to hold no newline
    // Lines within [valid_begin_, valid_end_) are valid UTF-8; valid_end_ is
    // a newline's offset when the range is not empty.
    std::size_t valid_begin_ = 0;
    std::size_t valid_end_ = 0;
    std::size_t checked_ = 0;  // bytes before this have been checked
    // Where the line starts that the scan last found the pattern in.
    std::size_t candidate_ = static_cast<std::size_t>(-1);
    bool eof_ = false;
    int error_ = 0;
};

}  // namespace tessaly::filter
