#pragma once
// The terminal's input bytes as keys. Bytes may arrive split anywhere, so the
// reader keeps an unfinished escape sequence or UTF-8 character until more
// arrives. A lone escape byte is the Esc key only once nothing has followed
// it for a while; the caller owns that wait and then calls expire().

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::pick {

enum class Action {
    Insert,  // Key::text holds one or more whole characters
    DeleteBack,
    DeleteForward,
    Clear,
    DeleteWord,
    Left,
    Right,
    Home,
    End,
    Up,
    Down,
    PageUp,
    PageDown,
    Choose,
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
    // True while an escape sequence or character is unfinished.
    bool holds_partial() const { return !pending_.empty(); }
    // Nothing more came: a lone escape byte is Esc; any other unfinished input is dropped.
    std::vector<Key> expire();

  private:
    std::string pending_;
};

}  // namespace tessaly::pick
