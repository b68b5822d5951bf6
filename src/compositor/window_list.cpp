#include "compositor/window_list.hpp"

#include <simdjson.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include <vector>

#include "compositor/located_exchange.hpp"
#include "compositor/parser_pool.hpp"
#include "compositor/read_failure.hpp"
#include "compositor/socket_wait.hpp"
#include "compositor/utf8_mend.hpp"
#include "compositor/window_schema.hpp"
#include "core/utf8.hpp"

namespace tessaly::compositor {

namespace {

std::string text_of(std::string_view view) {
    return std::string(view);
}

std::vector<std::string> texts_of(std::span<const std::string_view> views) {
    return std::vector<std::string>(views.begin(), views.end());
}

}  // namespace

std::optional<WindowRecord> WindowList::next() {
    const WindowView* w = next_view();
    if (w == nullptr) {
        return std::nullopt;
    }
    WindowRecord r;
    r.address = text_of(w->address);
    r.at = w->at;
    r.size = w->size;
    r.workspace = WorkspaceRef{w->workspace.id, text_of(w->workspace.name)};
    r.floating = w->floating;
    r.fullscreen = w->fullscreen;
    r.fullscreen_mode = w->fullscreen_mode;
    r.monitor = w->monitor;
    r.initial_class = text_of(w->initial_class);
    r.class_ = text_of(w->class_);
    r.initial_title = text_of(w->initial_title);
    r.title = text_of(w->title);
    r.pid = w->pid;
    r.xwayland = w->xwayland;
    r.pinned = w->pinned;
    r.grouped = texts_of(grouped(*w));
    r.mapped = w->mapped;
    if (w->swallowing) {
        r.swallowing = text_of(*w->swallowing);
    }
    return r;
}

const WindowView* WindowList::next_view() noexcept {
    if (position_ >= windows_.windows.size()) {
        return nullptr;
    }
    // A large reply has left the cache by the time its windows are handed
    // out: the text of a window a few places on is fetched while this one is
    // scored.
    constexpr std::size_t AHEAD = 8;
    if (position_ + AHEAD < windows_.windows.size()) {
        const WindowView& later = windows_.windows[position_ + AHEAD];
        __builtin_prefetch(later.class_.data());
        __builtin_prefetch(later.title.data());
    }
    return &windows_.windows[position_++];
}

void WindowList::give_back(std::string_view text) noexcept {
    const char* const reply_end = reply_.data + reply_.size;
    if (!reply_.own_pages || text.data() < reply_.data || text.data() + text.size() > reply_end) {
        return;
    }
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(text.data());
    const std::uintptr_t first = (begin + page - 1) / page * page;
    const std::uintptr_t last = (begin + text.size()) / page * page;
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }
}

void WindowList::move_title(const WindowView& window, std::string_view home) noexcept {
    windows_.windows[static_cast<std::size_t>(&window - windows_.windows.data())].title = home;
}

std::span<const std::string_view> WindowList::grouped(const WindowView& window) const noexcept {
    return std::span<const std::string_view>(windows_.grouped)
        .subspan(window.grouped_first, window.grouped_count);
}

PaddedReply pad_reply(std::string reply) {
    const std::size_t size = reply.size();
    reply.append(simdjson::SIMDJSON_PADDING, ' ');
    auto owned = std::make_shared<const std::string>(std::move(reply));
    const char* data = owned->data();
    const std::size_t capacity = owned->size();
    return PaddedReply{std::move(owned), data, size, capacity};
}

