// Arbitrary bytes as a window's title, and the bytes' own best alignment of a
// pattern taken from them, in a row's markup: whatever the title holds, the
// markup is valid UTF-8 without U+0000, every '<' opens or closes a bold run
// (the runs never nest and all close), and every '&' begins one of the
// entities or character references that markup escaping writes.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "boundary/owned.hpp"
#include "boundary/values.hpp"
#include "core/utf8.hpp"
#include "fuzzy/alignment.hpp"
#include "search/row_markup.hpp"

namespace {

bool is_reference(std::string_view rest) {
    for (const std::string_view entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        if (rest.starts_with(entity))
            return true;
    }
    if (!rest.starts_with("&#x"))
        return false;
    std::size_t k = 3;
    while (k < rest.size() && k < 6 && std::isxdigit(static_cast<unsigned char>(rest[k])))
        ++k;
    return k > 3 && k < rest.size() && rest[k] == ';';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view title(reinterpret_cast<const char*>(data), size);
    // The pattern: the title's first few bytes, when they are UTF-8.
    std::vector<std::size_t> marked;
    const std::string_view pattern = title.substr(0, title.size() % 5);
    if (tessaly::is_valid_utf8(title) && tessaly::is_valid_utf8(pattern)) {
        const auto found =
            tessaly::fuzzy::matched_positions(std::string("term: ") + std::string(title), pattern);
        if (found)
            marked = *found;
    } else {
        for (std::size_t k = 0; k < size; k += 3)
            marked.push_back(k);
    }
    tessaly::boundary::Owned<tessaly::boundary::AbiString> made(
        tessaly::search::row_markup({"term", ": ", title}, marked));
    const std::string_view markup = tessaly::boundary::text_of(made.get());
    if (!tessaly::is_valid_utf8(markup) || markup.find('\0') != std::string_view::npos)
        std::abort();
    bool bold = false;
    for (std::size_t k = 0; k < markup.size(); ++k) {
        const std::string_view rest = markup.substr(k);
        if (rest[0] == '<') {
            const std::string_view tag = bold ? "</b>" : "<b>";
            if (!rest.starts_with(tag))
                std::abort();
            bold = !bold;
            k += tag.size() - 1;
        } else if (rest[0] == '>' || (rest[0] == '&' && !is_reference(rest))) {
            std::abort();
        }
    }
    if (bold)
        std::abort();
    return 0;
}
