// The scorer over arbitrary choice and pattern texts. Input: one byte of
// options (case rule, cell limit, buffer keeping), then the choice and the
// pattern separated by the first 0xFF byte (a byte that never occurs in UTF-8).
// Both texts are first made valid UTF-8, as the scorer's callers guarantee.
//
// What must always hold: a score exactly when the pattern is a subsequence of
// the choice under the case rule (checked by a naive test written here), the
// scores of the plain transcription of the rules when no cell limit applies,
// the same score on a second call (reused buffers), and no undefined behaviour.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "support/reference_score.hpp"
#include "fuzzy/matcher.hpp"

namespace {

using namespace tessaly::fuzzy;

// Keeps the well-formed UTF-8 sequences of `bytes` and drops every other byte,
// decoding them as it goes.
std::string make_valid(std::string_view bytes, std::u32string& points) {
    std::string out;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (lead < 0x80) {
            length = 1;
            c = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            c = lead & 0x1F;
            least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            c = lead & 0x0F;
            least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            c = lead & 0x07;
            least = 0x10000;
        }
        bool ok = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; ok && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            ok = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        ok = ok && c >= least && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        if (!ok) {
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        points.push_back(c);
        i += length;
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
    std::u32string choice_points;
    std::u32string pattern_points;
    const std::string choice =
        make_valid(split == std::string_view::npos ? rest : rest.substr(0, split), choice_points);
    const std::string pattern =
        make_valid(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1),
                   pattern_points);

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
    if (scorer.cell_limit == 0 && choice_points.size() * pattern_points.size() < 200000 &&
        reference::reference_score(choice, pattern, scorer.case_rule) != score) {
        std::abort();
    }
    return 0;
}
