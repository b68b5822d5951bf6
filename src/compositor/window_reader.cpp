#include "compositor/window_reader.hpp"

#include <simdjson.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "core/fatal.hpp"

namespace tessaly::compositor {

namespace {

namespace od = simdjson::ondemand;

enum class Key : unsigned {
    Address,
    At,
    Size,
    Workspace,
    Floating,
    Fullscreen,
    FullscreenMode,
    Monitor,
    InitialClass,
    Class,
    InitialTitle,
    Title,
    Pid,
    Xwayland,
    Pinned,
    Grouped,
    Mapped,
    Swallowing,
    Unknown,
};

constexpr unsigned WINDOW_KEYS = static_cast<unsigned>(Key::Unknown);
constexpr std::string_view KEY_NAMES[WINDOW_KEYS] = {
    "address", "at",           "size",   "workspace",    "floating", "fullscreen", "fullscreenMode",
    "monitor", "initialClass", "class",  "initialTitle", "title",    "pid",        "xwayland",
    "pinned",  "grouped",      "mapped", "swallowing",
};
// Every key but "swallowing" must be present.
constexpr std::uint32_t REQUIRED_KEYS = (1u << static_cast<unsigned>(Key::Swallowing)) - 1;

// For a key already known to have the name's length. The length is a constant
// here, so the compare is a load or two instead of a call.
template <Key K>
bool key_is(std::string_view key) noexcept {
    constexpr std::string_view name = KEY_NAMES[static_cast<unsigned>(K)];
    return std::memcmp(key.data(), name.data(), name.size()) == 0;
}

Key window_key(std::string_view key) noexcept {
    // Dispatch on length first: most candidates are ruled out without a compare.
    switch (key.size()) {
        case 2:
            return key_is<Key::At>(key) ? Key::At : Key::Unknown;
        case 3:
            return key_is<Key::Pid>(key) ? Key::Pid : Key::Unknown;
        case 4:
            return key_is<Key::Size>(key) ? Key::Size : Key::Unknown;
        case 5:
            return key_is<Key::Class>(key)   ? Key::Class
                   : key_is<Key::Title>(key) ? Key::Title
                                             : Key::Unknown;
        case 6:
            return key_is<Key::Pinned>(key)   ? Key::Pinned
                   : key_is<Key::Mapped>(key) ? Key::Mapped
                                              : Key::Unknown;
        case 7:
            return key_is<Key::Address>(key)   ? Key::Address
                   : key_is<Key::Monitor>(key) ? Key::Monitor
                   : key_is<Key::Grouped>(key) ? Key::Grouped
                                               : Key::Unknown;
        case 8:
            return key_is<Key::Floating>(key)   ? Key::Floating
                   : key_is<Key::Xwayland>(key) ? Key::Xwayland
                                                : Key::Unknown;
        case 9:
            return key_is<Key::Workspace>(key) ? Key::Workspace : Key::Unknown;
        case 10:
            return key_is<Key::Fullscreen>(key)   ? Key::Fullscreen
                   : key_is<Key::Swallowing>(key) ? Key::Swallowing
                                                  : Key::Unknown;
        case 12:
            return key_is<Key::InitialClass>(key)   ? Key::InitialClass
                   : key_is<Key::InitialTitle>(key) ? Key::InitialTitle
                                                    : Key::Unknown;
        case 14:
            return key_is<Key::FullscreenMode>(key) ? Key::FullscreenMode : Key::Unknown;
        default:
            return Key::Unknown;
    }
}

std::string_view trim_trailing_space(std::string_view s) noexcept {
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// RFC 8259 number grammar. Numbers under unknown keys are only checked, never
// converted, so a well-formed number of any size or precision is accepted.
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

class Reader {
  public:
    Reader(const char* data, std::size_t size) : data_(data), size_(size) {}

    Result<WindowList, CompositorError> run(od::parser& parser, std::size_t capacity) {
        std::vector<WindowRecord> records;
        if (read_list(parser, capacity, records)) {
            return WindowList(std::move(records));
        }
        return Err{error()};
    }

  private:
    struct Frame {
        bool is_object = false;
        bool handed_out = false;
        od::array_iterator array_at;
        od::array_iterator array_end;
        od::object_iterator object_at;
        od::object_iterator object_end;
    };

    bool read_list(od::parser& parser, std::size_t capacity, std::vector<WindowRecord>& records) {
        if (auto e = parser.iterate(data_, size_, capacity).get(doc_)) {
            return fail(e, data_);
        }
        od::array list;
        if (auto e = doc_.get_array().get(list)) {
            if (e == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) {
                return diagnose_unbalanced();
            }
            return fail(
                e, data_,
                e == simdjson::INCORRECT_TYPE ? "the reply must be one array of windows" : "");
        }
        // A compositor window takes some 700 to 1000 bytes of text; guessing low only
        // costs a reallocation.
        records.reserve(std::min<std::size_t>(size_ / 512 + 1, 1u << 16));
        for (auto element : list) {
            if (auto e = element.error()) {
                return fail(e);
            }
            od::value& v = element.value_unsafe();
            records.emplace_back();
            if (!read_window(v, records.back())) {
                return false;
            }
        }
        // Only whitespace may follow the list: the reader must stand at the end.
        const char* rest = nullptr;
        if (doc_.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
            return fail_at("trailing characters after the window list", location());
        }
        return true;
    }

    bool read_window(od::value& v, WindowRecord& w) {
        const char* at = v.raw_json_token().data();
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return fail(e, at);
        }
        if (type == od::json_type::object) {
            od::object object;
            if (auto e = v.get_object().get(object)) {
                return fail(e, at);
            }
            return read_window_object(object, w, at);
        }
        if (type == od::json_type::array) {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return fail(e, at);
            }
            return read_window_array(array, w, at);
        }
        return fail_at("a window must be an object or an array of 18 values", at);
    }

