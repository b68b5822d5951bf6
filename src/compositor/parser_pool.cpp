#include "compositor/parser_pool.hpp"

#include "core/spare_pool.hpp"

namespace tessaly::compositor {

namespace {

using Parser = simdjson::ondemand::parser;

// Never destroyed: a search may still be giving back its parser while the
// process exits.
SparePool<Parser>& pool() {
    static auto* const instance = new SparePool<Parser>(POOLED_PARSERS);
    return *instance;
}

}  // namespace

ParserLease::ParserLease()
    // The largest is the likeliest to read this reply without growing.
    : parser_(pool().take(
          [](const Parser& a, const Parser& b) { return a.capacity() < b.capacity(); })) {}

ParserLease::~ParserLease() {
    pool().give(std::move(parser_),
                [](const Parser& parser, std::span<const std::unique_ptr<Parser>> idle) {
                    std::size_t total = parser.capacity();
                    for (const auto& other : idle) {
                        total += other->capacity();
                    }
                    return total <= POOLED_CAPACITY;
                });
}

}  // namespace tessaly::compositor
