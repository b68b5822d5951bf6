#pragma once
// What reading a window list needs, shared by every search: a JSON parser and
// the buffer its reply is received into, both sized by the replies they have
// served. A parser's buffers are several times the size of what it indexes
// at once: a piece of a reply, or a whole reply that could not be read in
// pieces. Making them afresh for every keystroke (each search runs on a new
// thread) would cost more than the reading itself.

#include <simdjson.h>

#include <cstddef>
#include <memory>

#include "compositor/reply_buffer.hpp"

namespace tessaly::compositor {

struct ReplyReader {
    simdjson::ondemand::parser parser;
    ReplyBuffer reply;
};

// A reader taken from the pool, given back when the lease ends.
class ReaderLease {
  public:
    ReaderLease();
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    ~ReaderLease();

    ReplyReader& get() noexcept { return *reader_; }
    simdjson::ondemand::parser& parser() noexcept { return reader_->parser; }
    ReplyBuffer& reply() noexcept { return reader_->reply; }

  private:
    std::unique_ptr<ReplyReader> reader_;
};

// How many readers the pool keeps at most, and the most reply bytes their
// parsers and buffers may be sized for together: a reader that would take the
// pool past either is released instead. A parser holds about six bytes for
// each byte it indexes at once, most of them never touched.
inline constexpr std::size_t POOLED_PARSERS = 4;
inline constexpr std::size_t POOLED_CAPACITY = std::size_t{16} << 20;

// Beyond that, one reader sized for a larger reply is kept too while the
// system has this many times its parser's size free, so a session of very
// many windows does not make its parser afresh at every keystroke.
inline constexpr std::size_t LARGE_READER_HEADROOM = 8;

// A parser sized for at least this many reply bytes that the pool cannot
// keep has its freed memory given back to the system at once.
inline constexpr std::size_t TRIMMED_PARSER_CAPACITY = std::size_t{1} << 20;

}  // namespace tessaly::compositor
