/*
 * Edits a UTF-8 string in place, with the cursor kept as a byte offset into it. The deletions work
 * out a byte range and pass it to erase(), which moves the cursor and counts the change, while
 * left() and right() only step the cursor by whole characters.
 */
#include "line_editor.hpp"

namespace tessaly::pick {
namespace {

bool continues_character(char c) {
    return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::size_t LineEditor::previous(std::size_t at) const {
    // At offset 0 the loop does not run and 0 comes back, so delete_back() there erases an empty
    // range.
    while (at > 0) {
        --at;
        if (!continues_character(text_[at])) {
            break;
        }
    }
    return at;
}

std::size_t LineEditor::next(std::size_t at) const {
    if (at < text_.size()) {
        ++at;
    }
    while (at < text_.size() && continues_character(text_[at])) {
        ++at;
    }
    return at;
}

// Removes [from, to) and leaves the cursor where the removed part began
// when the cursor was within or after it.
void LineEditor::erase(std::size_t from, std::size_t to) {
    // An empty range must not raise the revision, since the text stays as it was.
    if (from == to) {
        return;
    }
    text_.erase(from, to - from);
    if (cursor_ >= to) {
        cursor_ -= to - from;
    } else if (cursor_ > from) {
        cursor_ = from;
    }
    ++revision_;
}

void LineEditor::insert(std::string_view utf8) {
    if (utf8.empty()) {
        return;
    }
    text_.insert(cursor_, utf8);
    cursor_ += utf8.size();
    ++revision_;
}

void LineEditor::delete_back() {
    erase(previous(cursor_), cursor_);
}

void LineEditor::delete_forward() {
    erase(cursor_, next(cursor_));
}

void LineEditor::clear() {
    erase(0, text_.size());
}

void LineEditor::delete_to_end() {
    erase(cursor_, text_.size());
}

void LineEditor::delete_word() {
    std::size_t from = cursor_;
    // With "ab cd  " and the cursor at 7, the blanks take `from` to 5 and the word takes it to 3,
    // leaving "ab ".
    while (from > 0 && is_blank(text_[from - 1])) {
        --from;
    }
    while (from > 0 && !is_blank(text_[from - 1])) {
        --from;
    }
    erase(from, cursor_);
}

void LineEditor::left() {
    cursor_ = previous(cursor_);
}

void LineEditor::right() {
    cursor_ = next(cursor_);
}

}  // namespace tessaly::pick
