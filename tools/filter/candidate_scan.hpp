#pragma once
// Passes over the lines that cannot match the pattern without handing them
// out one by one. A line can have a score only when the pattern is a
// subsequence of it, and then the pattern's bytes are a subsequence of the
// line's bytes: ASCII letters fold byte for byte, and every other character
// matches only itself, byte for byte. So skipping the lines that fail the byte
// test never drops one the scorer would keep; for an ASCII pattern the test
// is exact (an ASCII byte in UTF-8 is always that character).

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

  private:
    struct Wanted {
        fuzzy::FoldedBytes bytes;
        fuzzy::FoldedChar one;
    };
    std::vector<Wanted> wanted_;
};

}  // namespace tessaly::filter
