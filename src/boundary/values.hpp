#pragma once
// Making, reading and destroying the owned boundary values: strings, optional
// values, result rows and row vectors. This is the whole toolkit the rest of
// the plugin needs to build what it hands to the host.
//
// Ownership: every record here is a plain value that owns heap memory through
// its own function table. Copying the record does not copy the memory; exactly
// one copy must be destroyed (or handed over), and destroying goes through the
// record's own table, so a host's string goes back to the host's allocator.
// After `destroy` the record is left empty, so destroying it again is harmless.
// Destroying never throws, so it is safe while unwinding; boundary/owned.hpp
// holds a value and destroys it on every path.
//
// Making a value allocates from the process heap with the plugin's tables; an
// allocation the heap refuses is a fatal failure (see core/fatal.hpp).

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "boundary/records.hpp"

namespace tessaly::boundary {

// ---- strings ----

// An empty string: no allocation, `buffer` 1, `capacity` 0.
AbiString empty_string() noexcept;

// A new string holding a copy of `text`, with capacity exactly its length.
AbiString make_string(std::string_view text);

// One new string holding `parts` one after another, made with a single
// allocation of exactly the total length (e.g. class, ": ", title).
AbiString concat(std::initializer_list<std::string_view> parts);

// The string's text: its first `length` bytes. Valid until it is destroyed.
std::string_view text_of(const AbiString& s) noexcept;

// Destroys through the string's own table, whichever library made it.
void destroy(AbiString& s) noexcept;

// ---- optional values ----

AbiOption<AbiString> some(AbiString value) noexcept;
AbiOption<uint64_t> some(uint64_t value) noexcept;

template <class T>
AbiOption<T> none() noexcept {
    AbiOption<T> absent{};
    absent.tag = OPTION_ABSENT;
    return absent;
}

inline bool is_some(const AbiOption<AbiString>& o) noexcept {
    return o.tag == OPTION_PRESENT;
}
inline bool is_some(const AbiOption<uint64_t>& o) noexcept {
    return o.tag == OPTION_PRESENT;
}

// An absent value owns nothing; a present string is destroyed as a string.
void destroy(AbiOption<AbiString>& o) noexcept;

// ---- rows ----

// A row owning the given values, with `use_pango` 0; the search sets it for
// rows in markup.
Match make_match(AbiString title, AbiOption<AbiString> description, AbiOption<AbiString> icon,
                 AbiOption<uint64_t> id) noexcept;

// Destroys `title`, then `description` if present, then `icon` if present,
// each through its own table.
void destroy(Match& row) noexcept;

// A row vector without an allocation: `buffer` 8, `length` 0, `capacity` 0,
// the plugin's Match table.
AbiVec<Match> empty_rows() noexcept;

// Moves `row` in at the end, growing by the table's `at_least` rule.
void push(AbiVec<Match>& rows, Match row);

// Destroys every row, then the buffer, through the vector's own table.
void destroy(AbiVec<Match>& rows) noexcept;

// ---- the other records an entry point returns ----

void destroy(PluginInfo& info) noexcept;

// The selection result that asks the host to close.
HandleResult close_result() noexcept;

}  // namespace tessaly::boundary
