#include "search/typed_words.hpp"

#include <algorithm>

#include "fuzzy/alignment.hpp"

namespace tessaly::search {

namespace {

constexpr char BLANK = ' ';

}  // namespace

TypedText::TypedText(const fuzzy::VorloMatcherV2& scorer, std::string_view typed,
                     bool words_any_order)
    : scorer_(scorer),
      whole_(scorer.prepare(typed)),
      by_words_(words_any_order && typed.find(BLANK) != std::string_view::npos),
      empty_(typed.empty()) {
    if (!by_words_) {
        return;
    }
    std::size_t start = 0;
    while (start < typed.size()) {
        // After the last blank find gives npos, which min turns into the text's end. For "a  b"
        // the ends are 1, 2 and 4; the middle one equals its start, so no empty word is kept.
        const std::size_t end = std::min(typed.find(BLANK, start), typed.size());
        if (end > start) {
            words_.push_back(scorer.prepare(typed.substr(start, end - start)));
        }
        start = end + 1;
    }
}

template <class Choice>
std::optional<std::int64_t> TypedText::score_choice(const Choice& choice,
                                                    const CancelSignal* cancel) const {
    if (!by_words_) {
        return scorer_.fuzzy_match(choice, whole_, cancel);
    }
    // One word without a match rejects the window, whatever the others scored.
    std::int64_t sum = 0;
    for (const fuzzy::PreparedPattern& word : words_) {
        const std::optional<std::int64_t> score = scorer_.fuzzy_match(choice, word, cancel);
        if (!score) {
            return std::nullopt;
        }
        sum += *score;
    }
    return sum;
}

std::vector<std::size_t> TypedText::matched_positions(std::string_view text) const {
    if (!by_words_) {
        std::optional<fuzzy::Alignment> alignment = fuzzy::best_alignment(scorer_, text, whole_);
        return alignment ? std::move(alignment->positions) : std::vector<std::size_t>{};
    }
    std::vector<std::size_t> positions;
    for (const fuzzy::PreparedPattern& word : words_) {
        if (std::optional<fuzzy::Alignment> alignment =
                fuzzy::best_alignment(scorer_, text, word)) {
            positions.insert(positions.end(), alignment->positions.begin(),
                             alignment->positions.end());
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

std::optional<std::int64_t> TypedText::score(std::string_view text,
                                             const CancelSignal* cancel) const {
    return score_choice(text, cancel);
}

std::optional<std::int64_t> TypedText::score(std::span<const std::string_view> parts,
                                             const CancelSignal* cancel) const {
    return score_choice(parts, cancel);
}

}  // namespace tessaly::search
