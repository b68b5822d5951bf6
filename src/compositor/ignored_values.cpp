#include "compositor/ignored_values.hpp"

#include "compositor/raw_keys.hpp"

namespace tessaly::compositor {

namespace od = simdjson::ondemand;

namespace {

std::string_view trim_trailing_space(std::string_view s) noexcept {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool is_space(char c) noexcept {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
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
// compositor and must not decide how much of the thread's stack is used.
bool IgnoredValues::skip(od::value& v, std::size_t parent_depth) {
    // Nearly every such value is a literal, a number or an empty array (new
    // flags, counters and tag lists): those are checked here, without a walk.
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
            break;
        default:
            break;
    }
    stack_.clear();
    od::value current = v;
    if (!check_one(current, parent_depth)) {
        return false;
    }
    if (stack_.empty()) {
        return true;
    }
    for (;;) {
        if (!next_child(current)) {
            return !failure_.failed();
        }
        if (!check_one(current, parent_depth)) {
            return false;
        }
    }
}

// Checks a scalar, or opens a container by pushing its frame.
bool IgnoredValues::check_one(od::value& v, std::size_t parent_depth) {
    const char* at = v.raw_json_token().data();
    od::json_type type;
    if (auto e = v.type().get(type)) {
        return failure_.fail(e, at);
    }
    switch (type) {
        case od::json_type::array: {
            if (parent_depth + stack_.size() + 1 > MAX_NESTING) {
                return failure_.fail_text(at, "nesting deeper than ", MAX_NESTING, " levels");
            }
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, at);
            }
            Frame f;
            if (auto e = array.begin().get(f.array_at)) {
                return failure_.fail(e, at);
            }
            if (auto e = array.end().get(f.array_end)) {
                return failure_.fail(e, at);
            }
            stack_.push_back(f);
            return true;
        }
        case od::json_type::object: {
            if (parent_depth + stack_.size() + 1 > MAX_NESTING) {
                return failure_.fail_text(at, "nesting deeper than ", MAX_NESTING, " levels");
            }
            od::object object;
            if (auto e = v.get_object().get(object)) {
                return failure_.fail(e, at);
            }
            Frame f;
            f.is_object = true;
            if (auto e = object.begin().get(f.object_at)) {
                return failure_.fail(e, at);
            }
            if (auto e = object.end().get(f.object_end)) {
                return failure_.fail(e, at);
            }
            stack_.push_back(f);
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

// Moves to the next value still to check. False when the walk is over, or
// when it failed (the failure then says why).
bool IgnoredValues::next_child(od::value& out) {
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (f.is_object) {
            if (f.handed_out) {
                ++f.object_at;
                f.handed_out = false;
            }
            if (!(f.object_at != f.object_end)) {
                stack_.pop_back();
                continue;
            }
            od::field field;
            if (auto e = (*f.object_at).get(field)) {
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
        } else {
            if (f.handed_out) {
                ++f.array_at;
                f.handed_out = false;
            }
            if (!(f.array_at != f.array_end)) {
                stack_.pop_back();
                continue;
            }
            if (auto e = (*f.array_at).get(out)) {
                return failure_.fail(e);
            }
        }
        f.handed_out = true;
        return true;
    }
    return false;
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
