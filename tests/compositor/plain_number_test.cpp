// A number read from its bytes must be accepted exactly when it is one JSON
// number: held against the grammar, over every short string of the bytes a
// number is made of, and over long ones.

#include <gtest/gtest.h>
#include <simdjson.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "compositor/plain_value.hpp"

namespace tessaly::compositor::detail {
namespace {

// RFC 8259's grammar of a number, written out.
bool json_says_number(const std::string& text) {
    static const std::regex number(R"(-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?)");
    return std::regex_match(text, number);
}

// The number as it stands before a closing bracket, padded as a reply is.
bool read_as_number(const std::string& text) {
    const std::string padded = text + "]" + std::string(simdjson::SIMDJSON_PADDING, ' ');
    const char* end = plain_number_end(padded.data());
    return end != nullptr && end == padded.data() + text.size();
}

TEST(PlainNumber, AcceptsWhatJsonCallsANumberAndNothingElse) {
    // Every string of up to 4 of these bytes, then random ones up to 24
    // long.
    const std::string alphabet = "0123456789-+.eE";
    std::vector<std::string> texts = {""};
    for (std::size_t at = 0; at < texts.size() && texts[at].size() < 4; ++at) {
        for (char c : alphabet) {
            texts.push_back(texts[at] + c);
        }
    }
    std::mt19937_64 rng(11);
    for (int i = 0; i < 20000; ++i) {
        std::string text(1 + rng() % 24, '0');
        for (char& c : text) {
            // Mostly digits, as numbers are.
            c = rng() % 4 == 0 ? alphabet[rng() % alphabet.size()] : static_cast<char>('0' + rng() % 10);
        }
        texts.push_back(text);
    }
    for (const std::string& text : {std::string("12345678"), std::string("-123456789012"),
                                    std::string("01234567"), std::string("99999999.5e-7")}) {
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        if (text.empty()) {
            continue;
        }
        ASSERT_EQ(read_as_number(text), json_says_number(text)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace tessaly::compositor::detail
