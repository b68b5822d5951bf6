#pragma once
// Row texts read back with Pango's own markup parser, as a host that shows
// rows with use_pango does: the text it would draw and which of its
// characters it would draw in bold.

#include <pango/pango.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::testing_support {

struct ParsedMarkup {
    std::string text;
    // Positions, in code points of `text`, of the characters set in bold.
    std::vector<std::size_t> bold;
};

// What Pango reads in `markup`, or its error message.
inline std::optional<ParsedMarkup> parse_markup(std::string_view markup, std::string* error) {
    PangoAttrList* attributes = nullptr;
    char* text = nullptr;
    GError* failure = nullptr;
    if (!pango_parse_markup(markup.data(), static_cast<int>(markup.size()), 0, &attributes, &text,
                            nullptr, &failure)) {
        if (error != nullptr) {
            *error = failure != nullptr ? failure->message : "no message";
        }
        if (failure != nullptr) {
            g_error_free(failure);
        }
        return std::nullopt;
    }
    ParsedMarkup parsed{text, {}};
    g_free(text);
    std::vector<bool> bold_byte(parsed.text.size(), false);
    PangoAttrIterator* it = pango_attr_list_get_iterator(attributes);
    do {
        const PangoAttribute* weight = pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT);
        if (weight != nullptr &&
            reinterpret_cast<const PangoAttrInt*>(weight)->value >= PANGO_WEIGHT_BOLD) {
            int start = 0;
            int end = 0;
            pango_attr_iterator_range(it, &start, &end);
            for (int k = start; k < end && k < static_cast<int>(bold_byte.size()); ++k) {
                bold_byte[static_cast<std::size_t>(k)] = true;
            }
        }
    } while (pango_attr_iterator_next(it));
    pango_attr_iterator_destroy(it);
    pango_attr_list_unref(attributes);
    std::size_t index = 0;
    for (std::size_t k = 0; k < parsed.text.size(); ++k) {
        if ((static_cast<unsigned char>(parsed.text[k]) & 0xC0) == 0x80) {
            continue;
        }
        if (bold_byte[k]) {
            parsed.bold.push_back(index);
        }
        ++index;
    }
    return parsed;
}

}  // namespace tessaly::testing_support
