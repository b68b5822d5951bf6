#pragma once
// Well-formedness of values the settings record does not keep: fields with
// names other than `prefix` are read through and dropped, but their values
// must still be values of the notation, nested no deeper than the limit.

#include "settings/lexer.hpp"

namespace tessaly::settings {

// Levels of nesting the whole file may use, the settings record itself being
// the first. Each list, map, tuple, record body and Some(..) is one level.
inline constexpr int MAX_NESTING = 128;

class ValueReader {
  public:
    explicit ValueReader(Lexer& lexer) noexcept : lexer_(lexer) {}

    // Reads one value inside a container at nesting level `level`.
    bool skip_value(int level);

    // Opens a container one level below `level`; false (and remembered)
    // when that would pass the limit.
    bool enter(int level, int& inner) noexcept;

    // Whether a failure came from the nesting limit rather than the syntax.
    bool too_deep() const noexcept { return too_deep_; }

  private:
    bool named(int level);
    bool parenthesised(int level);

    Lexer& lexer_;
    bool too_deep_ = false;
};

}  // namespace tessaly::settings
