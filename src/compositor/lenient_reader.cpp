/*
 * Reads a window-list reply for six members of each window and steps over the other values, which
 * are still checked as JSON. Unless `way` rules it out, ListReading::run first calls walk_window
 * on the token index. When that gives up, the list is read again through simdjson's document, by
 * read_window_object or read_window_array. In an object, a value under a key without escapes is
 * tried from its raw bytes first and goes to read_member when that fails. Each of the three window
 * readers clears have_ and sets bits in it, and keeps then decides from those bits whether the
 * window stays.
 */
#include "compositor/lenient_reader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

#include "compositor/ignored_values.hpp"
#include "compositor/json_integer.hpp"
#include "compositor/list_frame.hpp"
#include "compositor/plain_value.hpp"
#include "compositor/raw_text.hpp"
#include "compositor/read_failure.hpp"
#include "compositor/string_value.hpp"

namespace tessaly::compositor {

namespace {

namespace od = simdjson::ondemand;
using namespace detail;

// What a window is read for. The first four are needed: without any of them
// the window is left out.
enum class Member : unsigned {
    Class,
    Title,
    Pid,
    Address,
    Workspace,
    FocusHistory,
    Other,
};

// The enumerators' values are bit positions: the four needed members must stay first in Member,
// and NEEDED_NAMES must follow their order. ALL_NEEDED is then (1 << 4) - 1 = 15.
constexpr unsigned NEEDED = 4;
constexpr unsigned ALL_NEEDED = (1u << NEEDED) - 1;
constexpr std::string_view NEEDED_NAMES[NEEDED] = {"class", "title", "pid", "address"};

constexpr unsigned bit(Member m) noexcept {
    return 1u << static_cast<unsigned>(m);
}

// Compares name.size() bytes without looking at the key's length, so the caller must have matched
// the two lengths first, as the cases of member_named do.
bool named(std::string_view key, std::string_view name) noexcept {
    return std::memcmp(key.data(), name.data(), name.size()) == 0;
}

// Dispatch on length first: most keys are ruled out without a compare.
Member member_named(std::string_view key) noexcept {
    switch (key.size()) {
        case 3:
            return named(key, "pid") ? Member::Pid : Member::Other;
        case 5:
            return named(key, "class")   ? Member::Class
                   : named(key, "title") ? Member::Title
                                         : Member::Other;
        case 7:
            return named(key, "address") ? Member::Address : Member::Other;
        case 9:
            return named(key, "workspace") ? Member::Workspace : Member::Other;
        case 14:
            return named(key, "focusHistoryID") ? Member::FocusHistory : Member::Other;
        default:
            return Member::Other;
    }
}

// The member a key names, from the key's text as it stands in the reply (just
// past its opening quote) when it is written without escapes: each name is
// compared with its closing quote, so the key's length is never needed.
[[gnu::always_inline]] inline Member member_written(const char* key) noexcept {
    // The six names start with six different letters, so one comparison settles a key. An empty
    // key has its closing quote here and falls to the default.
    switch (*key) {
        case 'c':
            return written_as(key, "class") ? Member::Class : Member::Other;
        case 't':
            return written_as(key, "title") ? Member::Title : Member::Other;
        case 'p':
            return written_as(key, "pid") ? Member::Pid : Member::Other;
        case 'a':
            return written_as(key, "address") ? Member::Address : Member::Other;
        case 'w':
            return written_as(key, "workspace") ? Member::Workspace : Member::Other;
        case 'f':
            return written_as(key, "focusHistoryID") ? Member::FocusHistory : Member::Other;
        default:
            return Member::Other;
    }
}

// A window written as an array holds the record's values in their order:
// "address" first, "workspace" 4th, "class" 10th, "title" 12th, "pid" 13th.
Member member_at(unsigned index) noexcept {
    // The index counts from 0, so the 4th value is case 3 and the 13th case 12.
    switch (index) {
        case 0:
            return Member::Address;
        case 3:
            return Member::Workspace;
        case 9:
            return Member::Class;
        case 11:
            return Member::Title;
        case 12:
            return Member::Pid;
        default:
            return Member::Other;
    }
}

// One reader serves one reply. The base class owns the walk, the failure and the result, and calls
// the public methods below for each window; the private ones come in pairs, a quick one for plain
// values and a full one behind it.
class LenientReader : public ListReading<LenientReader> {
  public:
    using ListReading::ListReading;

