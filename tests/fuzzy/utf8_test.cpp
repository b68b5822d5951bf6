#include "fuzzy/utf8.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace tessaly::fuzzy {
namespace {

std::u32string decode(std::string_view text) {
    std::u32string out(text.size(), 0);
    out.resize(decode_utf8(text, out.data()));
    return out;
}

TEST(DecodeUtf8, EveryLengthOfSequence) {
    struct Case {
        std::string text;
        std::u32string expected;
    };
    const Case cases[] = {
        {"", U""},
        {"a", U"a"},
        {"exactly8", U"exactly8"},
        {"seventeen chars!!", U"seventeen chars!!"},
        {"\xC3\xA9", U"\u00E9"},
        {"\xE2\x80\x94", U"\u2014"},
        {"\xF0\x9F\x98\x80", U"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        // Multi-byte characters before, inside and after an eight-byte run.
        {"\xC3\xA9"
         "abcdefgh"
         "\xE2\x80\x94"
         "ijklmnopq"
         "\xF0\x9F\x98\x80",
         U"\u00E9abcdefgh\u2014ijklmnopq\U0001F600"},
        {"firefox: r\xC3\xA9sum\xC3\xA9 \xE2\x80\x94 Mozilla Firefox",
         U"firefox: r\u00E9sum\u00E9 \u2014 Mozilla Firefox"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.text), c.expected) << c.text;
        EXPECT_EQ(is_ascii(c.text), c.text.size() == c.expected.size()) << c.text;
    }
}

// Callers promise valid UTF-8; a broken text still decodes without reading
// past its end (ASan checks the reads) and never yields more code points than
// bytes.
TEST(DecodeUtf8, BrokenTextsStayInsideTheirBytes) {
    const std::string_view cases[] = {"\xE2\x80", "abc\xF0", "\x80\x80", "\xC3", "abcdefg\xF0\x9F"};
    for (const std::string_view text : cases) {
        // A heap block of exactly these bytes, so any read past them is caught.
        const auto exact = std::make_unique<char[]>(text.size());
        std::memcpy(exact.get(), text.data(), text.size());
        EXPECT_LE(decode(std::string_view(exact.get(), text.size())).size(), text.size());
    }
}

}  // namespace
}  // namespace tessaly::fuzzy
