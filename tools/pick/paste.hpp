#pragma once
// Bracketed paste: with the mode on, the terminal sends a paste between two
// markers, so pasted text is told apart from typed keys. A pasted newline is
// then text, never the Enter key, and the whole paste is one edit of the
// typed text. The paste is read in time linear in its size however the
// terminal splits it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tessaly::pick {

inline constexpr std::string_view PASTE_MODE_ON = "\x1b[?2004h";
inline constexpr std::string_view PASTE_MODE_OFF = "\x1b[?2004l";
inline constexpr std::string_view PASTE_START = "\x1b[200~";
inline constexpr std::string_view PASTE_END = "\x1b[201~";

// More than anyone types into a search; the rest of a longer paste is left out.
inline constexpr std::size_t MAX_PASTE_BYTES = std::size_t{16} << 20;

// One paste, from after its start marker.
class Paste {
  public:
    // Takes the paste's next bytes. Once they hold its end marker, answers
    // the bytes that follow the marker (they are keys again).
    std::optional<std::string> feed(std::string_view bytes);

    // The pasted text as it is typed in: its whole UTF-8 characters, line
    // ends as "\n" (terminals send them as "\r"), tabs kept, and no other
    // control character.
    std::string text() const;

  private:
    void keep(std::string_view bytes);

    std::string raw_;
    std::string tail_;  // bytes that may be the start of the end marker
};

}  // namespace tessaly::pick
