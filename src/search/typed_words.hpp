#pragma once
// The typed text as the search scores it: whole, or, under words_any_order,
// as the words between its blanks, each of which must match a window's text
// on its own, in any order; the score is then the sum of the words' scores.
// A text without a blank is scored whole either way, so one word behaves
// exactly as without the setting. Blanks at either end or side by side only
// separate; a text of blanks alone has no words and every text matches it
// with the score 0.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "fuzzy/matcher.hpp"
#include "fuzzy/pattern.hpp"

namespace tessaly::search {

class TypedText {
  public:
    // Each word is prepared once for every window of the search. `scorer`
    // must outlive this.
    TypedText(const fuzzy::VorloMatcherV2& scorer, std::string_view typed, bool words_any_order);

    // The window text's score against the typed text, or none when it does
    // not match (or `cancel` was raised while a long text was scored).
    std::optional<std::int64_t> score(std::string_view text,
                                      const CancelSignal* cancel = nullptr) const;
    // The same for the text `parts` make together, read where they lie.
    std::optional<std::int64_t> score(std::span<const std::string_view> parts,
                                      const CancelSignal* cancel = nullptr) const;

    // The positions, in code points, of the text's characters that the
    // typed text's best alignment matches (fuzzy/alignment.hpp); under words,
    // every word's, rising, each once. Empty when nothing is typed, when the
    // text does not match, or when it is too long to align.
    std::vector<std::size_t> matched_positions(std::string_view text) const;

    bool empty() const noexcept { return empty_; }

  private:
    template <class Choice>
    std::optional<std::int64_t> score_choice(const Choice& choice,
                                             const CancelSignal* cancel) const;

    const fuzzy::VorloMatcherV2& scorer_;
    fuzzy::PreparedPattern whole_;
    // Empty unless the text is scored as words.
    std::vector<fuzzy::PreparedPattern> words_;
    bool by_words_;
    bool empty_;
};

}  // namespace tessaly::search