    // Called right after a window is read, while have_ still describes it; a false makes the
    // caller drop the window from the list.
    bool keeps(const WindowView&) {
        if (have_ == ALL_NEEDED) {
            return true;
        }
        // The count goes up for each window left out, but a field is named just for the first.
        // With class, title and address read, have_ is 1 + 2 + 8 = 11; bit 2 is the lowest one
        // missing, so the name recorded is "pid".
        if (out_.left_out++ == 0) {
            for (unsigned k = 0; k < NEEDED; ++k) {
                if (!(have_ & (1u << k))) {
                    out_.first_left_out_field = NEEDED_NAMES[k];
                    break;
                }
            }
        }
        return false;
    }

    bool read_window_object(od::object& object, WindowView& w, const char*) {
        have_ = 0;
        for (auto field_result : object) {
            if (auto e = field_result.error()) {
                return failure_.fail(e);
            }
            od::field& field = field_result.value_unsafe();
            // The value's token is taken before the value is read, because its start also bounds
            // the stretch searched for escapes in the key.
            const std::string_view token = field.value().raw_json_token();
            const char* key = reinterpret_cast<const char*>(field.key().raw());
            Member m = Member::Other;
            // Only whitespace and the colon stand between a key and its value.
            if (!escapes_.any_in(key, token.data())) {
                m = member_written(key);
                // A refusal here is no error: m stays set and read_member below reads the same
                // value in full. A title with an escaped quote takes that path, since text_value
                // decodes nothing while walk_ is null.
                if (read_plain(m, token, w)) {
                    continue;
                }
            } else if (!member_of(field, m)) {
                return false;
            }
            if (!read_member(m, field.value(), w, have_)) {
                return false;
            }
        }
        return true;
    }

    bool read_window_array(od::array& array, WindowView& w, const char*) {
        have_ = 0;
        unsigned index = 0;
        for (auto element : array) {
            if (auto e = element.error()) {
                return failure_.fail(e);
            }
            // The array's length is not checked. Values past the 13th count as Other and are
            // skipped, and a short array leaves needed bits unset, so keeps leaves that window
            // out.
            if (!read_member(member_at(index++), element.value_unsafe(), w, have_)) {
                return false;
            }
        }
        return true;
    }

    // A window object from the token index, its keys and values plain.
    bool walk_window(TokenWalk& walk, WindowView& w) {
        // A false from anywhere in this walk refuses no reply by itself; it ends the walk, and
        // what was read so far is thrown away before the next attempt.
        have_ = 0;
        return walk_object(
            walk, [&](const char* key, std::string_view value) __attribute__((always_inline)) {
                const Member m = member_written(key);
                if (m == Member::Workspace) {
                    // walk_workspace moves the walk past the whole value itself, so no pass_value
                    // follows it.
                    return walk_workspace(walk, w.workspace);
                }
                if (m == Member::Other) {
                    return pass_unread(walk);
                }
                // read_plain looks at the bytes without moving the walk, so pass_value has to step
                // over the value before walk_object can look for the comma.
                return read_plain(m, value, w) && walk.pass_value();
            });
    }

  private:
    // As read_workspace, for an object of plain members or a plain value.
    bool walk_workspace(TokenWalk& walk, WorkspaceView& out) {
        out = WorkspaceView{};
        // The array form is left to read_workspace, at the price of giving up the walk. Any other
        // value that is not an object is stepped over, and the defaults set above stay.
        if (walk.kind() == '[') {
            return false;
        }
        if (walk.kind() != '{') {
            return pass_unread(walk);
        }
        return walk_object(
            walk, [&](const char* key, std::string_view value) __attribute__((always_inline)) {
                // walk_object has already turned away keys with escapes, so the raw text can be
                // compared as it is.
                const std::string_view name = key_before(key, value.data());
                const int index = name == "id" ? 0 : name == "name" ? 1 : 2;
                if (index == 2) {
                    return pass_unread(walk);
                }
                return read_plain_workspace_member(index, value, out) && walk.pass_value();
            });
    }

    // A key written with escapes is decoded first; a bad escape is a syntax
    // error, in a key nobody reads too.
    bool member_of(od::field& field, Member& m) {
        std::string_view key = raw_key(field);
        m = member_named(key);
        if (m == Member::Other && has_escape(key)) {
            // Placed before decoding, which moves the key to simdjson's own buffer.
            const char* at = key_location(field);
            if (auto e = field.unescaped_key().get(key)) {
                return failure_.fail(e, at);
            }
            m = member_named(key);
        }
        return true;
    }

