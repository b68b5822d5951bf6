#include "core/utf8_codec.hpp"
#include "support/readable.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace tessaly {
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
        EXPECT_EQ(decode(c.text), c.expected) << test::shown(c.text);
        EXPECT_EQ(is_ascii(c.text), c.text.size() == c.expected.size()) << test::shown(c.text);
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

// Encoding and decoding agree at every sequence length and at the edges of
// each length's range, and the lead byte tells the length.
TEST(AppendUtf8, RoundTripsThroughTheDecoder) {
    const char32_t scalars[] = {0x0,    0x41,   0x7F,   0x80,    0x7FF,   0x800,   0xD7FF,
                                0xE000, 0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};
    for (const char32_t scalar : scalars) {
        std::string text;
        append_utf8(text, scalar);
        const std::size_t expected_length = scalar < 0x80      ? 1
                                            : scalar < 0x800   ? 2
                                            : scalar < 0x10000 ? 3
                                                               : 4;
        EXPECT_EQ(text.size(), expected_length)
            << "U+" << std::hex << static_cast<unsigned>(scalar);
        EXPECT_EQ(utf8_sequence_length(static_cast<unsigned char>(text[0])), expected_length)
            << "U+" << std::hex << static_cast<unsigned>(scalar);
        EXPECT_EQ(decode(text), std::u32string(1, scalar))
            << "U+" << std::hex << static_cast<unsigned>(scalar);
    }
}

}  // namespace
}  // namespace tessaly
