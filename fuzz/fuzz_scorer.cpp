// The scorer over arbitrary choice and pattern texts. Input: one byte of
// options (case rule, cell limit, buffer keeping), then the choice and the
// pattern separated by the first 0xFF byte (a byte that never occurs in UTF-8).
// Both texts are first made valid UTF-8, as the scorer's callers guarantee.
//
// What must always hold: a score exactly when the pattern is a subsequence of
// the choice under the case rule (checked by a naive test written here), the
// scores of the plain transcription of the rules and of the row-by-row
// programme when no cell limit applies,
// the same score on a second call (reused buffers), with the pattern
// prepared once and with the choice given as two parts split between two
// characters, and no undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/utf8.hpp"
#include "fuzzy/matcher.hpp"
#include "support/reference_score.hpp"
#include "support/row_scorer.hpp"

namespace {

using namespace tessaly::fuzzy;

// Keeps the well-formed UTF-8 sequences of `bytes` and drops every other byte.
std::string make_valid(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const std::size_t bad = tessaly::first_invalid_utf8(bytes).value_or(bytes.size());
        out.append(bytes.substr(0, bad));
        if (bad >= bytes.size()) {
            break;
        }
        bytes.remove_prefix(bad + 1);
    }
    return out;
}

bool naive_subsequence(const std::u32string& choice, const std::u32string& pattern,
                       bool sensitive) {
    std::size_t k = 0;
    for (const char32_t c : choice) {
        if (k == pattern.size()) {
            break;
        }
        char32_t a = c;
        char32_t b = pattern[k];
        if (!sensitive) {
            a = (a >= U'A' && a <= U'Z') ? a + 32 : a;
            b = (b >= U'A' && b <= U'Z') ? b + 32 : b;
        }
        k += a == b;
    }
    return k == pattern.size();
}

bool has_ascii_capital(const std::u32string& text) {
    for (const char32_t c : text) {
        if (c >= U'A' && c <= U'Z') {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t options = data[0];
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = rest.find('\xFF');
    const std::string choice =
        make_valid(split == std::string_view::npos ? rest : rest.substr(0, split));
    const std::string pattern =
        make_valid(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));
    const std::u32string choice_points = reference::decode(choice);
    const std::u32string pattern_points = reference::decode(pattern);

    VorloMatcherV2 scorer;
    const CaseRule rules[] = {CaseRule::Smart, CaseRule::Sensitive, CaseRule::Insensitive};
    scorer.case_rule = rules[options % 3];
    const bool limited = (options & 0x04) != 0;
    scorer.cell_limit = limited ? (options >> 4) : 0;
    scorer.keep_buffers = (options & 0x08) == 0;

    const bool sensitive =
        scorer.case_rule == CaseRule::Sensitive ||
        (scorer.case_rule == CaseRule::Smart && has_ascii_capital(pattern_points));
    const std::optional<std::int64_t> score = scorer.fuzzy_match(choice, pattern);
    if (score.has_value() != naive_subsequence(choice_points, pattern_points, sensitive)) {
        std::abort();
    }
    if (pattern.empty() && score != std::optional<std::int64_t>{0}) {
        std::abort();
    }
    if (scorer.fuzzy_match(choice, pattern) != score) {
        std::abort();
    }
    if (scorer.fuzzy_match(choice, scorer.prepare(pattern)) != score) {
        std::abort();
    }
    // Split at the first character that begins past the middle.
    std::size_t cut = choice.size() / 2;
    while (cut < choice.size() && (static_cast<unsigned char>(choice[cut]) & 0xC0) == 0x80) {
        ++cut;
    }
    const std::string_view parts[] = {std::string_view(choice).substr(0, cut),
                                      std::string_view(choice).substr(cut)};
    if (scorer.fuzzy_match(parts, scorer.prepare(pattern)) != score) {
        std::abort();
    }
    if (scorer.cell_limit == 0 && choice_points.size() * pattern_points.size() < 200000 &&
        reference::reference_score(choice, pattern, scorer.case_rule) != score) {
        std::abort();
    }
    if (scorer.cell_limit == 0 && reference::row_score(choice, pattern, scorer.case_rule) != score) {
        std::abort();
    }
    return 0;
}
