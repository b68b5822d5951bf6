#pragma once
// The terminal's input bytes as keys. Bytes may arrive split anywhere, so the
// reader keeps an unfinished escape sequence or UTF-8 character until more
// arrives. A lone escape byte is the Esc key only once nothing has followed
// it for a while; the caller owns that wait and then calls expire().
// A bracketed paste (see paste.hpp) is one Insert of its text, however many
// reads it takes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paste.hpp"

namespace tessaly::pick {

enum class Action {
    Insert,  // Key::text holds one or more whole characters
    DeleteBack,
    DeleteForward,
    Clear,
    DeleteWord,
    DeleteToEnd,
    Left,
    Right,
    Home,
    End,
    Up,
    Down,
    PageUp,
    PageDown,
    Choose,
    CloseWindow,  // the highlighted row's window
    BringHere,    // the highlighted row's window, to the user's workspace
    Leave,
};

struct Key {
    Action action;
    std::string text;

    bool operator==(const Key&) const = default;
};

class KeyReader {
  public:
    // The keys that `bytes` completes, in order.
    std::vector<Key> feed(std::string_view bytes);
    // True while an escape sequence or character is unfinished (a paste
    // waits for its end however long it takes).
    bool holds_partial() const { return !paste_ && !pending_.empty(); }
    // Nothing more came: a lone escape byte is Esc; any other unfinished input is dropped.
    std::vector<Key> expire();

  private:
    void read_keys(std::vector<Key>& keys);

    std::string pending_;
    std::optional<Paste> paste_;  // inside a bracketed paste
};

}  // namespace tessaly::pick