    bool read_window_object(od::object& object, WindowRecord& w, const char* start) {
        std::uint32_t seen = 0;
        for (auto field_result : object) {
            if (auto e = field_result.error()) {
                return fail(e);
            }
            od::field& field = field_result.value_unsafe();
            const char* at = location_of_key(field);
            std::string_view key = raw_key(field);
            Key k = window_key(key);
            if (k == Key::Unknown && has_escape(key)) {
                if (auto e = field.unescaped_key().get(key)) {
                    return fail(e, at);
                }
                k = window_key(key);
            }
            if (k == Key::Unknown) {
                if (!skip_value(field.value(), 2)) {
                    return false;
                }
                continue;
            }
            const std::uint32_t bit = 1u << static_cast<unsigned>(k);
            if (seen & bit) {
                return fail_text(at, "repeated key \"", key, "\"");
            }
            seen |= bit;
            if (!read_field(k, field.value(), w)) {
                return false;
            }
        }
        if ((seen & REQUIRED_KEYS) != REQUIRED_KEYS) {
            for (unsigned k = 0; k < WINDOW_KEYS; ++k) {
                if ((REQUIRED_KEYS & (1u << k)) && !(seen & (1u << k))) {
                    return fail_text(start, "missing key \"", KEY_NAMES[k],
                                     "\" in the window starting");
                }
            }
        }
        return true;
    }

    bool read_window_array(od::array& array, WindowRecord& w, const char* at) {
        unsigned count = 0;
        for (auto element : array) {
            if (auto e = element.error()) {
                return fail(e);
            }
            od::value& v = element.value_unsafe();
            if (count == WINDOW_KEYS) {
                return fail_text(v.raw_json_token().data(),
                                 "a window array must hold exactly 18 values, it holds more");
            }
            if (!read_field(static_cast<Key>(count), v, w)) {
                return false;
            }
            ++count;
        }
        if (count != WINDOW_KEYS) {
            return fail_text(at, "a window array must hold exactly 18 values, it holds ", count);
        }
        return true;
    }