namespace {

Result<WindowList, CompositorError> read_padded(simdjson::ondemand::parser& parser,
                                                PaddedReply reply, WindowSchema schema,
                                                const CancelSignal* cancel = nullptr) {
    auto windows =
        parse_padded_window_list(parser, reply.data, reply.size, reply.capacity, schema, cancel);
    if (!windows) {
        return Err{std::move(windows.error())};
    }
    return WindowList(std::move(reply), std::move(windows.value()));
}

// simdjson refuses a reply that is not UTF-8 before it reads anything, so
// only a refused reply is looked at again: mending never slows a valid one.
Result<WindowList, CompositorError> read_mending(simdjson::ondemand::parser& parser,
                                                 PaddedReply reply,
                                                 const CancelSignal* cancel = nullptr) {
    auto windows = read_padded(parser, reply, WindowSchema::Current, cancel);
    if (windows || !first_invalid_utf8(reply.text()) || detail::is_raised(cancel)) {
        return windows;
    }
    auto mended = mend_string_utf8(reply.text(), simdjson::SIMDJSON_PADDING);
    if (!mended) {
        return Err{json_parse_error(reply.text(), mended.error(),
                                    "a byte that is not UTF-8 outside every string")};
    }
    auto read = read_padded(parser, pad_reply(std::move(mended.value().text)),
                            WindowSchema::Current, cancel);
    if (!read) {
        return Err{placed_in_received(read.error(), mended.value(), reply.text())};
    }
    return read;
}

Result<WindowList, CompositorError> read_with(simdjson::ondemand::parser& parser,
                                              PaddedReply reply, WindowSchema schema,
                                              const CancelSignal* cancel = nullptr) {
    if (schema == WindowSchema::Current) {
        return read_mending(parser, std::move(reply), cancel);
    }
    auto windows = read_padded(parser, reply, schema, cancel);
    if (!windows && windows.error().kind == CompositorErrorKind::SocketIo) {
        // Given up part way: nobody is left to be told what the reply held.
        return Err{std::move(windows.error())};
    }
    if (!windows) {
        // simdjson checks the reply's UTF-8 as it reads, but stops at the first
        // fault of any kind it meets. A reply that is not UTF-8 is InvalidUtf8
        // whatever else is wrong with it, and the offset is that of the first
        // invalid sequence: only the strict check can say both.
        if (auto bad = first_invalid_utf8(reply.text())) {
            return Err{CompositorError::invalid_utf8(std::string(reply.text()), *bad)};
        }
    }
    return windows;
}

}  // namespace

Result<WindowList, CompositorError> read_window_list(PaddedReply reply, WindowSchema schema) {
    ReaderLease reader;
    return read_with(reader.parser(), std::move(reply), schema);
}

Result<WindowList, CompositorError> parse_window_list(std::string_view reply,
                                                      WindowSchema schema) {
    // The reader needs readable padding past the reply; a view does not promise
    // any. Room for it is reserved before the copy, so the reply is copied once.
    std::string padded;
    padded.reserve(reply.size() + simdjson::SIMDJSON_PADDING);
    padded.append(reply.data(), reply.size());
    PaddedReply owned = pad_reply(std::move(padded));
    ReaderLease reader;
    if (schema == WindowSchema::Current) {
        return read_mending(reader.parser(), std::move(owned));
    }
    return read_padded(reader.parser(), std::move(owned), schema);
}

bool is_todays_reply(std::string_view reply) noexcept {
    // Inside a string a quote stands escaped, so in a reply that is JSON at
    // all these bytes are the key.
    return reply.find("\"fullscreenClient\"") != std::string_view::npos;
}

Result<WindowList, CompositorError> fetch_window_list(const Deadline& deadline,
                                                      FailureReport words,
                                                      const CancelSignal* cancel) {
    auto windows = [&]() -> Result<WindowList, CompositorError> {
        auto signature = instance_signature();
        if (!signature) {
            return Err{std::move(signature.error())};
        }
        // The reply is received into the buffer kept with the parser that reads
        // it, and the list keeps both until it goes.
        auto reader = std::make_shared<ReaderLease>();
        ExchangeOptions options(reply_bounds().window_list);
        options.into = &reader->reply();
        options.tail_room = simdjson::SIMDJSON_PADDING;
        // The reader checks the UTF-8 as it reads the reply, so it is read once.
        options.check_utf8 = false;
        options.cancel = cancel;
        auto reply = located_exchange(
            signature.value(), CompositorRequest{"clients", RequestFlag::Json}, deadline, options);
        if (!reply) {
            return Err{std::move(reply.error())};
        }
        // The exchange leaves room behind the reply, so it is read where it lies.
        const ReplyBuffer& received = reader->reply();
        const PaddedReply padded{reader, received.bytes.data(), received.size,
                                 received.bytes.capacity(), true};
        simdjson::ondemand::parser& parser = reader->parser();
        const WindowSchema schema = schema_at(reply.value().location);
        auto read = read_with(parser, padded, schema, cancel);
        if (!read && schema == WindowSchema::Classic && !detail::is_raised(cancel) &&
            is_todays_reply(padded.text())) {
            return read_with(parser, padded, WindowSchema::Current, cancel);
        }
        return read;
    }();
    if (!windows) {
        report_failure(windows.error(), RequestKind::WindowList, words, cancel);
    } else {
        report_left_out(windows.value().left_out(), windows.value().first_left_out_field(),
                        words);
    }
    return windows;
}

Result<WindowList, CompositorError> fetch_window_list() {
    return fetch_window_list(Deadline(), FailureReport::Written);
}

}  // namespace tessaly::compositor
