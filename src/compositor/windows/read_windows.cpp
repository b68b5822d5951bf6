/*
 * Turns the parsed JSON document into window entries in one pass over the array, and stops with a
 * worded refusal and a path to the offending value when a rule is broken. read_windows() picks one
 * of two instantiations of Reading, strict or lenient, and read_all() feeds it the array's
 * elements in order. For each window, the keys found are gathered as bits in `have`, which is then
 * held against a compile-time mask of the keys that way of reading needs. Strings are stored as
 * views, so the document must outlive the output. After a refusal the output may still hold the
 * windows read so far, the last of them half filled.
 */
#include "compositor/windows/read_windows.hpp"

#include <cstdint>
#include <limits>
#include <optional>

#include "compositor/exchange/socket_wait.hpp"
#include "compositor/windows/window_keys.hpp"

namespace tessaly::compositor::detail {

namespace {

namespace dom = simdjson::dom;

// The integer `v` holds in `out` when it fits, else 0 and false.
template <class Int>
bool integer(dom::element v, Int& out) noexcept {
    // The type is asked first: simdjson gives UINT64 to a value past the signed range and DOUBLE
    // to 3.0, and neither is taken. For an 8-bit field 127 fits, while 128 leaves 0 and returns
    // false.
    std::int64_t n = 0;
    out = 0;
    if (v.type() != dom::element_type::INT64 || v.get_int64().get(n) ||
        n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
        return false;
    }
    out = static_cast<Int>(n);
    return true;
}

bool text(dom::element v, std::string_view& out) noexcept {
    // Emptied first, so that a repeated key whose last value is not a string does not keep the
    // text of the earlier one.
    out = {};
    return !v.get_string().get(out);
}

bool boolean(dom::element v, bool& out) noexcept {
    // Only true and false will do: a 0 or 1 fails, and leaves false behind rather than an earlier
    // value.
    out = false;
    return !v.get_bool().get(out);
}

bool pair(dom::element v, std::array<std::int16_t, 2>& out) noexcept {
    out = {};
    dom::array a;
    if (v.get_array().get(a)) {
        return false;
    }
    std::size_t i = 0;
    for (dom::element item : a) {
        // The count is tested before `out[i]` is touched, so a third element fails without writing
        // past the array. Too few elements fail after the loop: [5] returns false with `out` at
        // {5, 0}, so callers must go by the result.
        if (i == 2 || !integer(item, out[i])) {
            return false;
        }
        ++i;
    }
    return i == 2;
}

std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// Why `v` cannot be what `key` holds, and which element of it is wrong: put
// together only once a rule is broken, by looking at the value again.
Refusal problem(const WindowKey& key, dom::element v, std::string_view owner) {
    // A value inside a workspace is named with its owner first, as in: "workspace" "id" must be an
    // integer.
    const std::string label =
        owner.empty() ? quoted(key.name) : quoted(owner) + " " + quoted(key.name);
    // UINT64 counts as an integer here although integer() turns it down: a number past the signed
    // 64-bit range is thus called out of range, while 1.5 is called no integer at all.
    auto integer_words = [&](dom::element e, unsigned bits) {
        if (e.type() != dom::element_type::INT64 && e.type() != dom::element_type::UINT64) {
            return label + " must be an integer";
        }
        return label + " is out of range for a signed " + std::to_string(bits) + "-bit integer";
    };
    switch (key.kind) {
        case ValueKind::Text:
            return {label + " must be a string", {}, false};
        case ValueKind::OptionalText:
            return {label + " must be a string or null", {}, false};
        case ValueKind::Boolean:
            return {label + " must be true or false", {}, false};
        case ValueKind::Int8:
            return {integer_words(v, 8), {}, false};
        case ValueKind::Int32:
            return {integer_words(v, 32), {}, false};
        case ValueKind::Int64:
            return {integer_words(v, 64), {}, false};
        // Tests in the same order as pair(), so the words are about the element where that
        // stopped. [1, 2, 3] blames index 2 and [1, "x"] index 1; an array that is too short has
        // no element to blame, so its path stays empty and means the array itself.
        case ValueKind::Int16Pair: {
            dom::array a;
            if (v.get_array().get(a)) {
                return {label + " must be an array of 2 integers", {}, false};
            }
            std::size_t i = 0;
            for (dom::element item : a) {
                std::int16_t n = 0;
                if (i == 2) {
                    return {label + " must hold exactly 2 integers, it holds more",
                            {PathStep{{}, i, 1}},
                            false};
                }
                if (!integer(item, n)) {
                    return {integer_words(item, 16), {PathStep{{}, i, 1}}, false};
                }
                ++i;
            }
            return {
                label + " must hold exactly 2 integers, it holds " + std::to_string(i), {}, false};
        }
        case ValueKind::TextList: {
            dom::array a;
            if (v.get_array().get(a)) {
                return {label + " must be an array of strings", {}, false};
            }
            // Looks for the element that made grouped() give up, which is the first one that is
            // not a string.
            std::size_t i = 0;
            for (dom::element item : a) {
                if (item.type() != dom::element_type::STRING) {
                    return {label + " must hold only strings", {PathStep{{}, i, 1}}, false};
                }
                ++i;
            }
            // Reached when every element is a string: nothing in the list explains the refusal,
            // and the general words below have to serve.
            break;
        }
        case ValueKind::Workspace:
            return {label + " must be an object or an array of 2 values", {}, false};
    }
    return {label + " holds a value it cannot", {}, false};
}

// One reading of a reply's windows. `Strict` is the specified place's way:
// the first broken rule refuses the list. Otherwise today's: a needed key
// without a usable value leaves the window out, any other key keeps its
// default, and of a key written twice the last counts.
template <bool Strict>
class Reading {
  public:
    // Keeps `read`, and through `out` the caller's two containers, by reference: all three must
    // outlive this object.
    Reading(WindowsOut out, WindowsRead& read) : out_(out), read_(read) {}

