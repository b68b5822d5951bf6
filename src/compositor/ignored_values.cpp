#include "compositor/ignored_values.hpp"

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

// An explicit stack instead of recursion: nesting depth comes from the
// compositor and must not decide how much of the thread's stack is used. Its
// depth is bounded by the reply, which the exchange bounds.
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

bool IgnoredValues::walk(od::value& v) {
    stack_.clear();
    if (!enter(v)) {
        return false;
    }
    // One value may be most of the reply; a search given up stops walking it
    // within a few thousand steps.
    constexpr unsigned STEPS_BETWEEN_CANCEL_CHECKS = 4096;
    unsigned steps = 0;
    while (!stack_.empty()) {
        if (++steps == STEPS_BETWEEN_CANCEL_CHECKS) {
            steps = 0;
            if (detail::is_raised(cancel_)) {
                return failure_.abandon(detail::cancelled());
            }
        }
        od::value child;
        bool more = false;
        if (!next_child(stack_.back(), child, more)) {
            return false;
        }
        if (!more) {
            // The container is closed: its parent moves past it.
            stack_.pop_back();
            if (!stack_.empty()) {
                advance(stack_.back());
            }
            continue;
        }
        const std::size_t depth = stack_.size();
        if (!enter(child)) {
            return false;
        }
        if (stack_.size() == depth) {
            advance(stack_.back());
        }
    }
    return true;
}

// A container is opened by pushing its frame; a scalar is checked.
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
            stack_.emplace_back(begin);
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
            stack_.emplace_back(begin);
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

// The value at the frame's position, with `more` false once the container has
// no more. simdjson's end iterators mark the end and nothing else: whether an
// iterator is at the end is a question to the iterator itself, so no frame
// needs to keep one. A fault found while moving on surfaces here.
bool IgnoredValues::next_child(Frame& frame, od::value& out, bool& more) {
    if (auto* array = std::get_if<od::array_iterator>(&frame)) {
        more = *array != od::array_iterator{};
        if (more) {
            if (auto e = (**array).get(out)) {
                return failure_.fail(e);
            }
        }
        return true;
    }
    auto& object = std::get<od::object_iterator>(frame);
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

void IgnoredValues::advance(Frame& frame) noexcept {
    std::visit([](auto& it) { ++it; }, frame);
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