    // Inlined into the two window readers: called once per field, its own call
    // frame cost more than most fields take to read.
    [[gnu::always_inline]] bool read_field(Key k, od::value& v, WindowRecord& w) {
        switch (k) {
            case Key::Address:
                return read_string(v, w.address, k);
            case Key::At:
                return read_pair(v, w.at, k);
            case Key::Size:
                return read_pair(v, w.size, k);
            case Key::Workspace:
                return read_workspace(v, w.workspace);
            case Key::Floating:
                return read_bool(v, w.floating, k);
            case Key::Fullscreen:
                return read_bool(v, w.fullscreen, k);
            case Key::FullscreenMode:
                return read_int(v, w.fullscreen_mode, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::Monitor:
                return read_int(v, w.monitor, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::InitialClass:
                return read_string(v, w.initial_class, k);
            case Key::Class:
                return read_string(v, w.class_, k);
            case Key::InitialTitle:
                return read_string(v, w.initial_title, k);
            case Key::Title:
                return read_string(v, w.title, k);
            case Key::Pid:
                return read_int(v, w.pid, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::Xwayland:
                return read_bool(v, w.xwayland, k);
            case Key::Pinned:
                return read_bool(v, w.pinned, k);
            case Key::Grouped:
                return read_grouped(v, w.grouped);
            case Key::Mapped:
                return read_bool(v, w.mapped, k);
            case Key::Swallowing:
                return read_swallowing(v, w.swallowing);
            case Key::Unknown:
                break;
        }
        return skip_value(v, 2);
    }

    // A scalar that fails to read leaves the reader standing on it, so the
    // failure's location needs no bookkeeping here.
    bool read_string(od::value& v, std::string& out, Key k) {
        std::string_view s;
        if (auto e = v.get_string().get(s)) {
            return fail_code(e, nullptr, "\"", KEY_NAMES[static_cast<unsigned>(k)],
                             "\" must be a string");
        }
        out.assign(s.data(), s.size());
        return true;
    }

    bool read_bool(od::value& v, bool& out, Key k) {
        if (auto e = v.get_bool().get(out)) {
            return fail_code(e, nullptr, "\"", KEY_NAMES[static_cast<unsigned>(k)],
                             "\" must be true or false");
        }
        return true;
    }

    template <class Int>
    bool read_int(od::value& v, Int& out, std::string_view name) {
        const char* at = v.raw_json_token().data();
        std::int64_t x = 0;
        if (auto e = v.get_int64().get(x)) {
            return fail_code(e, at, "\"", name, "\" must be an integer");
        }
        if (x < std::numeric_limits<Int>::min() || x > std::numeric_limits<Int>::max()) {
            return fail_text(at, "\"", name, "\" is out of range for a signed ", sizeof(Int) * 8,
                             "-bit integer");
        }
        out = static_cast<Int>(x);
        return true;
    }

    bool read_pair(od::value& v, std::array<std::int16_t, 2>& out, Key k) {
        const char* at = v.raw_json_token().data();
        od::array array;
        if (auto e = v.get_array().get(array)) {
            return fail_code(e, at, "\"", KEY_NAMES[static_cast<unsigned>(k)],
                             "\" must be an array of 2 integers");
        }
        std::size_t count = 0;
        for (auto element : array) {
            if (auto e = element.error()) {
                return fail(e);
            }
            od::value& item = element.value_unsafe();
            if (count == 2) {
                return fail_text(item.raw_json_token().data(), "\"",
                                 KEY_NAMES[static_cast<unsigned>(k)],
                                 "\" must hold exactly 2 integers, it holds more");
            }
            if (!read_int(item, out[count], KEY_NAMES[static_cast<unsigned>(k)])) {
                return false;
            }
            ++count;
        }
        if (count != 2) {
            return fail_text(at, "\"", KEY_NAMES[static_cast<unsigned>(k)],
                             "\" must hold exactly 2 integers, it holds ", count);
        }
        return true;
    }

    bool read_grouped(od::value& v, std::vector<std::string>& out) {
        const char* at = v.raw_json_token().data();
        od::array array;
        if (auto e = v.get_array().get(array)) {
            return fail_code(e, at, "\"grouped\" must be an array of strings");
        }
        for (auto element : array) {
            if (auto e = element.error()) {
                return fail(e);
            }
            od::value& item = element.value_unsafe();
            out.emplace_back();
            if (!read_string(item, out.back(), Key::Grouped)) {
                return false;
            }
        }
        return true;
    }

    bool read_swallowing(od::value& v, std::optional<std::string>& out) {
        const char* at = v.raw_json_token().data();
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return fail(e, at);
        }
        if (type == od::json_type::null) {
            bool is_null = false;
            if (auto e = v.is_null().get(is_null)) {
                return fail(e, at);
            }
            if (!is_null) {
                return fail_text(at, "\"swallowing\" holds an invalid literal");
            }
            out.reset();
            return true;
        }
        out.emplace();
        return read_string(v, *out, Key::Swallowing);
    }

    bool read_workspace(od::value& v, WorkspaceRef& out) {
        const char* at = v.raw_json_token().data();
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return fail(e, at);
        }
        if (type == od::json_type::array) {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return fail(e, at);
            }
            std::size_t count = 0;
            for (auto element : array) {
                if (auto e = element.error()) {
                    return fail(e);
                }
                od::value& item = element.value_unsafe();
                bool ok = false;
                if (count == 0) {
                    ok = read_int(item, out.id, "workspace\" \"id");
                } else if (count == 1) {
                    ok = read_workspace_name(item, out.name);
                } else {
                    return fail_text(item.raw_json_token().data(),
                                     "a workspace array must hold exactly 2 values, it holds more");
                }
                if (!ok) {
                    return false;
                }
                ++count;
            }
            if (count != 2) {
                return fail_text(at, "a workspace array must hold exactly 2 values, it holds ",
                                 count);
            }
            return true;
        }
        od::object object;
        if (auto e = v.get_object().get(object)) {
            return fail_code(e, at, "\"workspace\" must be an object or an array of 2 values");
        }
        bool seen_id = false;
        bool seen_name = false;
        for (auto field_result : object) {
            if (auto e = field_result.error()) {
                return fail(e);
            }
            od::field& field = field_result.value_unsafe();
            const char* key_at = location_of_key(field);
            std::string_view key = raw_key(field);
            if (key != "id" && key != "name" && has_escape(key)) {
                if (auto e = field.unescaped_key().get(key)) {
                    return fail(e, key_at);
                }
            }
            if (key == "id" || key == "name") {
                bool& seen = key == "id" ? seen_id : seen_name;
                if (seen) {
                    return fail_text(key_at, "repeated key \"", key, "\" in \"workspace\"");
                }
                seen = true;
                const bool ok = key == "id" ? read_int(field.value(), out.id, "workspace\" \"id")
                                            : read_workspace_name(field.value(), out.name);
                if (!ok) {
                    return false;
                }
            } else if (!skip_value(field.value(), 3)) {
                return false;
            }
        }
        if (!seen_id || !seen_name) {
            return fail_text(at, "missing key \"", seen_id ? "name" : "id",
                             "\" in the \"workspace\" starting");
        }
        return true;
    }