    // False with refusal() set when the list is refused.
    bool window(dom::element v, std::size_t index) {
        // The window's index in the reply, not in out_.windows: the two differ once a window has
        // been left out.
        index_ = index;
        // Filled in place. `w` stays valid through the calls below because they add nothing to
        // out_.windows.
        WindowView& w = out_.windows.emplace_back();
        std::uint32_t have = 0;
        if (v.type() == dom::element_type::OBJECT) {
            if (!window_object(v.get_object().value_unsafe(), w, have)) {
                return false;
            }
        } else if (v.type() == dom::element_type::ARRAY) {
            if (!window_array(v.get_array().value_unsafe(), w, have)) {
                return false;
            }
        } else {
            // Refuses the list in both ways of reading: leaving a window out is only for objects
            // and arrays that lack a needed key.
            return refuse("a window must be an object or an array of 18 values", {});
        }
        if ((have & WANTED) == WANTED) {
            return true;
        }
        // The table's order decides which missing key is named, whatever order the reply wrote its
        // keys in.
        for (std::size_t i = 0; i < WINDOW_KEYS.size(); ++i) {
            if ((WANTED & (1u << i)) && !(have & (1u << i))) {
                if constexpr (Strict) {
                    return refuse("missing key \"" + std::string(WINDOW_KEYS[i].name) + "\"", {});
                }
                if (read_.left_out++ == 0) {
                    read_.first_left_out_field = WINDOW_KEYS[i].name;
                }
                // Addresses that grouped() added for this window stay in out_.grouped; the runs of
                // later windows start behind them.
                out_.windows.pop_back();
                return true;
            }
        }
        return true;
    }

    Refusal& refusal() noexcept { return refusal_; }

  private:
    // Bit i stands for WINDOW_KEYS[i], here and in `have`, so the table cannot grow past 32 keys
    // without a wider type.
    static constexpr std::uint32_t wanted_keys() noexcept {
        std::uint32_t bits = 0;
        for (std::size_t i = 0; i < WINDOW_KEYS.size(); ++i) {
            if (Strict ? WINDOW_KEYS[i].required : WINDOW_KEYS[i].todays == AtTodays::Needed) {
                bits |= 1u << i;
            }
        }
        return bits;
    }
    static constexpr std::uint32_t WANTED = wanted_keys();