    // A member whose value is plain (see plain_value.hpp), read from its
    // bytes; false leaves it to read_member. The document's reader steps over
    // a value read here as over any value left unread.
    [[gnu::always_inline]] bool read_plain(Member m, std::string_view token, WindowView& w) {
        const char* p = token.data();
        switch (m) {
            case Member::Class:
                return plain_text(token, w.class_, m);
            case Member::Title:
                return plain_text(token, w.title, m);
            case Member::Address:
                return plain_text(token, w.address, m);
            case Member::Pid: {
                std::optional<std::int64_t> pid;
                // Any outcome but Plain::No is final here, even one that leaves pid empty, which
                // set_pid records as a missing pid.
                if (plain_integer(p, pid) == Plain::No) {
                    return false;
                }
                set_pid(pid, w);
                return true;
            }
            case Member::FocusHistory:
                // Short of Plain::Yes the value goes to read_member, where read_any_integer resets
                // the field before it sets it, so nothing stale is left in it.
                return plain_integer(p, w.focus_history_id) == Plain::Yes;
            case Member::Workspace:
                // An object or array cannot be read from its first bytes alone; walk_window takes
                // this member out before calling here, and the document path goes on to
                // read_workspace.
                return false;
            case Member::Other:
                break;
        }
        return plain_any(token, escapes_);
    }

    [[gnu::always_inline]] bool plain_text(std::string_view token, std::string_view& out,
                                           Member m) {
        // When this gives no text, both `out` and the member's bit keep what an earlier copy of
        // the member gave them. That is harmless because read_text then overwrites both, or the
        // walk is given up.
        const auto text = text_value(token);
        if (!text) {
            return false;
        }
        out = *text;
        have_ |= bit(m);
        return true;
    }

    void set_pid(const std::optional<std::int64_t>& pid, WindowView& w) noexcept {
        // An integer may fit 64 bits and still not 32: 2147483648 is one too many, so the pid
        // becomes 0 and its bit is cleared. Clearing matters for a repeated member: after "pid":
        // 42, a later "pid": "x" makes the window count as having none.
        const bool fits = pid && *pid >= std::numeric_limits<std::int32_t>::min() &&
                          *pid <= std::numeric_limits<std::int32_t>::max();
        w.pid = fits ? static_cast<std::int32_t>(*pid) : 0;
        have_ = fits ? have_ | bit(Member::Pid) : have_ & ~bit(Member::Pid);
    }

    // Of a member written twice, the last one counts.
    [[gnu::always_inline]] bool read_member(Member m, od::value& v, WindowView& w,
                                            unsigned& have) {
        switch (m) {
            case Member::Class:
                return read_text(v, w.class_, m, have);
            case Member::Title:
                return read_text(v, w.title, m, have);
            case Member::Address:
                return read_text(v, w.address, m, have);
            case Member::Pid: {
                std::optional<std::int64_t> pid;
                // False means malformed JSON. A fraction, an exponent, or a value of another type
                // returns true with pid empty.
                if (!read_any_integer(ignored_, v, pid)) {
                    return false;
                }
                // set_pid writes have_ directly while the text members write through `have`, so
                // callers must pass have_ itself.
                set_pid(pid, w);
                return true;
            }
            case Member::Workspace:
                // Cleared first, so that a second "workspace" holding just an id does not keep the
                // name of the first.
                w.workspace = WorkspaceView{};
                return read_workspace(v, w.workspace);
            case Member::FocusHistory:
                return read_any_integer(ignored_, v, w.focus_history_id);
            case Member::Other:
                break;
        }
        return ignored_.skip(v);
    }

    bool read_text(od::value& v, std::string_view& out, Member m, unsigned& have) {
        const std::string_view token = v.raw_json_token();
        // Something other than a string, null for one, counts as the member missing, even after an
        // earlier good copy. It must still be well-formed, or the whole reply is refused. An empty
        // string is a string, and sets the bit below.
        if (token.front() != '"') {
            out = {};
            have &= ~bit(m);
            return ignored_.skip(v);
        }
        // Text that needs decoding is put in out_.decoded, which leaves run() together with the
        // windows that refer to it.
        if (auto e = read_string_value(v, out, out_.decoded)) {
            return failure_.fail(e, token.data());
        }
        have |= bit(m);
        return true;
    }