    bool read_workspace_name(od::value& v, std::string& out) {
        std::string_view s;
        if (auto e = v.get_string().get(s)) {
            return fail_code(e, nullptr, "\"workspace\" \"name\" must be a string");
        }
        out.assign(s.data(), s.size());
        return true;
    }

    // Walks a value under a key nobody reads and checks it is well-formed JSON
    // all the way down. An explicit stack instead of recursion: nesting depth
    // comes from the compositor and must not decide how much stack we use.
    bool skip_value(od::value& v, std::size_t parent_depth) {
        // Nearly every such value is a literal, a number or an empty array (new
        // flags, counters and tag lists): those are checked here, without a walk.
        const std::string_view token = v.raw_json_token();
        switch (token.front()) {
            case 't':
            case 'f': {
                bool b = false;
                if (auto e = v.get_bool().get(b)) {
                    return fail(e, token.data());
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
                    return fail(simdjson::NUMBER_ERROR, token.data());
                }
                return true;
            case '[':
                // The token runs up to the next one, so the byte behind it is the
                // first of what the array holds.
                if (token.data()[token.size()] == ']') {
                    od::array empty;
                    if (auto e = v.get_array().get(empty)) {
                        return fail(e, token.data());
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
                return !error_;
            }
            if (!check_one(current, parent_depth)) {
                return false;
            }
        }
    }

    // Checks a scalar, or opens a container by pushing its frame.
    bool check_one(od::value& v, std::size_t parent_depth) {
        const char* at = v.raw_json_token().data();
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return fail(e, at);
        }
        switch (type) {
            case od::json_type::array: {
                if (parent_depth + stack_.size() + 1 > MAX_NESTING) {
                    return fail_text(at, "nesting deeper than ", MAX_NESTING, " levels");
                }
                od::array array;
                if (auto e = v.get_array().get(array)) {
                    return fail(e, at);
                }
                Frame f;
                if (auto e = array.begin().get(f.array_at)) {
                    return fail(e, at);
                }
                if (auto e = array.end().get(f.array_end)) {
                    return fail(e, at);
                }
                stack_.push_back(f);
                return true;
            }
            case od::json_type::object: {
                if (parent_depth + stack_.size() + 1 > MAX_NESTING) {
                    return fail_text(at, "nesting deeper than ", MAX_NESTING, " levels");
                }
                od::object object;
                if (auto e = v.get_object().get(object)) {
                    return fail(e, at);
                }
                Frame f;
                f.is_object = true;
                if (auto e = object.begin().get(f.object_at)) {
                    return fail(e, at);
                }
                if (auto e = object.end().get(f.object_end)) {
                    return fail(e, at);
                }
                stack_.push_back(f);
                return true;
            }
            case od::json_type::string: {
                std::string_view s;
                if (auto e = v.get_string().get(s)) {
                    return fail(e, at);
                }
                return true;
            }
            case od::json_type::number:
                if (!is_json_number(trim_trailing_space(v.raw_json_token()))) {
                    return fail(simdjson::NUMBER_ERROR, at);
                }
                return true;
            case od::json_type::boolean: {
                bool b = false;
                if (auto e = v.get_bool().get(b)) {
                    return fail(e, at);
                }
                return true;
            }
            case od::json_type::null: {
                bool is_null = false;
                if (auto e = v.is_null().get(is_null)) {
                    return fail(e, at);
                }
                if (!is_null) {
                    return fail(simdjson::N_ATOM_ERROR, at);
                }
                return true;
            }
        }
        return fail(simdjson::TAPE_ERROR, at);
    }

    // Moves to the next value still to check. False when the walk is over, or
    // when it failed (error_ then holds why).
    bool next_child(od::value& out) {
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
                    return fail(e);
                }
                // Nobody reads this key, but a bad escape in it still fails the list.
                if (const std::string_view key = raw_key(field); has_escape(key)) {
                    const char* at = location_of_key(field);
                    std::string_view decoded;
                    if (auto e = field.unescaped_key().get(decoded)) {
                        return fail(e, at);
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
                    return fail(e);
                }
            }
            f.handed_out = true;
            return true;
        }
        return false;
    }

