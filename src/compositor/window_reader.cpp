/*
 * Turns the bytes of a padded reply into borrowed windows, refusing whatever breaks the strict
 * shape, or hands the reply to the lenient reader when the schema is Current. In the strict reader
 * a window is read in one of two ways: a walk over tokens that takes plain values and gives up
 * without naming a fault, or simdjson's on-demand values, where a fault is worded and located. The
 * on-demand way still tries the bytes of an object's field first and turns to the typed readers
 * when they are not plain. Both ways fill the same view and append group addresses to one shared
 * list, of which a window keeps a start and a count.
 */
#include "compositor/window_reader.hpp"

#include <simdjson.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "compositor/ignored_values.hpp"
#include "compositor/json_integer.hpp"
#include "compositor/lenient_reader.hpp"
#include "compositor/list_frame.hpp"
#include "compositor/parser_pool.hpp"
#include "compositor/plain_value.hpp"
#include "compositor/raw_text.hpp"
#include "compositor/read_failure.hpp"
#include "compositor/string_value.hpp"
#include "compositor/window_keys.hpp"

namespace tessaly::compositor {

namespace {

namespace od = simdjson::ondemand;
using namespace detail;

// The strict reader's rules for one window, plugged into ListReading as its own template argument
// so that the base can call them without virtual dispatch. The shared state, failure_, escapes_,
// ignored_ and out_, comes from the base. In the on-demand readers false goes with a fault
// recorded in failure_, whereas in the walk_ and plain_ helpers it just means "not plain".
class Reader : public ListReading<Reader> {
  public:
    using ListReading::ListReading;

    // Strict reading leaves no window out: one that lacks a required key fails in
    // read_window_object instead of being dropped.
    static constexpr bool keeps(const WindowView&) noexcept { return true; }

    // Reads a window written as an object, its keys in any order. `start` is where the window
    // begins, used to place a missing key, which has no position of its own.
    bool read_window_object(od::object& object, WindowView& w, const char* start) {
        // One bit per record key, at the position of its Key value, for telling repeated keys and
        // missing ones.
        std::uint32_t seen = 0;
        for (auto field_result : object) {
            if (auto e = field_result.error()) {
                return failure_.fail(e);
            }
            // The key's location and the value's token are both taken before unescaped_key()
            // below, since simdjson lets a key be consumed just once.
            od::field& field = field_result.value_unsafe();
            const std::string_view token = field.value().raw_json_token();
            const char* at = key_location(field);
            // Only whitespace and the colon stand between a key and its value.
            const bool escaped = escapes_.any_in(at + 1, token.data());
            std::string_view key;
            Key k = Key::Unknown;
            if (escaped) {
                if (auto e = field.unescaped_key().get(key)) {
                    return failure_.fail(e, at);
                }
                k = window_key(key);
            } else {
                k = window_key_written(at + 1);
            }
            if (k == Key::Unknown) {
                // An escaped key already holds its decoded name here, so the comparison below
                // works for both spellings.
                if (!escaped) {
                    key = key_before(at + 1, token.data());
                }
                // Not a key of the record, so any value of it passes; an
                // integer one is kept for the rows' order.
                if (key == FOCUS_HISTORY_KEY) {
                    // Plain::No sends the value to read_any_integer. Any other answer leaves it
                    // unread, and the loop steps over it on its way to the next field.
                    if (plain_integer(token.data(), w.focus_history_id) == Plain::No &&
                        !read_any_integer(ignored_, field.value(), w.focus_history_id)) {
                        return false;
                    }
                } else if (!plain_any(token, escapes_) && !ignored_.skip(field.value())) {
                    return false;
                }
                // Unknown keys leave before the bit is computed, so they may repeat, and
                // Key::Unknown is never used as a shift or as an index into KEY_NAMES.
                continue;
            }
            const std::uint32_t bit = 1u << static_cast<unsigned>(k);
            // A second "title" finds its bit already set and fails at that second key, before its
            // value could overwrite the first.
            if (seen & bit) {
                return failure_.fail_text(at, "repeated key \"", KEY_NAMES[static_cast<unsigned>(k)], "\"");
            }
            seen |= bit;
            // The order matters: read_field runs when the plain attempt returned false, and that
            // attempt must then have left the value unconsumed. For "pid": 1234 the bytes suffice;
            // for "pid": "x" they do not, and read_field reads the value again to say that an
            // integer was wanted.
            if (!read_plain_field(k, token, w) && !read_field(k, field.value(), w)) {
                return false;
            }
        }
        // The mask is compared as a whole first, so a complete window skips the search. The loop
        // then names the first missing key in Key order, not in the order of the reply.
        if ((seen & REQUIRED_KEYS) != REQUIRED_KEYS) {
            for (unsigned k = 0; k < WINDOW_KEYS; ++k) {
                if ((REQUIRED_KEYS & (1u << k)) && !(seen & (1u << k))) {
                    return failure_.fail_text(start, "missing key \"", KEY_NAMES[k],
                                     "\" in the window starting");
                }
            }
        }
        return true;
    }

