#pragma once
// The tokens of the settings notation: whitespace and comments, identifiers,
// string and character literals, numbers. The lexer reads text that has
// already passed the UTF-8 check; every reading function either consumes one
// whole well-formed token and returns true, or returns false and leaves the
// position somewhere inside it (the caller gives up on the whole file then).

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::settings {

class Lexer {
  public:
    explicit Lexer(std::string_view text) noexcept : text_(text) {}

    // Skips whitespace, line comments and nested block comments. False when a
    // block comment runs to the end of the text unclosed.
    bool skip_trivia() noexcept;

    bool at_end() const noexcept { return pos_ == text_.size(); }
    // Where a block comment that runs to the end of the text began, once
    // skip_trivia has failed on one; npos otherwise.
    std::size_t unclosed_comment() const noexcept { return unclosed_comment_; }
    // Where a string that runs to the end of the text began; npos otherwise.
    std::size_t unclosed_string() const noexcept { return unclosed_string_; }
    // Where the last escape that is none of the notation's began (its
    // backslash), and where the last list missed the comma between two
    // entries; npos when none did.
    std::size_t bad_escape() const noexcept { return bad_escape_; }
    std::size_t missing_comma() const noexcept { return missing_comma_; }
    std::size_t position() const noexcept { return pos_; }
    void rewind(std::size_t position) noexcept { pos_ = position; }

    // The byte `ahead` places on, or -1 past the end.
    int peek(std::size_t ahead = 0) const noexcept {
        return pos_ + ahead < text_.size() ? static_cast<unsigned char>(text_[pos_ + ahead]) : -1;
    }
    bool eat(char c) noexcept;

    bool starts_identifier() const noexcept;
    bool starts_string() const noexcept;  // quoted or raw
    bool starts_number() const noexcept;
    // An identifier followed by a colon: the start of a named field.
    bool starts_field() noexcept;

    // The identifier at the position, or empty when none starts here.
    std::string_view identifier() noexcept;
    // A quoted or raw string; its text is appended to `out` unless it is null.
    bool string_literal(std::string* out);
    bool char_literal() noexcept;
    bool number() noexcept;

    // Entries separated by commas up to `close`, a comma after the last one
    // allowed; `entry` reads one entry and returns whether it was well formed.
    template <class Entry>
    bool list(char close, Entry&& entry);

  private:
    bool block_comment() noexcept;
    bool quoted_string(std::string* out);
    bool raw_string(std::string* out);
    bool escape(std::string* out);
    bool escape_sequence(std::string* out);
    bool digits(int base) noexcept;

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t unclosed_comment_ = std::string_view::npos;
    std::size_t unclosed_string_ = std::string_view::npos;
    std::size_t bad_escape_ = std::string_view::npos;
    std::size_t missing_comma_ = std::string_view::npos;
};

template <class Entry>
bool Lexer::list(char close, Entry&& entry) {
    for (;;) {
        if (!skip_trivia())
            return false;
        if (eat(close))
            return true;
        if (!entry())
            return false;
        if (!skip_trivia())
            return false;
        if (eat(close))
            return true;
        if (!eat(',')) {
            missing_comma_ = pos_;
            return false;
        }
    }
}

}  // namespace tessaly::settings
