#pragma once
// The settings file's fields for the rows: each takes one word out of a short
// list (a variant name, or true/false), the first word of which is its
// default. One table serves the reader, which sets a field from its word, and
// the line that tells the user which words a field takes.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "settings/config.hpp"

namespace tessaly::settings {

struct RowField {
    std::string_view name;
    // The words the field takes, in the order of its enumeration (false
    // before true); the first is the default.
    std::span<const std::string_view> words;
    // Sets the field to words[word].
    void (*set)(RowSettings& rows, std::size_t word) noexcept;
};

// Every row field, in the order of the table.
std::span<const RowField> row_fields() noexcept;

// The field of that name, or null for any other.
const RowField* find_row_field(std::string_view name) noexcept;

// Which of the field's words `word` is, or words.size() for none of them.
std::size_t word_index(const RowField& field, std::string_view word) noexcept;

// The line that says a field's value was not one of its words, naming the
// field, its words and the default it keeps, e.g.
// "tessaly.ron: order takes Compositor or Recent; it stays Compositor\n".
std::string refusal_line(const RowField& field);

}  // namespace tessaly::settings
