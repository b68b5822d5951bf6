#pragma once
// Lines of a file descriptor, read in large blocks. A line is handed out as a
// view into the block, so reading allocates nothing per line; the block grows
// only for a line longer than any before it.

#include <cstddef>
#include <string_view>
#include <vector>

#include "candidate_scan.hpp"

namespace tessaly::filter {

struct Line {
    std::string_view text;  // without its newline
    bool valid_utf8;
};

enum class ReadStatus { Line, End, Error };

class LineReader {
  public:
    explicit LineReader(int fd, std::size_t block_size = std::size_t{1} << 20);

    // The next line, valid until the following call.
    ReadStatus next(Line& line);

    // From now on, lines known to be valid UTF-8 that cannot hold the scan's
    // pattern are passed over instead of handed out. The scan must outlive
    // the reader.
    void skip_with(const CandidateScan* scan) { scan_ = scan; }

    // errno of the failed read when next() gave Error.
    int error() const { return error_; }

  private:
    bool fill();

    int fd_;
    const CandidateScan* scan_ = nullptr;
    std::vector<char> block_;
    std::size_t begin_ = 0;      // first byte not yet handed out
    std::size_t end_ = 0;        // end of the bytes read
    std::size_t scanned_ = 0;    // bytes from begin_ known to hold no newline
    std::size_t valid_end_ = 0;  // bytes before this are known to be valid UTF-8
    bool eof_ = false;
    int error_ = 0;
};

}  // namespace tessaly::filter
