#pragma once
// Readable names and failure text for table-driven tests: a case's name as
// GoogleTest accepts it, and a case's bytes as a person can read them.

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly::test {

// `text` as a test name: letters and digits kept, everything else '_'.
std::string test_name(std::string_view text);

// `bytes` in double quotes, with C escapes for quotes, backslashes, control
// characters and bytes that are not UTF-8 (well-formed UTF-8 passes as it
// is). Past `limit` bytes the rest is left out and the whole length said.
std::string shown(std::string_view bytes, std::size_t limit = 80);

// The code points of `text` shown as the UTF-8 text they make.
std::string shown(std::u32string_view text, std::size_t limit = 80);

}  // namespace tessaly::test
