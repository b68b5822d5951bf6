/*
 * Turns a pattern into one byte per character where its characters allow it, and keeps that form
 * beside the text and code points for reuse across choices.
 */
#include "fuzzy/pattern.hpp"

#include "core/utf8_codec.hpp"

namespace tessaly::fuzzy {

namespace detail {

// For "été" the bytes are NARROW_KEPT, 't', NARROW_KEPT, and `kept` holds 'é' once. After a false
// return `bytes` is only partly written and must not be read.
bool narrow_points(std::u32string_view points, char* bytes, char32_t* kept,
                   std::size_t& kept_count) noexcept {
    kept_count = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c < 0x80) {
            bytes[i] = static_cast<char>(c);
            continue;
        }
        std::size_t k = 0;
        while (k < kept_count && kept[k] != c) {
            ++k;
        }
        if (k == kept_count) {
            if (kept_count == NARROW_KEPT_MOST) {
                return false;
            }
            kept[kept_count++] = c;
        }
        bytes[i] = static_cast<char>(NARROW_KEPT + k);
    }
    return true;
}

}  // namespace detail

PreparedPattern::PreparedPattern(std::string_view text, CaseRule case_rule)
    : text_(text), case_sensitive_(resolve_case(case_rule, text)), ascii_(is_ascii(text)) {
    // Sized by bytes first, since decoding never yields more code points than bytes, then cut to
    // the real count.
    points_.resize(text.size());
    points_.resize(decode_utf8(text, points_.data()));
    narrowed_.resize(points_.size());
    kept_.resize(points_.size());
    std::size_t kept_count = 0;
    narrowable_ = detail::narrow_points(points_, narrowed_.data(), kept_.data(), kept_count);
    kept_.resize(kept_count);
}

// The views point into this object, which must outlive them.
detail::PatternParts PreparedPattern::parts() const {
    return detail::PatternParts{text_,     case_sensitive_, ascii_, narrowable_,
                                narrowed_, kept_,           points_};
}

}  // namespace tessaly::fuzzy
