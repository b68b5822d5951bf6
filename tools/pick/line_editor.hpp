#pragma once
// The typed text and the cursor within it. The text is always valid UTF-8
// (the key reader only hands over whole characters), and every edit and
// movement works on whole characters. The revision counts the changes of
// the text, so a caller tells a changed text without comparing it (a paste
// may make it long).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly::pick {

class LineEditor {
  public:
    const std::string& text() const { return text_; }
    // A byte offset into text(), always at the start of a character or at the end.
    std::size_t cursor() const { return cursor_; }
    // Grows with every change of the text; movements leave it.
    std::uint64_t revision() const { return revision_; }

    void insert(std::string_view utf8);
    void delete_back();
    void delete_forward();
    void clear();
    // The blanks before the cursor, then the word before them.
    void delete_word();
    // From the cursor to the end.
    void delete_to_end();

    void left();
    void right();
    void home() { cursor_ = 0; }
    void end() { cursor_ = text_.size(); }

  private:
    std::size_t previous(std::size_t at) const;
    std::size_t next(std::size_t at) const;
    void erase(std::size_t from, std::size_t to);

    std::string text_;
    std::size_t cursor_ = 0;
    std::uint64_t revision_ = 0;
};

}  // namespace tessaly::pick