    bool window_object(dom::object o, WindowView& w, std::uint32_t& have) {
        std::size_t place = 0;
        for (dom::key_value_pair member : o) {
            // `place` counts unknown members too, so that a key written at the same position in
            // each window meets the same slot of seen_.
            const std::size_t k = look_up(member.key, place++);
            if (k == NO_KEY) {
                // Unknown keys are passed over in both ways of reading; this one is also noted, as
                // a sign of which releases wrote the reply.
                if (same_name(member.key, TODAYS_ONLY_KEY)) {
                    read_.todays_keys = true;
                }
                continue;
            }
            const std::uint32_t bit = 1u << k;
            const WindowKey& key = WINDOW_KEYS[k];
            // Only repeated keys of the record are refused; for others the later value replaces
            // the earlier. The path asks for the second occurrence, so the place reported is that
            // of the repeat.
            if (Strict && key.in_record && (have & bit)) {
                return refuse("repeated key \"" + std::string(key.name) + "\"",
                              {PathStep{key.name, 0, 2}});
            }
            if (!value(key, member.value, w, have, bit, PathStep{key.name, 0, 1})) {
                return false;
            }
        }
        return true;
    }

    bool window_array(dom::array a, WindowView& w, std::uint32_t& have) {
        std::size_t i = 0;
        for (dom::element item : a) {
            // Position stands in for the name: element i is read as WINDOW_KEYS[i], so the first
            // RECORD_KEYS entries of the table must keep the order of the array form. Elements
            // after those are counted but not read.
            if (i < RECORD_KEYS &&
                !value(WINDOW_KEYS[i], item, w, have, 1u << i, PathStep{{}, i, 1})) {
                return false;
            }
            ++i;
        }
        // In today's way a short array passes here, and the mask in window() then finds the needed
        // keys it lacks.
        if (Strict && i != RECORD_KEYS) {
            return refuse(
                "a window array must hold exactly 18 values, it holds " + std::to_string(i), {});
        }
        return true;
    }

    // One value of the window, read into its field. `step` leads to it.
    [[gnu::always_inline]] bool value(const WindowKey& key, dom::element v, WindowView& w,
                                      std::uint32_t& have, std::uint32_t bit,
                                      const PathStep& step) {
        // Returns without setting the key's bit. That cannot make a window look incomplete, since
        // a key marked Unread is not Needed and so is not in WANTED.
        if (!Strict && key.todays == AtTodays::Unread) {
            return true;
        }
        bool usable = false;
        // The reader is picked by key.field here, while problem() picks its words by key.kind: the
        // table has to keep the two in step for each key.
        switch (key.field) {
            case Field::Address:
                usable = text(v, w.address);
                break;
            case Field::InitialClass:
                usable = text(v, w.initial_class);
                break;
            case Field::Class:
                usable = text(v, w.class_);
                break;
            case Field::InitialTitle:
                usable = text(v, w.initial_title);
                break;
            case Field::Title:
                usable = text(v, w.title);
                break;
            case Field::At:
                usable = pair(v, w.at);
                break;
            case Field::Size:
                usable = pair(v, w.size);
                break;
            case Field::Floating:
                usable = boolean(v, w.floating);
                break;
            case Field::Fullscreen:
                usable = boolean(v, w.fullscreen);
                break;
            case Field::Xwayland:
                usable = boolean(v, w.xwayland);
                break;
            case Field::Pinned:
                usable = boolean(v, w.pinned);
                break;
            case Field::Mapped:
                usable = boolean(v, w.mapped);
                break;
            case Field::FullscreenMode:
                usable = integer(v, w.fullscreen_mode);
                break;
            case Field::Monitor:
                usable = integer(v, w.monitor);
                break;
            case Field::Pid:
                usable = integer(v, w.pid);
                break;
            // Read through a local because the field is optional: a value that is no integer
            // clears it, even when an earlier repeat of the key had set it.
            case Field::FocusHistory: {
                std::int64_t n = 0;
                usable = integer(v, n);
                w.focus_history_id = usable ? std::optional<std::int64_t>(n) : std::nullopt;
                break;
            }
            // null is a proper value meaning none: the field is empty and the key still counts as
            // present. Any other value that is not a string empties the field too, but counts as
            // unusable.
            case Field::Swallowing: {
                std::string_view s;
                usable = v.is_null() || text(v, s);
                w.swallowing =
                    usable && !v.is_null() ? std::optional<std::string_view>(s) : std::nullopt;
                break;
            }
            case Field::Grouped:
                usable = grouped(v, w);
                break;
            case Field::Workspace:
                // Sets the bit and words its refusals itself, since it has two parts to answer
                // for.
                return workspace(v, w, have, bit, step);
            // Parts of a workspace, which workspace() reads on its own; as a key of the window
            // they count as unusable.
            case Field::WorkspaceId:
            case Field::WorkspaceName:
                break;
        }
        if (usable) {
            have |= bit;
            return true;
        }
        // The last value counts, even a bad one: in today's way "pid": 5 followed by "pid": "x"
        // takes the bit away again, so a needed key is then treated as missing.
        have &= ~bit;
        if (!Strict || !key.in_record) {
            return true;
        }
        // The path grows from the inside out: problem() gives the steps within the value, `step`
        // goes before them, and refuse() puts the window's index in front. A bad second number in
        // the "at" of window 4 ends up as index 4, key "at", index 1.
        Refusal why = problem(key, v, {});
        why.path.insert(why.path.begin(), step);
        return refuse(std::move(why.message), std::move(why.path));
    }

