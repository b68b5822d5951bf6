#include "compositor/windows/reply_reader.hpp"

#include <malloc.h>

#include <algorithm>

#include "core/spare_pool.hpp"

namespace tessaly::compositor {

namespace {

// Never destroyed: a search may still be giving back its reader while the
// process exits.
SparePool<ReplyReader>& pool() {
    static auto* const instance = new SparePool<ReplyReader>(KEPT_READERS);
    return *instance;
}

}  // namespace

std::size_t sized_for(const ReplyReader& reader) noexcept {
    return std::max(reader.parser.capacity(), reader.reply.bytes.capacity());
}

ReaderLease::ReaderLease() : reader_(pool().take()) {}

ReaderLease::~ReaderLease() {
    const bool large = sized_for(*reader_) > KEPT_READER_BYTES;
    if (!large) {
        reader_->windows.clear();
        reader_->grouped.clear();
        if (pool().give(std::move(reader_), [](const ReplyReader&, auto) { return true; })) {
            return;
        }
    }
    reader_.reset();
    if (large) {
        // The document reader's buffers come from the C library's heap, which
        // keeps what a thread frees with that thread's arena; so much of it
        // at once is handed back to the system instead of staying with the
        // host.
        ::malloc_trim(0);
    }
}

}  // namespace tessaly::compositor
