#pragma once
// What reading a window list needs, kept from one search to the next: the
// buffer its reply is received into, simdjson's document reader, and the
// containers the windows are read into. Each keeps the capacity the last
// reply needed, so a session's searches reuse memory that is already there;
// every search runs on a thread of its own and would otherwise build them
// afresh. Only readers sized for replies of ordinary sessions are kept: one
// sized for a very large reply goes back to the system once its list does.

#include <simdjson.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "compositor/exchange/reply_buffer.hpp"
#include "compositor/windows/window_view.hpp"
#include "core/large_blocks.hpp"

namespace tessaly::compositor {

// A large reply's windows are mapped for themselves (large_blocks.hpp):
// freed on a search's short-lived thread, heap blocks of that size would stay
// with its arena.
using Windows = std::vector<WindowView, LargeBlocks<WindowView>>;
using GroupedAddresses = std::vector<std::string_view, LargeBlocks<std::string_view>>;

struct ReplyReader {
    ReplyBuffer reply;
    simdjson::dom::parser parser;
    Windows windows;
    GroupedAddresses grouped;
};

// A reader taken from the pool, given back when the lease ends.
class ReaderLease {
  public:
    ReaderLease();
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    ~ReaderLease();

    ReplyReader& get() noexcept { return *reader_; }

  private:
    std::unique_ptr<ReplyReader> reader_;
};

// At most this many idle readers are kept, each sized for replies of at most
// KEPT_READER_BYTES (about 1,500 windows): what they hold stays a few
// mebibytes whatever the session.
inline constexpr std::size_t KEPT_READERS = 2;
inline constexpr std::size_t KEPT_READER_BYTES = std::size_t{1} << 20;

// The reply bytes a reader is sized for: the larger of its document reader's
// capacity and its buffer's.
std::size_t sized_for(const ReplyReader& reader) noexcept;

}  // namespace tessaly::compositor
