#include "compositor/parser_pool.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tessaly::compositor {

namespace {

struct Pool {
    // Room for every parser it keeps, so giving one back never allocates.
    Pool() { idle.reserve(POOLED_PARSERS); }

    std::mutex lock;
    std::vector<std::unique_ptr<simdjson::ondemand::parser>> idle;
};

// Never destroyed: a search may still be giving back its parser while the
// process exits.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

std::size_t idle_capacity(const Pool& p) noexcept {
    std::size_t total = 0;
    for (const auto& parser : p.idle) {
        total += parser->capacity();
    }
    return total;
}

}  // namespace

ParserLease::ParserLease() {
    Pool& p = pool();
    {
        const std::lock_guard<std::mutex> held(p.lock);
        if (!p.idle.empty()) {
            // The largest is the likeliest to read this reply without growing.
            auto largest = std::max_element(
                p.idle.begin(), p.idle.end(),
                [](const auto& a, const auto& b) { return a->capacity() < b->capacity(); });
            parser_ = std::move(*largest);
            p.idle.erase(largest);
        }
    }
    if (!parser_) {
        parser_ = std::make_unique<simdjson::ondemand::parser>();
    }
}

ParserLease::~ParserLease() {
    Pool& p = pool();
    std::unique_ptr<simdjson::ondemand::parser> released;
    {
        const std::lock_guard<std::mutex> held(p.lock);
        if (p.idle.size() < POOLED_PARSERS &&
            idle_capacity(p) + parser_->capacity() <= POOLED_CAPACITY) {
            p.idle.push_back(std::move(parser_));
        } else {
            released = std::move(parser_);
        }
    }
    // Freed outside the lock, so the next search does not wait for it.
}

}  // namespace tessaly::compositor
