#pragma once
// The greedy subsequence pass that runs before any matrix work: a candidate
// that fails it gets no score, one that passes always gets one.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tessaly::fuzzy {

// Present when `pattern` is a subsequence of `candidate` under chars_match;
// then entry i is the leftmost candidate index that pattern character i can
// take once the earlier ones have matched as far left as they can.
std::optional<std::vector<std::size_t>> cheap_matches(std::u32string_view candidate,
                                                      std::u32string_view pattern,
                                                      bool case_sensitive);

// The same pass writing into `first_positions` (room for pattern.size()
// entries), so the scorer can keep the list in its own buffers.
template <class Ch>
bool cheap_matches_into(std::basic_string_view<Ch> candidate, std::basic_string_view<Ch> pattern,
                        bool case_sensitive, std::size_t* first_positions) noexcept;

// Whether the bytes of `pattern` are a subsequence of the bytes of
// `candidate`, ASCII letters folded unless `case_sensitive`. For an ASCII
// pattern this is exactly the code-point pass (in UTF-8 an ASCII byte is
// always an ASCII character), so rejected candidates are never decoded; for
// any other pattern it is a condition every match meets, since characters
// above ASCII never fold. When `byte_positions` is given (room for
// pattern.size() entries) it receives the greedy byte offsets.
bool byte_subsequence(std::string_view candidate, std::string_view pattern, bool case_sensitive,
                      std::size_t* byte_positions = nullptr) noexcept;

// The same pass over a candidate given as parts lying apart: the bytes of
// `parts` in turn.
bool byte_subsequence(std::span<const std::string_view> parts, std::string_view pattern,
                      bool case_sensitive) noexcept;

}  // namespace tessaly::fuzzy
