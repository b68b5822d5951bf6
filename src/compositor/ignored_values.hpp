#pragma once
// Values under keys nobody reads. They are skipped, but checked all the way
// down: the list is refused unless the whole reply is well-formed JSON.

#include <simdjson.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "compositor/read_failure.hpp"
#include "core/cancel.hpp"
#include "core/mapped_bytes.hpp"

namespace tessaly::compositor {

// RFC 8259 number grammar. Numbers nobody reads are only checked, never
// converted, so a well-formed number of any size or precision is accepted.
bool is_json_number(std::string_view s) noexcept;

// Checks values nobody reads, reporting the first fault to `failure`.
class IgnoredValues {
  public:
    // `cancel`, when raised, stops a long walk part way.
    explicit IgnoredValues(ReadFailure& failure, const CancelSignal* cancel = nullptr) noexcept
        : failure_(failure), cancel_(cancel) {}

    // Checks `v`, however deeply it nests, and leaves the document's reader
    // behind it.
    bool skip(simdjson::ondemand::value& v);

  private:
    // The walk's open containers, one bit a level (set for an object): the
    // place inside each is kept by the document's own reader, so a level
    // needs no more than its kind, however deep the value nests.
    class Levels {
      public:
        void clear() noexcept { size_ = 0; }
        bool empty() const noexcept { return size_ == 0; }
        std::size_t size() const noexcept { return size_; }
        bool top_is_object() const noexcept {
            const std::size_t at = size_ - 1;
            return (byte(at / 8) >> (at % 8) & 1u) != 0;
        }
        void push(bool object);
        void pop() noexcept { --size_; }

      private:
        static constexpr std::size_t NEAR_BYTES = 64;

        unsigned char& byte(std::size_t i) noexcept {
            return i < NEAR_BYTES ? near_[i]
                                  : reinterpret_cast<unsigned char&>(far_.data()[i - NEAR_BYTES]);
        }
        unsigned char byte(std::size_t i) const noexcept {
            return i < NEAR_BYTES ? near_[i]
                                  : static_cast<unsigned char>(far_.data()[i - NEAR_BYTES]);
        }

        // The first levels, all most values ever open, cost no allocation;
        // deeper ones are mapped pages, grown without copying and given back
        // to the system when the reading ends.
        std::array<unsigned char, NEAR_BYTES> near_{};
        MappedBytes far_;
        std::size_t size_ = 0;
    };

    bool walk(simdjson::ondemand::value& v);
    bool enter(simdjson::ondemand::value& v);
    bool next_child(simdjson::ondemand::value& out, bool& more);
    void advance() noexcept;
    void resume_parent() noexcept;

    ReadFailure& failure_;
    const CancelSignal* cancel_;
    // Kept from one value to the next, so walking grows it only once.
    Levels levels_;
    // The innermost open container's iterator, of its kind; the other kind's
    // is left from an earlier level and is brought to its own level when
    // the walk returns to it.
    simdjson::ondemand::array_iterator array_;
    simdjson::ondemand::object_iterator object_;
    // The document depth of the walk's outermost container.
    std::int64_t base_depth_ = 0;
};

// The document's reader checks that the list is closed by the reply's last
// token before it reads anything, so it cannot say where things went wrong. A
// plain bracket count over the text can: either the list closes early and
// something follows it, or the text ends inside the list. Always false.
bool diagnose_unbalanced(std::string_view reply, ReadFailure& failure);

}  // namespace tessaly::compositor