    // {"id": N, "name": "..."} with any other keys, or [N, "..."]; whatever
    // is unusable in it is left at its default.
    bool read_workspace(od::value& v, WorkspaceView& out) {
        const std::string_view token = v.raw_json_token();
        if (token.front() == '{') {
            od::object object;
            if (auto e = v.get_object().get(object)) {
                return failure_.fail(e, token.data());
            }
            for (auto field_result : object) {
                if (auto e = field_result.error()) {
                    return failure_.fail(e);
                }
                od::field& field = field_result.value_unsafe();
                const std::string_view value = field.value().raw_json_token();
                std::string_view key =
                    key_before(reinterpret_cast<const char*>(field.key().raw()), value.data());
                // The range covers the key alone. Escapes in the value are left to the two readers
                // below.
                if (escapes_.any_in(key.data(), key.data() + key.size())) {
                    const char* at = key_location(field);
                    if (auto e = field.unescaped_key().get(key)) {
                        return failure_.fail(e, at);
                    }
                }
                const int index = key == "id" ? 0 : key == "name" ? 1 : 2;
                // The plain reader leaves the document's position alone, so after a false the full
                // reader can still take the same value. It returns false just for a failure that
                // refuses the reply.
                if (!read_plain_workspace_member(index, value, out) &&
                    !read_workspace_member(index, field.value(), out)) {
                    return false;
                }
            }
            return true;
        }
        if (token.front() == '[') {
            od::array array;
            if (auto e = v.get_array().get(array)) {
                return failure_.fail(e, token.data());
            }
            int index = 0;
            for (auto element : array) {
                if (auto e = element.error()) {
                    return failure_.fail(e);
                }
                // Every position from the third on becomes 2, the number for a value nobody reads:
                // [7, "web", true, null] is read with 0, 1, 2 and 2.
                if (!read_workspace_member(std::min(index++, 2), element.value_unsafe(), out)) {
                    return false;
                }
            }
            return true;
        }
        // A string, number, true, false or null lands here. It is checked and skipped, and `out`
        // keeps the defaults the caller put in it.
        return ignored_.skip(v);
    }

    // As read_workspace_member, for a plain value; false leaves it to that.
    bool read_plain_workspace_member(int index, std::string_view token, WorkspaceView& out) {
        if (index == 0) {
            std::optional<std::int64_t> id;
            if (plain_integer(token.data(), id) == Plain::No) {
                return false;
            }
            set_workspace_id(id, out);
            return true;
        }
        if (index == 1) {
            const auto name = text_value(token);
            // Without a text the old name stays for the moment; read_workspace_member clears it
            // when the value is no string.
            if (name) {
                out.name = *name;
            }
            return name.has_value();
        }
        return plain_any(token, escapes_);
    }

    static void set_workspace_id(const std::optional<std::int64_t>& id, WorkspaceView& out) {
        // has_id tells a real id of 0 from none at all. An id of -5 is kept as it is, while
        // 2147483648 does not fit and gives has_id false and id 0.
        out.has_id = id && *id >= std::numeric_limits<std::int32_t>::min() &&
                     *id <= std::numeric_limits<std::int32_t>::max();
        out.id = out.has_id ? static_cast<std::int32_t>(*id) : 0;
    }

    // 0 the id, 1 the name, anything else nobody reads.
    bool read_workspace_member(int index, od::value& v, WorkspaceView& out) {
        if (index == 0) {
            std::optional<std::int64_t> id;
            if (!read_any_integer(ignored_, v, id)) {
                return false;
            }
            set_workspace_id(id, out);
            return true;
        }
        if (index == 1) {
            // The name is not a needed field, so its bit goes into a throwaway. In have_ it would
            // add bit(Member::Other), 64, and 15 + 64 = 79 no longer equals ALL_NEEDED, so keeps
            // would drop a complete window.
            unsigned ignored_bits = 0;
            return read_text(v, out.name, Member::Other, ignored_bits);
        }
        return ignored_.skip(v);
    }

    // Which needed fields the window being read has, as bits.
    unsigned have_ = 0;
};

}  // namespace

Result<BorrowedWindows, CompositorError> read_lenient_window_list(
    od::parser& parser, const char* data, std::size_t size, std::size_t capacity,
    const CancelSignal* cancel, ReadWay way) {
    // The reader lives for this one call, but plain texts in the result point into `data`, so
    // those bytes must outlive the windows returned.
    LenientReader reader(data, size, cancel);
    return reader.run(parser, capacity, way);
}

}  // namespace tessaly::compositor