    bool grouped(dom::element v, WindowView& w) {
        dom::array a;
        if (v.get_array().get(a)) {
            return false;
        }
        // An index stays right however the shared table grows. With three addresses already there,
        // a window with two gets first 3 and count 2.
        w.grouped_first = static_cast<std::uint32_t>(out_.grouped.size());
        for (dom::element item : a) {
            std::string_view s;
            if (item.get_string().get(s)) {
                return false;
            }
            out_.grouped.push_back(s);
        }
        w.grouped_count = static_cast<std::uint32_t>(out_.grouped.size() - w.grouped_first);
        return true;
    }

    // {"id": N, "name": "..."} or [N, "..."]. At the specified place both are
    // required and nothing else will do; in today's way whatever is unusable
    // in it is left at its default.
    bool workspace(dom::element v, WindowView& w, std::uint32_t& have, std::uint32_t bit,
                   const PathStep& step) {
        WorkspaceView& out = w.workspace;
        // Reset as a whole, so that a repeated "workspace" cannot pair its own id with the name of
        // an earlier one.
        out = WorkspaceView{};
        // Bit 0 is the id and bit 1 the name, in the order of WORKSPACE_KEYS; 3 means both were
        // read.
        std::uint32_t parts = 0;
        auto read = [&](std::size_t k, dom::element part, const PathStep& inner) {
            const bool usable = k == 0 ? integer(part, out.id) : text(part, out.name);
            if (k == 0) {
                // Tells an id that really is 0 from one that was unusable and left at 0.
                out.has_id = usable;
            }
            parts = usable ? parts | (1u << k) : parts & ~(1u << k);
            if (usable || !Strict) {
                return true;
            }
            Refusal why = problem(WORKSPACE_KEYS[k], part, "workspace");
            why.path.insert(why.path.begin(), {step, inner});
            return refuse(std::move(why.message), std::move(why.path));
        };
        if (v.type() == dom::element_type::OBJECT) {
            std::size_t place = 0;
            const dom::object o = v.get_object().value_unsafe();
            for (dom::key_value_pair member : o) {
                const std::size_t k = look_up_workspace(member.key, place++);
                if (k == NO_KEY) {
                    continue;
                }
                // An unusable part has already refused the list in strict reading, so a set bit
                // here can only mean the same key a second time.
                if (Strict && (parts & (1u << k))) {
                    return refuse("repeated key \"" + std::string(WORKSPACE_KEYS[k].name) +
                                      "\" in \"workspace\"",
                                  {step, PathStep{WORKSPACE_KEYS[k].name, 0, 2}});
                }
                if (!read(k, member.value, PathStep{WORKSPACE_KEYS[k].name, 0, 1})) {
                    return false;
                }
            }
        } else if (v.type() == dom::element_type::ARRAY) {
            std::size_t i = 0;
            const dom::array a = v.get_array().value_unsafe();
            for (dom::element part : a) {
                if (i < WORKSPACE_KEYS.size() && !read(i, part, PathStep{{}, i, 1})) {
                    return false;
                }
                ++i;
            }
            if (Strict && i != WORKSPACE_KEYS.size()) {
                return refuse(
                    "a workspace array must hold exactly 2 values, it holds " + std::to_string(i),
                    {step});
            }
        } else if (Strict) {
            // Relies on entry 3 of WINDOW_KEYS being the workspace key, whose kind gives the
            // words; reordering the table would change them.
            return refuse(problem(WINDOW_KEYS[3], v, {}).message, {step});
        }
        // With neither part present the id is the one named: `parts` 0 and 2 give "id", and 1
        // gives "name".
        if (Strict && parts != 3) {
            return refuse(
                std::string("missing key \"") + (parts & 1 ? "name" : "id") + "\" in \"workspace\"",
                {step});
        }
        if (Strict) {
            out.has_id = true;
        }
        // In today's way this is reached whatever the value was: "workspace": 5 counts as present,
        // with its parts at their defaults.
        have |= bit;
        return true;
    }

