#include "compositor/windows/window_list.hpp"

#include <simdjson.h>

#include <cstring>
#include <string>
#include <vector>

#include "compositor/exchange/located_exchange.hpp"
#include "compositor/exchange/socket_wait.hpp"
#include "compositor/windows/read_windows.hpp"
#include "compositor/windows/reply_place.hpp"
#include "compositor/windows/utf8_mend.hpp"
#include "core/fatal.hpp"
#include "core/utf8.hpp"

namespace tessaly::compositor {

namespace {

std::vector<std::string> texts_of(std::span<const std::string_view> views) {
    return std::vector<std::string>(views.begin(), views.end());
}

// The document reader's room for a reply of `size` bytes: a little more, as
// the next reply is often a few windows longer, and nesting as deep as such
// a reply can hold, so that no well-formed reply is refused for its depth.
simdjson::error_code make_room(simdjson::dom::parser& parser, std::size_t size) {
    if (size <= parser.capacity() && parser.capacity() != 0) {
        return simdjson::SUCCESS;
    }
    const std::size_t capacity = std::max<std::size_t>(size + size / 8, 4096);
    return parser.allocate(capacity, capacity / 2 + 2);
}

// Reads `size` bytes at `data` (followed by simdjson's padding, and writable:
// see first_fault) into `reader`'s windows, in `schema`'s way. A refusal's
// place is given in `data`; with `unplaced`, bytes the document reader
// refuses are refused at once, without the walk that places the fault (nor
// the rewriting of numbers past 64 bits that it does).
Result<detail::WindowsRead, CompositorError> read_bytes(ReplyReader& reader, char* data,
                                                        std::size_t size, WindowSchema schema,
                                                        const CancelSignal* cancel,
                                                        bool unplaced = false) {
    const std::string_view text(data, size);
    if (detail::is_raised(cancel)) {
        return Err{detail::cancelled()};
    }
    if (auto e = make_room(reader.parser, size)) {
        fatal(std::string("reading the window list: ") + simdjson::error_message(e));
    }
    simdjson::dom::element root;
    auto parsed = reader.parser.parse(data, size, false).get(root);
    if (parsed != simdjson::SUCCESS) {
        if (parsed == simdjson::MEMALLOC) {
            fatal("out of memory reading the window list");
        }
        if (unplaced) {
            return Err{detail::json_parse_error(text, 0, simdjson::error_message(parsed))};
        }
        if (schema == WindowSchema::Classic) {
            if (auto bad = first_invalid_utf8(text)) {
                return Err{CompositorError::invalid_utf8(std::string(text), *bad)};
            }
        }
        detail::FirstFault fault = detail::first_fault(data, size, simdjson::error_message(parsed));
        if (fault.message.empty()) {
            // Numbers past 64 bits were rewritten: the reply reads now, or
            // the walk places what else is wrong.
            parsed = reader.parser.parse(data, size, false).get(root);
            if (parsed != simdjson::SUCCESS) {
                fault = detail::first_fault(data, size, simdjson::error_message(parsed));
            }
        }
        if (parsed != simdjson::SUCCESS) {
            return Err{detail::json_parse_error(text, fault.offset, std::move(fault.message))};
        }
    }
    auto read = detail::read_windows(root, schema, {reader.windows, reader.grouped}, cancel);
    if (!read) {
        if (read.error().cancelled) {
            return Err{detail::cancelled()};
        }
        return Err{detail::json_parse_error(text, detail::place_of(text, read.error().path),
                                            std::move(read.error().message))};
    }
    return read.value();
}

// Today's way: strings that are not UTF-8, or that escape half a surrogate
// pair, are mended to U+FFFD and the reply read again. Only a refused reply
// is looked at again: mending never slows a valid one. A window titled in
// Latin-1 stays open for a while, so the refusal that mending answers is not
// placed first: only a reply that mending leaves as it was is read again to
// place its fault.
Result<detail::WindowsRead, CompositorError> read_todays(ReplyReader& reader, char* data,
                                                         std::size_t size,
                                                         const CancelSignal* cancel) {
    auto first = read_bytes(reader, data, size, WindowSchema::Current, cancel, true);
    if (first || first.error().kind != CompositorErrorKind::JsonParse) {
        return first;
    }
    const std::string_view received(data, size);
    auto mended = mend_strings(received, simdjson::SIMDJSON_PADDING);
    if (!mended) {
        return Err{detail::json_parse_error(received, mended.error(),
                                            "a byte that is not UTF-8 outside every string")};
    }
    if (!mended.value().changed) {
        return read_bytes(reader, data, size, WindowSchema::Current, cancel);
    }
    std::string& text = mended.value().text;
    const std::size_t length = text.size();
    text.append(simdjson::SIMDJSON_PADDING, ' ');
    auto again = read_bytes(reader, text.data(), length, WindowSchema::Current, cancel);
    if (!again && again.error().kind == CompositorErrorKind::JsonParse) {
        return Err{placed_in_received(again.error(), mended.value(), received)};
    }
    return again;
}

Result<WindowList, CompositorError> listed(std::shared_ptr<ReaderLease> lease,
                                           Result<detail::WindowsRead, CompositorError> read) {
    if (!read) {
        return Err{std::move(read.error())};
    }
    ReplyReader& reader = lease->get();
    if (sized_for(reader) > KEPT_READER_BYTES) {
        // The windows' text lives in the document; a large reply's bytes are
        // not needed again.
        reader.reply = ReplyBuffer{};
    }
    return WindowList(std::move(lease), read.value().left_out, read.value().first_left_out_field);
}

}  // namespace

std::optional<WindowRecord> WindowList::next() {
    const WindowView* w = next_view();
    if (w == nullptr) {
        return std::nullopt;
    }
    WindowRecord r;
    r.address = std::string(w->address);
    r.at = w->at;
    r.size = w->size;
    r.workspace = WorkspaceRef{w->workspace.id, std::string(w->workspace.name)};
    r.floating = w->floating;
    r.fullscreen = w->fullscreen;
    r.fullscreen_mode = w->fullscreen_mode;
    r.monitor = w->monitor;
    r.initial_class = std::string(w->initial_class);
    r.class_ = std::string(w->class_);
    r.initial_title = std::string(w->initial_title);
    r.title = std::string(w->title);
    r.pid = w->pid;
    r.xwayland = w->xwayland;
    r.pinned = w->pinned;
    r.grouped = texts_of(grouped(*w));
    r.mapped = w->mapped;
    if (w->swallowing) {
        r.swallowing = std::string(*w->swallowing);
    }
    return r;
}

const WindowView* WindowList::next_view() noexcept {
    if (position_ >= size()) {
        return nullptr;
    }
    return &reader_->get().windows[position_++];
}

std::span<const std::string_view> WindowList::grouped(const WindowView& window) const noexcept {
    return std::span<const std::string_view>(reader_->get().grouped)
        .subspan(window.grouped_first, window.grouped_count);
}

std::size_t WindowList::size() const noexcept {
    return reader_ == nullptr ? 0 : reader_->get().windows.size();
}

Result<WindowList, CompositorError> parse_window_list(std::string_view reply, WindowSchema schema) {
    auto lease = std::make_shared<ReaderLease>();
    ReplyReader& reader = lease->get();
    // The reader needs padding past the reply, and may rewrite it (see
    // first_fault): it reads its own copy.
    reader.reply.bytes.reserve(reply.size() + simdjson::SIMDJSON_PADDING);
    std::memcpy(reader.reply.bytes.data(), reply.data(), reply.size());
    std::memset(reader.reply.bytes.data() + reply.size(), ' ', simdjson::SIMDJSON_PADDING);
    reader.reply.size = reply.size();
    char* data = reader.reply.bytes.data();
    auto read = schema == WindowSchema::Current
                    ? read_todays(reader, data, reply.size(), nullptr)
                    : read_bytes(reader, data, reply.size(), WindowSchema::Classic, nullptr);
    if (!read && read.error().kind == CompositorErrorKind::InvalidUtf8) {
        // Text, unlike received bytes, has no InvalidUtf8 of its own to fail with.
        return Err{detail::json_parse_error(reply, read.error().offset,
                                            simdjson::error_message(simdjson::UTF8_ERROR))};
    }
    return listed(std::move(lease), std::move(read));
}

Result<WindowList, CompositorError> read_received(std::shared_ptr<ReaderLease> lease,
                                                  SocketLocation location,
                                                  const CancelSignal* cancel) {
    ReplyReader& reader = lease->get();
    char* data = reader.reply.bytes.data();
    const std::size_t size = reader.reply.size;
    if (schema_at(location) == WindowSchema::Current) {
        return listed(std::move(lease), read_todays(reader, data, size, cancel));
    }
    auto strict = read_bytes(reader, data, size, WindowSchema::Classic, cancel);
    if (strict || detail::is_raised(cancel) ||
        strict.error().kind == CompositorErrorKind::SocketIo) {
        return listed(std::move(lease), std::move(strict));
    }
    // A runtime directory that is /tmp, or a link from /tmp/hypr to it, brings
    // today's replies here.
    auto todays = read_todays(reader, data, size, cancel);
    if (todays && todays.value().todays_keys) {
        return listed(std::move(lease), std::move(todays));
    }
    return Err{std::move(strict.error())};
}

Result<WindowList, CompositorError> fetch_window_list(const Deadline& deadline, FailureReport words,
                                                      const CancelSignal* cancel) {
    auto windows = [&]() -> Result<WindowList, CompositorError> {
        auto signature = instance_signature();
        if (!signature) {
            return Err{std::move(signature.error())};
        }
        // The reply is received into the buffer of the reader that reads it.
        auto lease = std::make_shared<ReaderLease>();
        ExchangeOptions options(reply_bounds().window_list);
        options.into = &lease->get().reply;
        options.tail_room = simdjson::SIMDJSON_PADDING;
        // The reader checks the UTF-8 as it reads the reply, so it is read once.
        options.check_utf8 = false;
        options.cancel = cancel;
        auto reply = located_exchange(
            signature.value(), CompositorRequest{"clients", RequestFlag::Json}, deadline, options);
        if (!reply) {
            return Err{std::move(reply.error())};
        }
        ReplyBuffer& received = lease->get().reply;
        std::memset(received.bytes.data() + received.size, ' ', simdjson::SIMDJSON_PADDING);
        return read_received(std::move(lease), reply.value().location, cancel);
    }();
    if (!windows) {
        report_failure(windows.error(), RequestKind::WindowList, words, cancel);
    } else {
        report_left_out(windows.value().left_out(), windows.value().first_left_out_field(), words);
    }
    return windows;
}

Result<WindowList, CompositorError> fetch_window_list() {
    return fetch_window_list(Deadline(), FailureReport::Written);
}

}  // namespace tessaly::compositor
