#pragma once
// Passes over the lines that cannot match an ASCII pattern without handing
// them out one by one. A line can have a score only when the pattern is a
// subsequence of it, and for an ASCII pattern that test is exact on the raw
// bytes (an ASCII byte in UTF-8 is always that character), so skipping such
// lines never drops one the scorer would keep.

#include <string_view>
#include <vector>

#include "fuzzy/folded_bytes.hpp"

namespace tessaly::filter {

class CandidateScan {
  public:
    // Usable only when `pattern` is ASCII, holds no newline and is not empty.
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
