/*
 * Builds string views over a plugin's vector of matches and controls when that vector is
 * destroyed. The constructor takes the vector over and fills views_, a move hands both on, and
 * release drops the views before it runs the vector's own destructor. held_ marks the object that
 * still owes that call, which makes a repeated release do nothing.
 */
#include "kept_rows.hpp"

#include <utility>

#include "host.hpp"

namespace tessaly::host {
namespace {

std::string_view text_of(const boundary::AbiString& s) {
    if (s.inner.length == 0 || s.inner.buffer == nullptr) {
        return {};
    }
    return {reinterpret_cast<const char*>(s.inner.buffer), s.inner.length};
}

std::optional<std::string_view> option_of(const boundary::AbiOption<boundary::AbiString>& o) {
    if (o.tag != boundary::OPTION_PRESENT) {
        return std::nullopt;
    }
    return text_of(o.payload);
}

std::optional<std::string> owned(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
}

std::optional<std::string_view> viewed(const std::optional<std::string>& text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

}  // namespace

Row RowView::copy() const {
    return Row{std::string(title), owned(description), use_pango, owned(icon), id};
}

RowView view_of(const Row& row) {
    return RowView{row.title, viewed(row.description), row.use_pango, viewed(row.icon), row.id};
}

KeptRows::KeptRows(boundary::AbiVec<boundary::Match>& rows) : vec_(rows), held_(true) {
    // Leaves the caller an empty vector, so this object alone is left to destroy the buffer.
    rows = {};
    if (vec_.buffer == nullptr || vec_.length > vec_.capacity) {
        detail::count_plugin_fault();
        // held_ stays true here, so release still passes the vector to its destructor. A length of
        // 3 with a capacity of 2 ends this way, and so does a null buffer of length 0.
        return;
    }
    views_.reserve(vec_.length);
    for (uint64_t i = 0; i < vec_.length; ++i) {
        const boundary::Match& m = vec_.buffer[i];
        RowView& row = views_.emplace_back();
        row.title = text_of(m.title);
        row.description = option_of(m.description);
        row.use_pango = m.use_pango;
        row.icon = option_of(m.icon);
        if (m.id.tag == boundary::OPTION_PRESENT) {
            row.id = m.id.payload;
        }
    }
}

// The moved views stay valid because they point at text in the plugin's memory, which a move does
// not relocate.
KeptRows::KeptRows(KeptRows&& other) noexcept
    : vec_(other.vec_), held_(std::exchange(other.held_, false)), views_(std::move(other.views_)) {
    other.views_.clear();
}

KeptRows& KeptRows::operator=(KeptRows&& other) noexcept {
    if (this != &other) {
        release();
        vec_ = other.vec_;
        held_ = std::exchange(other.held_, false);
        views_ = std::move(other.views_);
        other.views_.clear();
    }
    return *this;
}

void KeptRows::release() noexcept {
    views_.clear();
    if (!std::exchange(held_, false)) {
        return;
    }
    if (vec_.vtable == nullptr || vec_.vtable->destructor == nullptr) {
        detail::count_plugin_fault();
        return;
    }
    vec_.vtable->destructor(&vec_);
}

}  // namespace tessaly::host