    // Reads a window written as a bare array, where a value's position is its Key number. The
    // order of the Key enumerators is therefore part of the format, and reordering them would put
    // values into the wrong fields. This form has no place for the focus history, so
    // focus_history_id keeps what it had.
    bool read_window_array(od::array& array, WindowView& w, const char* at) {
        unsigned count = 0;
        for (auto element : array) {
            if (auto e = element.error()) {
                return failure_.fail(e);
            }
            od::value& v = element.value_unsafe();
            // Checked before the cast, so that a nineteenth value never becomes a Key. The message
            // spells out 18 and has to change along with WINDOW_KEYS.
            if (count == WINDOW_KEYS) {
                return failure_.fail_text(v.raw_json_token().data(),
                                 "a window array must hold exactly 18 values, it holds more");
            }
            if (!read_field(static_cast<Key>(count), v, w)) {
                return false;
            }
            ++count;
        }
        // Too few values are known only once the array has ended, so this fault points at the
        // array's start and gives the count found.
        if (count != WINDOW_KEYS) {
            return failure_.fail_text(at, "a window array must hold exactly 18 values, it holds ", count);
        }
        return true;
    }

    // A window object from the token index, every key and value plain and
    // as the record wants it.
    bool walk_window(TokenWalk& walk, WindowView& w) {
        // Returning false from here on names no fault. By then `w` may be partly filled and
        // out_.grouped may have grown, so neither means anything after a refusal.
        std::uint32_t seen = 0;
        const bool read = walk_object(
            walk, [&](const char* key, std::string_view value) __attribute__((always_inline)) {
                const Key k = window_key_written(key);
                if (k == Key::Unknown) {
                    if (key_before(key, value.data()) == FOCUS_HISTORY_KEY) {
                        // Stricter than read_window_object: anything but a clear Plain::Yes gives
                        // up the walk, as there is no on-demand value here to fall back on.
                        return plain_integer(value.data(), w.focus_history_id) == Plain::Yes &&
                               walk.pass_value();
                    }
                    return pass_unread(walk);
                }
                const std::uint32_t bit = 1u << static_cast<unsigned>(k);
                // A repeated key ends the walk silently; read_window_object is the one that words
                // this fault.
                if (seen & bit) {
                    return false;
                }
                seen |= bit;
                // These two are containers, so their helpers move the walk past the value
                // themselves. The fields below are read from their bytes, which does not move the
                // walk, hence the pass_value() after them.
                if (k == Key::Workspace) {
                    return walk_workspace(walk, w.workspace);
                }
                if (k == Key::Grouped) {
                    return walk_grouped(walk, w);
                }
                return read_plain_field(k, value, w) && walk.pass_value();
            });
        // A window that ended well but lacks a required key is refused too, without saying which.
        return read && (seen & REQUIRED_KEYS) == REQUIRED_KEYS;
    }

    // As read_grouped, for an array of strings.
    bool walk_grouped(TokenWalk& walk, WindowView& w) {
        if (!walk.take('[')) {
            return false;
        }
        // Addresses of different windows share one list. If earlier windows left 2 entries and
        // this one adds 3, it gets first 2 and count 3.
        const std::size_t first = out_.grouped.size();
        // "[]" is settled by this test, leaving a count of 0. Inside the loop a comma must be
        // followed by a string, so ["a",] is refused at its closing bracket.
        if (!walk.take(']')) {
            do {
                if (walk.kind() != '"') {
                    return false;
                }
                const auto address = text_value(walk.token());
                if (!address) {
                    return false;
                }
                out_.grouped.push_back(*address);
                walk.step();
            } while (walk.take(','));
            if (!walk.take(']')) {
                return false;
            }
        }
        w.grouped_first = static_cast<std::uint32_t>(first);
        w.grouped_count = static_cast<std::uint32_t>(out_.grouped.size() - first);
        return true;
    }

