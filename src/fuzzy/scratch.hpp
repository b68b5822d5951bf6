#pragma once
// Per-thread scratch buffers owned by one scorer. A thread finds its own set
// without a lock; the lock is taken only when a thread first uses the scorer,
// when it exits, and when the scorer is destroyed. Sets leave the scorer with
// whichever goes first, the thread or the scorer, and the survivor never
// touches a set it let go of: the scorer's identity is never reused, so a
// thread's stale entry for a destroyed scorer can never be found again. A set
// that leaves goes to a small process-wide store of spare sets (a few, none
// large, under a lock of its own held only to take or give one), from which
// the next thread's first call takes its set with the storage already grown.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzzy/char_class.hpp"
#include "fuzzy/matrix_cell.hpp"
#include "fuzzy/row_costs.hpp"
#include "fuzzy/score_settings.hpp"

namespace tessaly::fuzzy {

// Every buffer grows with the pattern, except the two that hold a decoded
// choice, which hold a short choice whole and a long one a piece at a time.
struct ScratchBuffers {
    // The one column of the score matrix, a cell per pattern character.
    std::vector<MatrixCell> cell_buffer;
    // The same column where only matching cells are worked out.
    std::vector<OpenRow> open_rows;
    std::vector<FoldedChar> folded_pattern;
    // Per choice character, the pattern characters it matches; built for the
    // pattern (case verdict and characters) kept in row_lists_for.
    std::vector<std::uint32_t> row_lists;
    std::vector<std::uint32_t> row_list_starts;
    std::vector<char32_t> wide_keys;
    std::string row_lists_for;
    std::vector<char32_t> choice_buffer;
    std::vector<char32_t> pattern_buffer;
    std::vector<std::size_t> first_positions;
    // The choice's characters as bytes, when it is not ASCII.
    std::vector<unsigned char> narrow_choice;
    // A pattern that is not ASCII as bytes, and the characters its bytes
    // above ASCII stand for.
    std::vector<char> pattern_bytes;
    std::vector<char32_t> pattern_kept;

    // The costs of the settings this thread scored with last: worked out
    // again only when the settings change.
    const RowCosts& costs_for(const ScoreSettings& settings) {
        if (!costs_known || !(settings == costs_settings)) {
            costs = row_costs(settings);
            costs_settings = settings;
            costs_known = true;
        }
        return costs;
    }

    void release();
    // The storage all the buffers hold now.
    std::size_t held_bytes() const noexcept;

  private:
    ScoreSettings costs_settings;
    RowCosts costs{};
    bool costs_known = false;
};

// Grows a buffer to at least `size` elements and never shrinks it, so a
// thread's buffers end up as large as its largest text and are not refilled
// with zeros on every call.
template <class T>
T* room(std::vector<T>& buffer, std::size_t size) {
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return buffer.data();
}

namespace detail {
struct ScratchRegistry;
}

class ScratchPool {
  public:
    ScratchPool();
    ~ScratchPool();
    ScratchPool(const ScratchPool&) = delete;
    ScratchPool& operator=(const ScratchPool&) = delete;

    // The calling thread's set, created empty on the thread's first call.
    ScratchBuffers& local() const;

    // Number of sets alive right now (one per thread that used the pool and
    // has not exited).
    std::size_t live_sets() const;

    // Number of spare sets kept for threads to come.
    static std::size_t spare_sets_now();

  private:
    ScratchBuffers& first_use() const;

    std::uint64_t id_;
    std::shared_ptr<detail::ScratchRegistry> registry_;
};

}  // namespace tessaly::fuzzy
