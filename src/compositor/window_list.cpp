#include "compositor/window_list.hpp"

#include <simdjson.h>

#include "compositor/window_reader.hpp"
#include "core/fatal.hpp"

namespace tessaly::compositor {

std::optional<WindowRecord> WindowList::next() {
    if (position_ >= records_.size()) {
        return std::nullopt;
    }
    // Each record is handed out once, so it can leave the list instead of being copied.
    return std::move(records_[position_++]);
}

Result<WindowList, CompositorError> parse_window_list(std::string_view reply,
                                                      WindowSchema schema) {
    // The reader needs readable padding past the reply; a view does not promise any.
    // Room for the padding is reserved before the copy: appending it to a buffer
    // sized for the reply alone would reallocate and copy the reply a second time.
    thread_local std::string padded;
    padded.clear();
    padded.reserve(reply.size() + simdjson::SIMDJSON_PADDING);
    padded.append(reply.data(), reply.size());
    padded.append(simdjson::SIMDJSON_PADDING, ' ');
    auto records = parse_padded_window_list(padded.data(), reply.size(), padded.size(), schema);
    if (padded.capacity() > (std::size_t{1} << 20)) {
        // Do not keep a large reply's buffer alive for the thread's lifetime.
        std::string().swap(padded);
    }
    if (!records) {
        return Err{std::move(records.error())};
    }
    return WindowList(std::move(records.value()));
}

Result<WindowList, CompositorError> fetch_window_list(const Deadline& deadline,
                                                      FailureReport words,
                                                      const CancelSignal* cancel) {
    auto signature = instance_signature(words);
    if (!signature) {
        return Err{std::move(signature.error())};
    }
    ExchangeOptions options;
    options.reply_bound = reply_bounds().window_list;
    options.tail_room = simdjson::SIMDJSON_PADDING;
    options.cancel = cancel;
    auto reply = located_exchange(
        signature.value(), CompositorRequest{"clients", RequestFlag::Json}, deadline, options);
    if (!reply) {
        // A search that was given up has nobody left to tell.
        const bool abandoned = cancel != nullptr && cancel->raised();
        if (words == FailureReport::Written && !abandoned) {
            write_stderr(exchange_failure_line(reply.error()));
        }
        return Err{std::move(reply.error())};
    }
    std::string text = std::move(reply.value().text);
    const std::size_t size = text.size();
    // The exchange leaves room behind the reply, so this does not reallocate.
    text.append(simdjson::SIMDJSON_PADDING, ' ');
    auto records = parse_padded_window_list(text.data(), size, text.size(),
                                            schema_at(reply.value().location));
    if (!records) {
        return Err{std::move(records.error())};
    }
    return WindowList(std::move(records.value()));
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
