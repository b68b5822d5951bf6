#pragma once
// The window-list reader over bytes that already carry simdjson's padding.

#include <simdjson.h>

#include <cstddef>
#include <string_view>
#include <vector>

#include "compositor/error.hpp"
#include "compositor/text_arena.hpp"
#include "compositor/window_schema.hpp"
#include "compositor/window_view.hpp"
#include "core/cancel.hpp"
#include "core/large_blocks.hpp"
#include "core/result.hpp"

namespace tessaly::compositor {

// How a reply is read: from simdjson's token index while it is written
// plainly, then, should it not be, by the document reader that names any
// fault; or by that reader alone, which answers the same for every reply
// (the tests hold the two against each other).
// TokensWindowByWindow reads as TokensFirst does, but indexes the reply one
// window at a time, as a large reply is indexed in pieces.
enum class ReadWay { TokensFirst, TokensWindowByWindow, DocumentOnly };

// How many bytes of a reply the token index is made for at a time, about
// fifty windows: a reply is indexed and read piece by piece.
inline constexpr std::size_t READ_PIECE_BYTES = std::size_t{32} << 10;

// What the reader makes of one reply. Its text is borrowed from the reply,
// which must outlive it, or from `decoded`.
struct BorrowedWindows {
    // Large for a large reply, and made afresh on every search's thread, so
    // mapped for themselves (see large_blocks.hpp).
    std::vector<WindowView, LargeBlocks<WindowView>> windows;
    // The "grouped" addresses of every window, one window's run after another.
    std::vector<std::string_view, LargeBlocks<std::string_view>> grouped;
    // Text that was written with escapes, decoded.
    TextArena decoded;
    // Read in today's shape: the windows left out for a needed field that is
    // missing or unusable, and that field's name for the first of them.
    std::size_t left_out = 0;
    std::string_view first_left_out_field;
};

// The windows of the reply, read in `schema`'s way (window_schema.hpp), in
// reply order, or the JsonParse failure. Bytes that are not UTF-8 fail both
// ways here; read_window_list() mends them for today's shape.
// `capacity` bytes starting at `data` are readable; the reply is the first `size`.
// At least simdjson::SIMDJSON_PADDING bytes must lie beyond the reply.
Result<BorrowedWindows, CompositorError> parse_padded_window_list(
    const char* data, std::size_t size, std::size_t capacity,
    WindowSchema schema = WindowSchema::Classic);

// The same with a parser the caller holds. Once `cancel` is raised, reading
// stops within a window (or a few thousand steps of a value nobody reads) and
// fails with SocketIo (operation cancelled).
Result<BorrowedWindows, CompositorError> parse_padded_window_list(
    simdjson::ondemand::parser& parser, const char* data, std::size_t size, std::size_t capacity,
    WindowSchema schema = WindowSchema::Classic, const CancelSignal* cancel = nullptr,
    ReadWay way = ReadWay::TokensFirst);

}  // namespace tessaly::compositor
