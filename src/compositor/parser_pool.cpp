#include "compositor/parser_pool.hpp"

#include <malloc.h>

#include <algorithm>

#include "core/free_memory.hpp"
#include "core/spare_pool.hpp"

namespace tessaly::compositor {

namespace {

// The reply bytes a reader's parser and buffer are sized for, together.
std::size_t sized_for(const ReplyReader& reader) noexcept {
    return reader.parser.capacity() + reader.reply.bytes.capacity();
}

// Roughly what the parser's own buffers take: its structural index (four
// bytes a reply byte) and its string buffer (five thirds).
std::size_t parser_bytes(const ReplyReader& reader) noexcept {
    return reader.parser.capacity() / 3 * 17;
}

bool memory_allows(const ReplyReader& reader) noexcept {
    return parser_bytes(reader) <= free_memory() / LARGE_READER_HEADROOM;
}

// Never destroyed: a search may still be giving back its reader while the
// process exits.
SparePool<ReplyReader>& pool() {
    static auto* const instance = new SparePool<ReplyReader>(POOLED_PARSERS);
    return *instance;
}

}  // namespace

ReaderLease::ReaderLease()
    // The largest is the likeliest to read this reply without growing.
    : reader_(pool().take([](const ReplyReader& a, const ReplyReader& b) {
          return sized_for(a) < sized_for(b);
      })) {}

ReaderLease::~ReaderLease() {
    reader_->reply.fit_last(simdjson::SIMDJSON_PADDING);
    const bool large = reader_->parser.capacity() >= TRIMMED_PARSER_CAPACITY;
    const bool kept = pool().give(std::move(reader_),
                [](const ReplyReader& reader, std::span<const std::unique_ptr<ReplyReader>> idle) {
                    std::size_t total = 0;
                    bool large_kept = false;
                    for (const auto& other : idle) {
                        if (sized_for(*other) > POOLED_CAPACITY) {
                            large_kept = true;
                        } else {
                            total += sized_for(*other);
                        }
                    }
                    if (total + sized_for(reader) <= POOLED_CAPACITY) {
                        return true;
                    }
                    return sized_for(reader) > POOLED_CAPACITY && !large_kept &&
                           memory_allows(reader);
                });
    if (!kept && large) {
        // The parser's buffers come from the C library's heap, which keeps
        // what a thread frees for that thread's arena; so much of it at once
        // is handed back to the system instead of staying with the host.
        ::malloc_trim(0);
    }
}

}  // namespace tessaly::compositor
