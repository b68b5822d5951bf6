#include "compositor/ignored_values.hpp"

#include <algorithm>

#include "compositor/raw_text.hpp"
#include "compositor/socket_wait.hpp"

namespace tessaly::compositor {

namespace od = simdjson::ondemand;

namespace {

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_number_byte(char c) noexcept {
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// Whether the array whose '[' is at `p` holds numbers only, each well formed
// ("at": [12, 46]): checked on its text, so the document's reader may step
// over it unread. Anything else in it (and an empty one) answers false. The
// scan ends at the array's own ']' at the latest, which the document's
// structural pass has found.
bool is_flat_number_array(const char* p) noexcept {
    for (++p;;) {
        while (is_space(*p)) {
            ++p;
        }
        const char* begin = p;
        while (is_number_byte(*p)) {
            ++p;
        }
        if (!is_json_number(std::string_view(begin, static_cast<std::size_t>(p - begin)))) {
            return false;
        }
        while (is_space(*p)) {
            ++p;
        }
        if (*p == ']') {
            return true;
        }
        if (*p++ != ',') {
            return false;
        }
    }
}

// A container iterator of simdjson's On-Demand reader is the document's
// iterator and a depth; the place in the text belongs to the document's
// iterator alone. So one iterator of each kind serves every level, once its
// depth is set to the level's. The depth is a private member: naming a member
// in an explicit instantiation is exempt from access checks, which gives a
// pointer to it.
template <typename Tag, typename Tag::type Member>
struct Reach {
    friend typename Tag::type member(Tag) noexcept { return Member; }
};

struct ArrayState {
    using type = od::value_iterator od::array_iterator::*;
    friend type member(ArrayState) noexcept;
};
struct ObjectState {
    using type = od::value_iterator od::object_iterator::*;
    friend type member(ObjectState) noexcept;
};
struct Depth {
    using type = od::depth_t od::value_iterator::*;
    friend type member(Depth) noexcept;
};

template struct Reach<ArrayState, &od::array_iterator::iter>;
template struct Reach<ObjectState, &od::object_iterator::iter>;
template struct Reach<Depth, &od::value_iterator::_depth>;

static_assert(simdjson::SIMDJSON_VERSION_MAJOR == 3,
              "container iterators are taken to be the document's iterator and a depth");

od::depth_t& depth_of(od::array_iterator& it) noexcept {
    return it.*member(ArrayState{}).*member(Depth{});
}

od::depth_t& depth_of(od::object_iterator& it) noexcept {
    return it.*member(ObjectState{}).*member(Depth{});
}

}  // namespace

bool is_json_number(std::string_view s) noexcept {
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto digit = [&](std::size_t k) { return k < n && s[k] >= '0' && s[k] <= '9'; };
    if (i < n && s[i] == '-') {
        ++i;
    }
    if (i < n && s[i] == '0') {
        ++i;
    } else if (digit(i)) {
        while (digit(i)) {
            ++i;
        }
    } else {
        return false;
    }
    if (i < n && s[i] == '.') {
        ++i;
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        if (!digit(i)) {
            return false;
        }
        while (digit(i)) {
            ++i;
        }
    }
    return i == n;
}

// An explicit stack of levels instead of recursion: nesting depth comes from
// the compositor and must not decide how much of the thread's stack is used.
// Its depth is bounded by the reply, which the exchange bounds; a level costs
// a bit and takes at least a byte of the reply, so even a reply that is
// nothing but brackets is walked in a small fraction of its own size.
bool IgnoredValues::skip(od::value& v) {
    // Nearly every such value is a literal, a number, a plain string or an
    // empty array (new flags, counters, names and tag lists): those are
    // checked here, without a walk.
    const std::string_view token = v.raw_json_token();
    switch (token.front()) {
        case 't':
        case 'f': {
            bool b = false;
            if (auto e = v.get_bool().get(b)) {
                return failure_.fail(e, token.data());
            }
            return true;
        }
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            if (!is_json_number(trim_trailing_space(token))) {
                return failure_.fail(simdjson::NUMBER_ERROR, token.data());
            }
            return true;
        case '"':
            // The document's structural pass has checked every string's bytes
            // (UTF-8, no raw control characters); only escapes are left.
            if (const auto text = quoted_text(token); text && !has_escape(*text)) {
                return true;
            }
            break;
        case '[':
            // The token runs up to the next one, so the byte behind it is the
            // first of what the array holds.
            if (token.data()[token.size()] == ']') {
                od::array empty;
                if (auto e = v.get_array().get(empty)) {
                    return failure_.fail(e, token.data());
                }
                return true;
            }
            if (is_flat_number_array(token.data())) {
                return true;
            }
            break;
        default:
            break;
    }
    return walk(v);
}

void IgnoredValues::Levels::push(bool object) {
    const std::size_t at = size_++;
    const std::size_t i = at / 8;
    if (i >= NEAR_BYTES && i - NEAR_BYTES >= far_.capacity()) {
        // Pages are remapped, not copied, so growing by a quarter costs
        // little and leaves little unused.
        const std::size_t held = far_.capacity();
        far_.reserve(held + std::max(held / 4, std::size_t{64} << 10));
    }
    const auto bit = static_cast<unsigned char>(1u << (at % 8));
    unsigned char& b = byte(i);
    b = object ? static_cast<unsigned char>(b | bit) : static_cast<unsigned char>(b & ~bit);
}

bool IgnoredValues::walk(od::value& v) {
    levels_.clear();
    if (!enter(v)) {
        return false;
    }
    if (levels_.empty()) {
        return true;
    }
    base_depth_ = levels_.top_is_object() ? depth_of(object_) : depth_of(array_);
    // One value may be most of the reply; a search given up stops walking it
    // within a few thousand steps.
    constexpr unsigned STEPS_BETWEEN_CANCEL_CHECKS = 4096;
    unsigned steps = 0;
    while (!levels_.empty()) {
        if (++steps == STEPS_BETWEEN_CANCEL_CHECKS) {
            steps = 0;
            if (detail::is_raised(cancel_)) {
                return failure_.abandon(detail::cancelled());
            }
        }
        od::value child;
        bool more = false;
        if (!next_child(child, more)) {
            return false;
        }
        if (!more) {
            // The container is closed: its parent moves past it.
            levels_.pop();
            if (!levels_.empty()) {
                resume_parent();
                advance();
            }
            continue;
        }
        const std::size_t depth = levels_.size();
        if (!enter(child)) {
            return false;
        }
        if (levels_.size() == depth) {
            advance();
        }
    }
    return true;
}

// The innermost open container's iterator takes up its level's depth again.
void IgnoredValues::resume_parent() noexcept {
    const auto depth = static_cast<od::depth_t>(base_depth_ + static_cast<std::int64_t>(levels_.size()) - 1);
    if (levels_.top_is_object()) {
        depth_of(object_) = depth;
    } else {
        depth_of(array_) = depth;
    }
}

// A container is opened by pushing its level; a scalar is checked.
bool IgnoredValues::enter(od::value& v) {
    const char* at = v.raw_json_token().data();
    od::json_type type;
    if (auto e = v.type().get(type)) {
        return failure_.fail(e, at);
    }
    switch (type) {
        case od::json_type::array: {
            od::array array;
            od::array_iterator begin;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, at);
            }
            if (auto e = array.begin().get(begin)) {
                return failure_.fail(e, at);
            }
            array_ = begin;
            levels_.push(false);
            return true;
        }
        case od::json_type::object: {
            od::object object;
            od::object_iterator begin;
            if (auto e = v.get_object().get(object)) {
                return failure_.fail(e, at);
            }
            if (auto e = object.begin().get(begin)) {
                return failure_.fail(e, at);
            }
            object_ = begin;
            levels_.push(true);
            return true;
        }
        case od::json_type::string: {
            std::string_view s;
            if (auto e = v.get_string().get(s)) {
                return failure_.fail(e, at);
            }
            return true;
        }
        case od::json_type::number:
            if (!is_json_number(trim_trailing_space(v.raw_json_token()))) {
                return failure_.fail(simdjson::NUMBER_ERROR, at);
            }
            return true;
        case od::json_type::boolean: {
            bool b = false;
            if (auto e = v.get_bool().get(b)) {
                return failure_.fail(e, at);
            }
            return true;
        }
        case od::json_type::null: {
            bool is_null = false;
            if (auto e = v.is_null().get(is_null)) {
                return failure_.fail(e, at);
            }
            if (!is_null) {
                return failure_.fail(simdjson::N_ATOM_ERROR, at);
            }
            return true;
        }
    }
    return failure_.fail(simdjson::TAPE_ERROR, at);
}

