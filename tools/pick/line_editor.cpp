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

void LineEditor::insert(std::string_view utf8) {
    text_.insert(cursor_, utf8);
    cursor_ += utf8.size();
}

void LineEditor::delete_back() {
    const std::size_t from = previous(cursor_);
    text_.erase(from, cursor_ - from);
    cursor_ = from;
}

void LineEditor::delete_forward() {
    text_.erase(cursor_, next(cursor_) - cursor_);
}

void LineEditor::clear() {
    text_.clear();
    cursor_ = 0;
}

void LineEditor::delete_word() {
    std::size_t from = cursor_;
    while (from > 0 && is_blank(text_[from - 1])) {
        --from;
    }
    while (from > 0 && !is_blank(text_[from - 1])) {
        --from;
    }
    text_.erase(from, cursor_ - from);
    cursor_ = from;
}

void LineEditor::left() {
    cursor_ = previous(cursor_);
}

void LineEditor::right() {
    cursor_ = next(cursor_);
}

}  // namespace tessaly::pick