    // As read_workspace, for an object of plain members.
    bool walk_workspace(TokenWalk& walk, WorkspaceView& out) {
        bool seen_id = false;
        bool seen_name = false;
        const bool read = walk_object(
            walk, [&](const char* key, std::string_view value) __attribute__((always_inline)) {
                const std::string_view name = key_before(key, value.data());
                if (name == "id") {
                    // exchange() marks the key as seen and yields the earlier state, so a second
                    // "id" fails here before its value is read.
                    return !std::exchange(seen_id, true) && plain_int(value.data(), out.id) &&
                           walk.pass_value();
                }
                if (name == "name") {
                    return !std::exchange(seen_name, true) && plain_text(value, out.name) &&
                           walk.pass_value();
                }
                // Other members of a workspace are stepped over, and may repeat, as in
                // read_workspace.
                return pass_unread(walk);
            });
        out.has_id = true;
        return read && seen_id && seen_name;
    }

    // A field whose value is plain and as the record wants it, read from its
    // bytes; false leaves it to read_field, which reads it again and names
    // any fault. The document's reader steps over a value read here as over
    // any value left unread.
    [[gnu::always_inline]] bool read_plain_field(Key k, std::string_view token, WindowView& w) {
        // A case writes to `w` only once its value has proved good, so a false return leaves the
        // field as it was for read_field.
        const char* p = token.data();
        switch (k) {
            case Key::Address:
                return plain_text(token, w.address);
            case Key::At:
                return plain_pair(p, w.at);
            case Key::Size:
                return plain_pair(p, w.size);
            // A workspace is an object or an array, which is never settled from its first bytes
            // here; read_workspace takes both shapes.
            case Key::Workspace:
                return false;
            case Key::Floating:
                return plain_flag(p, w.floating);
            case Key::Fullscreen:
                return plain_flag(p, w.fullscreen);
            case Key::FullscreenMode:
                return plain_int(p, w.fullscreen_mode);
            case Key::Monitor:
                return plain_int(p, w.monitor);
            case Key::InitialClass:
                return plain_text(token, w.initial_class);
            case Key::Class:
                return plain_text(token, w.class_);
            case Key::InitialTitle:
                return plain_text(token, w.initial_title);
            case Key::Title:
                return plain_text(token, w.title);
            case Key::Pid:
                return plain_int(p, w.pid);
            case Key::Xwayland:
                return plain_flag(p, w.xwayland);
            case Key::Pinned:
                return plain_flag(p, w.pinned);
            case Key::Grouped:
                // Only the empty array is taken here, as an empty range at the current end of the
                // shared list. An array with addresses goes to read_grouped.
                if (!plain_empty_array(p)) {
                    return false;
                }
                w.grouped_first = static_cast<std::uint32_t>(out_.grouped.size());
                w.grouped_count = 0;
                return true;
            case Key::Mapped:
                return plain_flag(p, w.mapped);
            case Key::Swallowing:
                // null and a string are the two accepted forms: null clears the optional, and a
                // string sets it, even an empty one.
                if (plain_null(p)) {
                    w.swallowing.reset();
                    return true;
                }
                if (const auto text = text_value(token)) {
                    w.swallowing = *text;
                    return true;
                }
                return false;
            case Key::Unknown:
                break;
        }
        return false;
    }

    // Leaves `out` alone when the token is not plain text, so a failed attempt has no effect.
    bool plain_text(std::string_view token, std::string_view& out) {
        const auto text = text_value(token);
        if (text) {
            out = *text;
        }
        return text.has_value();
    }

    // Like plain_text, writes `out` only on success. The result tells whether a flag was read, not
    // what it is: a plain false gives true with `out` false.
    static bool plain_flag(const char* p, bool& out) noexcept {
        const auto flag = plain_bool(p);
        if (flag) {
            out = *flag;
        }
        return flag.has_value();
    }

