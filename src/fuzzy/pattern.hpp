#pragma once
// A typed pattern with everything scoring needs to know about it worked out
// once: the case rule's verdict, and the pattern as bytes, one per code point,
// so that most choices are scored as bytes. Narrowing keeps apart every
// character the pattern holds: ASCII stays itself and each of the pattern's
// other characters gets a byte of its own (NARROW_KEPT and up), which a
// choice's character gets exactly when it is that character; every other
// character becomes NARROW_OTHER. The bytes score as the code points do: all
// characters above ASCII are Plain and fold to nothing, and so are the bytes
// 0x80 and up, and a byte equals a pattern byte exactly when the characters
// are equal.

#include <cstddef>
#include <string>
#include <string_view>

#include "fuzzy/char_class.hpp"

namespace tessaly::fuzzy {

namespace detail {

// The pattern as one call reads it; views into whoever prepared it.
struct PatternParts {
    std::string_view text;  // UTF-8, not empty
    bool case_sensitive;
    bool ascii;
    // Whether `narrowed` holds the pattern: false only when it has more
    // distinct characters above ASCII than bytes can tell apart.
    bool narrowable;
    std::string_view narrowed;  // one byte per code point
    std::u32string_view kept;   // what NARROW_KEPT + k stands for
    std::u32string_view points;
};

// Writes `points` one byte per code point into `bytes` and the distinct
// characters above ASCII, in order of first appearance, into `kept` (each with
// room for points.size()). False when there are more than NARROW_KEPT_MOST.
bool narrow_points(std::u32string_view points, char* bytes, char32_t* kept,
                   std::size_t& kept_count) noexcept;

}  // namespace detail

class PreparedPattern {
  public:
    // `text` is UTF-8; `case_rule` is the rule of the scorer that will use it.
    PreparedPattern(std::string_view text, CaseRule case_rule);

    std::string_view text() const { return text_; }
    // The case rule's verdict for this pattern.
    bool case_sensitive() const { return case_sensitive_; }
    detail::PatternParts parts() const;

  private:
    std::string text_;
    bool case_sensitive_;
    bool ascii_;
    bool narrowable_;
    std::string narrowed_;
    std::u32string kept_;
    std::u32string points_;
};

}  // namespace tessaly::fuzzy
