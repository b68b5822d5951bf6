#include "compositor/window_list.hpp"

#include <simdjson.h>

#include <vector>

#include "compositor/parser_pool.hpp"
#include "core/fatal.hpp"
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
    return &windows_.windows[position_++];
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

Result<WindowList, CompositorError> read_with(simdjson::ondemand::parser& parser,
                                              PaddedReply reply, WindowSchema schema) {
    auto windows = parse_padded_window_list(parser, reply.data, reply.size, reply.capacity, schema);
    if (!windows) {
        // simdjson checks the reply's UTF-8 as it reads, but stops at the first
        // fault of any kind it meets. A reply that is not UTF-8 is InvalidUtf8
        // whatever else is wrong with it, and the offset is that of the first
        // invalid sequence: only the strict check can say both.
        if (auto bad = first_invalid_utf8(reply.text())) {
            return Err{CompositorError::invalid_utf8(std::string(reply.text()), *bad)};
        }
        return Err{std::move(windows.error())};
    }
    return WindowList(std::move(reply), std::move(windows.value()));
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
    auto windows = parse_padded_window_list(owned.data, owned.size, owned.capacity, schema);
    if (!windows) {
        return Err{std::move(windows.error())};
    }
    return WindowList(std::move(owned), std::move(windows.value()));
}

Result<WindowList, CompositorError> fetch_window_list(const Deadline& deadline,
                                                      FailureReport words,
                                                      const CancelSignal* cancel) {
    auto signature = instance_signature(words);
    if (!signature) {
        return Err{std::move(signature.error())};
    }
    // The reply is received into the buffer kept with the parser that reads
    // it, and the list keeps both until it goes.
    auto reader = std::make_shared<ReaderLease>();
    ExchangeOptions options;
    options.into = &reader->reply();
    options.reply_bound = reply_bounds().window_list;
    options.tail_room = simdjson::SIMDJSON_PADDING;
    // The reader checks the UTF-8 as it reads the reply, so it is read once.
    options.check_utf8 = false;
    options.cancel = cancel;
    auto reply = located_exchange(
        signature.value(), CompositorRequest{"clients", RequestFlag::Json}, deadline, options);
    // A search that was given up has nobody left to tell.
    auto abandoned = [cancel] { return cancel != nullptr && cancel->raised(); };
    if (!reply) {
        if (words == FailureReport::Written && !abandoned()) {
            write_stderr(exchange_failure_line(reply.error()));
        }
        return Err{std::move(reply.error())};
    }
    // The exchange leaves room behind the reply, so it is read where it lies.
    const ReplyBuffer& received = reader->reply();
    PaddedReply padded{reader, received.bytes.data(), received.size, received.bytes.capacity()};
    simdjson::ondemand::parser& parser = reader->parser();
    auto windows = read_with(parser, std::move(padded), schema_at(reply.value().location));
    if (!windows && windows.error().kind == CompositorErrorKind::InvalidUtf8 &&
        words == FailureReport::Written && !abandoned()) {
        // Said as the exchange says its own failures: the check was left to the reader.
        write_stderr(exchange_failure_line(windows.error()));
    }
    return windows;
}

Result<WindowList, CompositorError> fetch_window_list() {
    return fetch_window_list(Deadline(), FailureReport::Written);
}

std::string exchange_failure_line(const CompositorError& error) {
    std::string line = "A error occured while parsing the output from the hypr socket: ";
    line += error.debug();
    line += '\n';
    return line;
}

}  // namespace tessaly::compositor