    // The end of a plain integer at `p` that fits `Int`, then in `out`; null
    // for anything else.
    template <class Int>
    static const char* plain_int_end(const char* p, Int& out) noexcept {
        std::optional<std::int64_t> x;
        const char* end = plain_number(p, x);
        // The range is tested on the 64-bit value, before narrowing: as a 16-bit integer 70000
        // would otherwise turn into 4464. It yields null here, and read_int then reports it as out
        // of range.
        if (end == nullptr || !x || *x < std::numeric_limits<Int>::min() ||
            *x > std::numeric_limits<Int>::max()) {
            return nullptr;
        }
        out = static_cast<Int>(*x);
        return end;
    }

    // For callers that do not need the end, because the document's reader or the walk steps over
    // the value by itself.
    template <class Int>
    static bool plain_int(const char* p, Int& out) noexcept {
        return plain_int_end(p, out) != nullptr;
    }

    // [x, y], both 16-bit integers.
    static bool plain_pair(const char* p, std::array<std::int16_t, 2>& out) noexcept {
        if (*p != '[') {
            return false;
        }
        // Filled aside and copied at the end, so that a pair that goes wrong at its second number
        // does not leave `out` half changed.
        std::array<std::int16_t, 2> pair{};
        p = skip_json_space(p + 1);
        for (std::size_t i = 0; i < 2; ++i) {
            p = plain_int_end(p, pair[i]);
            if (p == nullptr) {
                return false;
            }
            p = skip_json_space(p);
            // The first number must be followed by a comma and the second by the closing bracket.
            // "[ 10 , -5 ]" passes; "[1,2,3]" stops at its second comma and "[1]" at its bracket,
            // and read_pair then counts the values for the message.
            if (*p != (i == 0 ? ',' : ']')) {
                return false;
            }
            p = skip_json_space(p + 1);
        }
        out = pair;
        return true;
    }

