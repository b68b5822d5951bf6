#pragma once
// Passes over the lines that cannot match the pattern without handing them
// out one by one. A line can have a score only when the pattern is a
// subsequence of it, and then the pattern's bytes are a subsequence of the
// line's bytes: ASCII letters fold byte for byte, and every other character
// matches only itself, byte for byte. So skipping the lines that fail the byte
// test never drops one the scorer would keep; for an ASCII pattern the test
// is exact (an ASCII byte in UTF-8 is always that character).
//
// The scan does not walk the lines: it searches the whole block for the
// pattern's rarest byte (a memchr, or a vector compare for a letter of either
// case), so stretches of lines without it cost one pass at memory speed, and
// only a line that holds that byte is tested for the whole pattern. Which
// byte is rarest is read off the input itself: "x" is rare in prose and in
// every line of a browser's windows.

#include <cstddef>
#include <string_view>
#include <vector>

#include "fuzzy/folded_bytes.hpp"

namespace tessaly::filter {

class CandidateScan {
  public:
    // Usable only when `pattern` holds no newline and is not empty.
    static bool usable(std::string_view pattern);

    CandidateScan(std::string_view pattern, bool case_sensitive);

    // The start of the first line in [p, end) that holds the pattern as a
    // subsequence, or end. The byte before `end` must be a newline.
    const char* first_candidate(const char* p, const char* end) const;

    // Whether `line` holds the pattern's bytes in order (see above: for an
    // ASCII pattern, exactly whether it has a score).
    bool holds(std::string_view line) const {
        return holds_pattern(line.data(), line.data() + line.size());
    }

    // Chooses the pattern byte the scan searches for by how often each turns
    // up in `sample` (the first bytes of the input; both cases of a letter
    // counted). Until then it is the one least often met in text at large.
    void learn_from(std::string_view sample);

    // The index in the pattern of the byte the scan searches for.
    std::size_t rarest() const { return rarest_; }

  private:
    struct Wanted {
        fuzzy::FoldedBytes bytes;
        fuzzy::FoldedChar one;
    };

    const char* find_rarest(const char* p, const char* end) const;
    bool holds_pattern(const char* line, const char* line_end) const;

    std::vector<Wanted> wanted_;
    std::size_t rarest_ = 0;
};

}  // namespace tessaly::filter