    // The reader checks that the list is closed by the reply's last token before
    // it reads anything, so it cannot say where things went wrong. A plain
    // bracket count over the text can: either the list closes early and
    // something follows it, or the text ends inside the list.
    bool diagnose_unbalanced() {
        std::size_t depth = 0;
        bool in_string = false;
        for (std::size_t i = 0; i < size_; ++i) {
            const char c = data_[i];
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
                while (next < size_ && (data_[next] == ' ' || data_[next] == '\t' ||
                                        data_[next] == '\n' || data_[next] == '\r')) {
                    ++next;
                }
                return fail_at("trailing characters after the window list", data_ + next);
            }
        }
        return fail_at("the reply ends inside the window list", data_ + size_);
    }

    // A key as written, between its quotes. Only whitespace and the colon stand
    // between its closing quote and its value (the iterator has checked that), so
    // stepping back from the value finds its end in a few bytes, where scanning
    // forward would walk the whole key. A key that matches a name as written
    // holds no escape; only the others need has_escape and decoding.
    static std::string_view raw_key(od::field& field) noexcept {
        const char* begin = reinterpret_cast<const char*>(field.key().raw());
        const char* p = field.value().raw_json_token().data() - 1;
        while (*p != ':') {
            --p;
        }
        --p;
        while (*p != '"') {
            --p;
        }
        return std::string_view(begin, static_cast<std::size_t>(p - begin));
    }

    // `raw` must lie in the padded reply, as every raw key does: the last word
    // read may reach up to 7 bytes past the key, into what follows it.
    static bool has_escape(std::string_view raw) noexcept {
        constexpr std::uint64_t ONES = 0x0101010101010101u;
        constexpr std::uint64_t HIGHS = 0x8080808080808080u;
        const char* p = raw.data();
        for (std::size_t left = raw.size(); left > 0;) {
            std::uint64_t word = 0;
            std::memcpy(&word, p, sizeof word);
            if (left < sizeof word) {
                // Bytes past the key become zero, which is never a backslash
                // (the first byte in memory is the word's lowest).
                static_assert(std::endian::native == std::endian::little);
                word &= (std::uint64_t{1} << (8 * left)) - 1;
                left = 0;
            } else {
                left -= sizeof word;
                p += sizeof word;
            }
            const std::uint64_t x = word ^ (ONES * '\\');
            if ((x - ONES) & ~x & HIGHS) {
                return true;
            }
        }
        return false;
    }

    static const char* location_of_key(od::field& field) {
        // The raw key points just past its opening quote.
        return reinterpret_cast<const char*>(field.key().raw()) - 1;
    }

    // Failures are rare: their messages are put together out of line, so the
    // readers on the hot path carry no string temporaries of their own.
    static void append(std::string& s, std::string_view part) { s += part; }
    static void append(std::string& s, std::size_t number) { s += std::to_string(number); }

    template <class... Parts>
    [[gnu::cold, gnu::noinline]] bool fail_text(const char* at, const Parts&... parts) {
        std::string message;
        (append(message, parts), ...);
        return fail_at(std::move(message), at);
    }

    template <class... Parts>
    [[gnu::cold, gnu::noinline]] bool fail_code(simdjson::error_code e, const char* at,
                                                const Parts&... parts) {
        std::string context;
        (append(context, parts), ...);
        return fail(e, at, context);
    }

    const char* location() {
        const char* at = nullptr;
        if (doc_.current_location().get(at) != simdjson::SUCCESS || at == nullptr) {
            return data_ + size_;
        }
        return at;
    }

    [[gnu::cold, gnu::noinline]] bool fail(simdjson::error_code e, const char* at = nullptr,
                                           std::string_view context = {}) {
        if (e == simdjson::MEMALLOC) {
            fatal("out of memory reading the window list");
        }
        std::string message = simdjson::error_message(e);
        if (!context.empty()) {
            message = std::string(context) + ": " + message;
        }
        return fail_at(std::move(message), at != nullptr ? at : location());
    }

    [[gnu::cold, gnu::noinline]] bool fail_at(std::string message, const char* at) {
        if (!error_) {
            const std::size_t offset =
                at >= data_ && at <= data_ + size_ ? static_cast<std::size_t>(at - data_) : size_;
            CompositorError e;
            e.kind = CompositorErrorKind::JsonParse;
            e.line = 1 + static_cast<std::size_t>(std::count(data_, data_ + offset, '\n'));
            const std::string_view before(data_, offset);
            const std::size_t line_start = before.rfind('\n');
            e.column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
            e.detail = std::move(message) + " at line " + std::to_string(e.line) + " column " +
                       std::to_string(e.column);
            error_ = std::move(e);
        }
        return false;
    }

    CompositorError error() {
        if (!error_) {
            fail_at("reading stopped", location());
        }
        return std::move(*error_);
    }

    const char* data_;
    std::size_t size_;
    od::document doc_;
    std::vector<Frame> stack_;
    std::optional<CompositorError> error_;
};

}  // namespace

Result<WindowList, CompositorError> parse_padded_window_list(const char* data, std::size_t size,
                                                             std::size_t capacity) {
    // One parser per thread keeps its buffers from one reply to the next.
    thread_local od::parser parser;
    Reader reader(data, size);
    return reader.run(parser, capacity);
}

}  // namespace tessaly::compositor