    // Inlined into the two window readers: called once per field, its own call
    // frame cost more than most fields take to read.
    [[gnu::always_inline]] bool read_field(Key k, od::value& v, WindowView& w) {
        // The on-demand counterpart of read_plain_field, with the same fields and stricter duties:
        // a false return from here has recorded its fault. A new Key needs a case in both
        // switches.
        switch (k) {
            case Key::Address:
                return read_text(v, w.address, KEY_NAMES[static_cast<unsigned>(k)]);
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
                return read_text(v, w.initial_class, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::Class:
                return read_text(v, w.class_, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::InitialTitle:
                return read_text(v, w.initial_title, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::Title:
                return read_text(v, w.title, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::Pid:
                return read_int(v, w.pid, KEY_NAMES[static_cast<unsigned>(k)]);
            case Key::Xwayland:
                return read_bool(v, w.xwayland, k);
            case Key::Pinned:
                return read_bool(v, w.pinned, k);
            case Key::Grouped:
                return read_grouped(v, w);
            case Key::Mapped:
                return read_bool(v, w.mapped, k);
            case Key::Swallowing:
                return read_swallowing(v, w.swallowing);
            case Key::Unknown:
                break;
        }
        return ignored_.skip(v);
    }

    // A scalar that fails to read leaves the reader standing on it, so the
    // failure's location needs no bookkeeping here. `name` names the field in
    // the failure.
    bool read_text(od::value& v, std::string_view& out, std::string_view name) {
        // out_.decoded is the store for text that has to be decoded from escapes, so a view may
        // point there instead of into the reply, and both must outlive the window.
        if (auto e = read_string_value(v, out, out_.decoded)) {
            return failure_.fail_code(e, nullptr, "\"", name, "\" must be a string");
        }
        return true;
    }

    bool read_bool(od::value& v, bool& out, Key k) {
        // The null location relies on the reader still standing on the value that failed, as in
        // read_text.
        if (auto e = v.get_bool().get(out)) {
            return failure_.fail_code(e, nullptr, "\"", KEY_NAMES[static_cast<unsigned>(k)],
                             "\" must be true or false");
        }
        return true;
    }

    template <class Int>
    bool read_int(od::value& v, Int& out, std::string_view name) {
        // Remembered before reading, because the range test comes after a successful read, when
        // the reader has already moved past the number.
        const char* at = v.raw_json_token().data();
        std::int64_t x = 0;
        if (auto e = v.get_int64().get(x)) {
            return failure_.fail_code(e, at, "\"", name, "\" must be an integer");
        }
        // Tested before the cast, which would silently wrap. For a 16-bit field, 40000 fails with
        // "out of range for a signed 16-bit integer", the width coming from sizeof(Int) * 8.
        if (x < std::numeric_limits<Int>::min() || x > std::numeric_limits<Int>::max()) {
            return failure_.fail_text(at, "\"", name, "\" is out of range for a signed ", sizeof(Int) * 8,
                             "-bit integer");
        }
        out = static_cast<Int>(x);
        return true;
    }

    bool read_pair(od::value& v, std::array<std::int16_t, 2>& out, Key k) {
        // Kept for the count fault at the end, when the array has been read through and the reader
        // stands behind it.
        const char* at = v.raw_json_token().data();
        od::array array;
        if (auto e = v.get_array().get(array)) {
            return failure_.fail_code(e, at, "\"", KEY_NAMES[static_cast<unsigned>(k)],
                             "\" must be an array of 2 integers");
        }
        std::size_t count = 0;
        for (auto element : array) {
            if (auto e = element.error()) {
                return failure_.fail(e);
            }
            od::value& item = element.value_unsafe();
            // Must come before the read below, which would otherwise write a third number past the
            // end of `out`. [1,2,3] fails at the 3, while [1] leaves the loop with a count of 1
            // and fails after it.
            if (count == 2) {
                return failure_.fail_text(item.raw_json_token().data(), "\"",
                                 KEY_NAMES[static_cast<unsigned>(k)],
                                 "\" must hold exactly 2 integers, it holds more");
            }
            if (!read_int(item, out[count], KEY_NAMES[static_cast<unsigned>(k)])) {
                return false;
            }
            ++count;
        }
        if (count != 2) {
            return failure_.fail_text(at, "\"", KEY_NAMES[static_cast<unsigned>(k)],
                             "\" must hold exactly 2 integers, it holds ", count);
        }
        return true;
    }

    bool read_grouped(od::value& v, WindowView& w) {
        const char* at = v.raw_json_token().data();
        od::array array;
        if (auto e = v.get_array().get(array)) {
            return failure_.fail_code(e, at, "\"grouped\" must be an array of strings");
        }
        // The range starts at the list's present end and must be taken before the loop appends. An
        // empty array adds nothing and gives a count of 0.
        const std::size_t first = out_.grouped.size();
        for (auto element : array) {
            if (auto e = element.error()) {
                return failure_.fail(e);
            }
            od::value& item = element.value_unsafe();
            std::string_view address;
            if (!read_text(item, address, KEY_NAMES[static_cast<unsigned>(Key::Grouped)])) {
                return false;
            }
            out_.grouped.push_back(address);
        }
        // Within 32 bits: every address takes at least three bytes of a reply
        // that simdjson bounds at 4 GiB.
        w.grouped_first = static_cast<std::uint32_t>(first);
        w.grouped_count = static_cast<std::uint32_t>(out_.grouped.size() - first);
        return true;
    }

    bool read_swallowing(od::value& v, std::optional<std::string_view>& out) {
        const char* at = v.raw_json_token().data();
        od::json_type type;
        // type() judges by the first character alone, so a misspelt literal such as nope also
        // counts as null here and needs the check that follows.
        if (auto e = v.type().get(type)) {
            return failure_.fail(e, at);
        }
        if (type == od::json_type::null) {
            bool is_null = false;
            if (auto e = v.is_null().get(is_null)) {
                return failure_.fail(e, at);
            }
            // is_null() can answer false without an error, so both outcomes are handled; otherwise
            // a bad literal would pass as "swallows nothing".
            if (!is_null) {
                return failure_.fail_text(at, "\"swallowing\" holds an invalid literal");
            }
            out.reset();
            return true;
        }
        // Gives read_text a view to write into. Values that are neither null nor a string end up
        // here as well and fail with its "must be a string".
        out.emplace();
        return read_text(v, *out, KEY_NAMES[static_cast<unsigned>(Key::Swallowing)]);
    }

    // Accepts two shapes, [id, name] by position or an object with "id" and "name" in any order.
    // In both, the two values are required.
    bool read_workspace(od::value& v, WorkspaceView& out) {
        const char* at = v.raw_json_token().data();
        od::json_type type;
        if (auto e = v.type().get(type)) {
            return failure_.fail(e, at);
        }
        if (type == od::json_type::array) {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, at);
            }
            std::size_t count = 0;
            for (auto element : array) {
                if (auto e = element.error()) {
                    return failure_.fail(e);
                }
                od::value& item = element.value_unsafe();
                bool ok = false;
                if (count == 0) {
                    // The odd quoting is for read_int, which puts a quote on either side of the
                    // name: the message comes out as "workspace" "id" must be an integer.
                    ok = read_int(item, out.id, "workspace\" \"id");
                } else if (count == 1) {
                    ok = read_workspace_name(item, out.name);
                } else {
                    return failure_.fail_text(item.raw_json_token().data(),
                                     "a workspace array must hold exactly 2 values, it holds more");
                }
                if (!ok) {
                    return false;
                }
                ++count;
            }
            if (count != 2) {
                return failure_.fail_text(at, "a workspace array must hold exactly 2 values, it holds ",
                                 count);
            }
            out.has_id = true;
            return true;
        }
        od::object object;
        // Whatever is not an array is tried as an object, so a number or a string fails here, with
        // a message that names both shapes.
        if (auto e = v.get_object().get(object)) {
            return failure_.fail_code(e, at, "\"workspace\" must be an object or an array of 2 values");
        }
        bool seen_id = false;
        bool seen_name = false;
        for (auto field_result : object) {
            if (auto e = field_result.error()) {
                return failure_.fail(e);
            }
            od::field& field = field_result.value_unsafe();
            const char* key_at = key_location(field);
            std::string_view key = raw_key(field);
            if (key != "id" && key != "name" && has_escape(key)) {
                if (auto e = field.unescaped_key().get(key)) {
                    return failure_.fail(e, key_at);
                }
            }
            if (key == "id" || key == "name") {
                // Bound to the flag of the key at hand, so one check serves both. Sharing it also
                // catches a repeat spelt once plainly and once with escapes.
                bool& seen = key == "id" ? seen_id : seen_name;
                if (seen) {
                    return failure_.fail_text(key_at, "repeated key \"", key, "\" in \"workspace\"");
                }
                seen = true;
                const bool ok = key == "id" ? read_int(field.value(), out.id, "workspace\" \"id")
                                            : read_workspace_name(field.value(), out.name);
                if (!ok) {
                    return false;
                }
            } else if (!ignored_.skip(field.value())) {
                return false;
            }
        }
        if (!seen_id || !seen_name) {
            // When both are missing, as in {}, "id" is the one named.
            return failure_.fail_text(at, "missing key \"", seen_id ? "name" : "id",
                             "\" in the \"workspace\" starting");
        }
        out.has_id = true;
        return true;
    }

    // Shared by the array and object shapes so that a bad name is worded alike; the quotes inside
    // work as they do for "id".
    bool read_workspace_name(od::value& v, std::string_view& out) {
        return read_text(v, out, "workspace\" \"name");
    }

};

}  // namespace

// For callers without a parser of their own: borrows one through the lease, which is held until
// the other overload has returned, and leaves `cancel` and `way` at their defaults.
Result<BorrowedWindows, CompositorError> parse_padded_window_list(
    const char* data, std::size_t size, std::size_t capacity, WindowSchema schema) {
    ReaderLease reader;
    return parse_padded_window_list(reader.parser(), data, size, capacity, schema);
}

// The windows borrow from `data`, so the caller must keep those bytes in place for as long as the
// result is used. `size` is the reply alone, while `capacity` also counts the readable bytes
// behind it, which simdjson needs as padding.
Result<BorrowedWindows, CompositorError> parse_padded_window_list(
    od::parser& parser, const char* data, std::size_t size, std::size_t capacity,
    WindowSchema schema, const CancelSignal* cancel, ReadWay way) {
    // Current is the one schema sent to the lenient reader; any other value is read strictly.
    if (schema == WindowSchema::Current) {
        return read_lenient_window_list(parser, data, size, capacity, cancel, way);
    }
    // The Reader holds the state of a single reply and is made afresh for each call, so nothing
    // seen or failed carries over to the next one.
    Reader reader(data, size, cancel);
    return reader.run(parser, capacity, way);
}

}  // namespace tessaly::compositor