    // A compositor writes every window's keys in the same order, so the key
    // at a place is most often the one the last window had there: that one
    // compare spares the look-up.
    struct Seen {
        // Borrowed from the document. That is enough, because a Reading serves a single read_all()
        // call.
        std::string_view name;
        std::size_t entry = NO_KEY;
    };

    std::size_t look_up(std::string_view name, std::size_t place) {
        // Members past the remembered places are looked up each time, so an object of any length
        // is read without seen_ having to grow.
        if (place >= WINDOW_PLACES) {
            return WINDOW_KEY_LOOKUP.find(name);
        }
        Seen& last = seen_[place];
        // Keys nobody knows are remembered as well, with NO_KEY, so passing over them usually
        // costs one compare too.
        if (!same_name(last.name, name)) {
            last.name = name;
            last.entry = WINDOW_KEY_LOOKUP.find(name);
        }
        return last.entry;
    }

    std::size_t look_up_workspace(std::string_view name, std::size_t place) {
        if (place >= WORKSPACE_PLACES) {
            return WORKSPACE_KEY_LOOKUP.find(name);
        }
        // Workspace slots lie behind the window's 48, so place 1 is slot 49. They must stay apart,
        // as their entries index another table.
        Seen& last = seen_[WINDOW_PLACES + place];
        if (!same_name(last.name, name)) {
            last.name = name;
            last.entry = WORKSPACE_KEY_LOOKUP.find(name);
        }
        return last.entry;
    }

    bool refuse(std::string message, ReplyPath inside) {
        refusal_.message = std::move(message);
        // A path starts at the reply's array, so the window's index comes first and `inside`
        // follows it. The result is false so that callers can return the call itself.
        refusal_.path.assign(1, PathStep{{}, index_, 1});
        refusal_.path.insert(refusal_.path.end(), inside.begin(), inside.end());
        return false;
    }

    static constexpr std::size_t WINDOW_PLACES = 48;
    static constexpr std::size_t WORKSPACE_PLACES = 4;

    WindowsOut out_;
    WindowsRead& read_;
    Refusal refusal_;
    std::size_t index_ = 0;
    std::array<Seen, WINDOW_PLACES + WORKSPACE_PLACES> seen_{};
};

template <bool Strict>
Result<WindowsRead, Refusal> read_all(dom::array list, WindowsOut out, const CancelSignal* cancel) {
    WindowsRead read;
    Reading<Strict> reading(out, read);
    std::size_t index = 0;
    for (dom::element element : list) {
        // Asked once per window, before it is read. The refusal carries no words and no path;
        // `cancelled` alone tells it from a broken rule.
        if (detail::is_raised(cancel)) {
            return Err{Refusal{{}, {}, true}};
        }
        if (!reading.window(element, index++)) {
            return Err{std::move(reading.refusal())};
        }
    }
    return read;
}

}  // namespace

Result<WindowsRead, Refusal> read_windows(dom::element root, WindowSchema schema, WindowsOut out,
                                          const CancelSignal* cancel) {
    // Emptied before the first check, so a reply that is no array leaves nothing of an earlier
    // reading behind.
    out.windows.clear();
    out.grouped.clear();
    dom::array list;
    if (root.get_array().get(list)) {
        // The empty path stands for the root itself.
        return Err{Refusal{"the reply must be a JSON array of windows", {}, false}};
    }
    if (schema == WindowSchema::Classic) {
        return read_all<true>(list, out, cancel);
    }
    return read_all<false>(list, out, cancel);
}

}  // namespace tessaly::compositor::detail