// The value at the innermost container's position, with `more` false once it
// has no more. simdjson's end iterators mark the end and nothing else: whether
// an iterator is at the end is a question to the iterator itself, so no level
// needs to keep one. A fault found while moving on surfaces here.
bool IgnoredValues::next_child(od::value& out, bool& more) {
    if (!levels_.top_is_object()) {
        more = array_ != od::array_iterator{};
        if (more) {
            if (auto e = (*array_).get(out)) {
                return failure_.fail(e);
            }
        }
        return true;
    }
    od::object_iterator& object = object_;
    more = object != od::object_iterator{};
    if (!more) {
        return true;
    }
    od::field field;
    if (auto e = (*object).get(field)) {
        return failure_.fail(e);
    }
    // Nobody reads this key, but a bad escape in it still fails the list.
    if (const std::string_view key = raw_key(field); has_escape(key)) {
        const char* at = key_location(field);
        std::string_view decoded;
        if (auto e = field.unescaped_key().get(decoded)) {
            return failure_.fail(e, at);
        }
    }
    out = field.value();
    return true;
}

void IgnoredValues::advance() noexcept {
    if (levels_.top_is_object()) {
        ++object_;
    } else {
        ++array_;
    }
}

bool diagnose_unbalanced(std::string_view reply, ReadFailure& failure) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        const char c = reply[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if ((c == ']' || c == '}') && depth > 0 && --depth == 0) {
            std::size_t next = i + 1;
            while (next < reply.size() && is_space(reply[next])) {
                ++next;
            }
            return failure.fail_at("trailing characters after the window list",
                                   reply.data() + next);
        }
    }
    return failure.fail_at("the reply ends inside the window list", reply.data() + reply.size());
}

}  // namespace tessaly::compositor
