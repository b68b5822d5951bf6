#pragma once
// JSON parsers shared by every search. A parser's buffers are several times
// the size of the reply it last read; making them afresh for every keystroke
// (each search runs on a new thread) would cost more than the reading itself.

#include <simdjson.h>

#include <memory>

namespace tessaly::compositor {

// A parser taken from the pool, given back when the lease ends.
class ParserLease {
  public:
    ParserLease();
    ParserLease(const ParserLease&) = delete;
    ParserLease& operator=(const ParserLease&) = delete;
    ~ParserLease();

    simdjson::ondemand::parser& get() noexcept { return *parser_; }

  private:
    std::unique_ptr<simdjson::ondemand::parser> parser_;
};

// How many parsers the pool keeps at most, and the most reply bytes their
// buffers may be sized for together: a parser that would take the pool past
// either is released instead. A parser holds about six bytes per reply byte.
inline constexpr std::size_t POOLED_PARSERS = 4;
inline constexpr std::size_t POOLED_CAPACITY = std::size_t{16} << 20;

}  // namespace tessaly::compositor
