#pragma once
// VorloMatcherV2: scores a choice text against a typed pattern. No score when
// the pattern is not a subsequence of the choice under the case rule;
// otherwise a score from a dynamic programme over pattern (rows) and choice
// (columns), worked out a column at a time so that what it holds grows with
// the pattern, not the choice; or from one greedy pass past a non-zero cell
// limit.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "fuzzy/char_class.hpp"
#include "fuzzy/pattern.hpp"
#include "fuzzy/score_settings.hpp"
#include "fuzzy/scratch.hpp"

namespace tessaly::fuzzy {

struct ScoredMatch {
    std::int64_t score;
    // Matched choice positions; no caller asks for them, so always empty.
    std::vector<std::size_t> positions;
};

class VorloMatcherV2 {
  public:
    ScoreSettings settings{};
    // 0: no limit. Otherwise the most matrix cells the full scorer may use;
    // a larger matrix is scored by simple_match.
    std::size_t cell_limit = 0;
    CaseRule case_rule = CaseRule::Smart;
    // Prints each matrix column to standard output as it is worked out.
    bool debug_dump = false;
    // Whether a thread's buffers stay allocated between its calls.
    bool keep_buffers = true;

    // The default settings, and no per-thread buffers yet.
    VorloMatcherV2() = default;
    static VorloMatcherV2 make_default() { return VorloMatcherV2{}; }

    VorloMatcherV2(const VorloMatcherV2&) = delete;
    VorloMatcherV2& operator=(const VorloMatcherV2&) = delete;

    // Both texts UTF-8. Safe to call from several threads at once.
    std::optional<std::int64_t> fuzzy_match(std::string_view choice,
                                            std::string_view pattern) const;

    std::optional<ScoredMatch> fuzzy(std::string_view choice, std::string_view pattern) const;

    // The pattern prepared under this scorer's case rule, for scoring many
    // choices against it: the same scores as fuzzy_match with its text, with
    // the pattern's own work done once.
    PreparedPattern prepare(std::string_view pattern) const { return {pattern, case_rule}; }
    // While `cancel` is raised the call may end early with no score: a long
    // choice is looked at between pieces of its work.
    std::optional<std::int64_t> fuzzy_match(std::string_view choice,
                                            const PreparedPattern& pattern,
                                            const CancelSignal* cancel = nullptr) const;
    // The choice as the text `parts` make together, read where each lies
    // when it is long instead of being joined first: the same score as for
    // the joined text, as long as no character's bytes are split between two
    // parts.
    std::optional<std::int64_t> fuzzy_match(std::span<const std::string_view> parts,
                                            const PreparedPattern& pattern,
                                            const CancelSignal* cancel = nullptr) const;

    // The linear fast path over decoded texts and the prefilter's list.
    std::int64_t simple_match(std::u32string_view choice, std::u32string_view pattern,
                              std::span<const std::size_t> first_positions,
                              bool case_sensitive) const;

    // Per-thread buffer sets alive now; for tests of the buffers' lifetime.
    std::size_t live_buffer_sets() const { return buffers_.live_sets(); }
    // Bytes the calling thread's buffers hold; for tests of what they grow with.
    std::size_t buffer_bytes() const { return buffers_.local().held_bytes(); }

  private:
    std::optional<std::int64_t> score(std::string_view choice, std::string_view pattern) const;
    bool passes_bytes(std::string_view choice, std::string_view pattern, bool case_sensitive,
                      bool ascii, std::size_t* on_stack, std::size_t*& first_bytes) const;
    // Room for this many first positions on the stack before the thread's
    // buffers are needed.
    static constexpr std::size_t FIRST_ON_STACK = 32;
    std::optional<std::int64_t> score_candidate(std::string_view choice,
                                                const detail::PatternParts& pattern,
                                                std::size_t* first_bytes,
                                                std::size_t* on_stack,
                                                const CancelSignal* cancel) const;

    ScratchPool buffers_;
};

}  // namespace tessaly::fuzzy
