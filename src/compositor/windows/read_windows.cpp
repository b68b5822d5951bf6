#include "compositor/windows/read_windows.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "compositor/socket_wait.hpp"
#include "compositor/windows/window_keys.hpp"

namespace tessaly::compositor::detail {

namespace {

namespace dom = simdjson::dom;

using Keys = std::span<const WindowKey>;

// Why a value cannot be what its key holds, and which part of it is wrong.
struct Problem {
    std::string message;
    std::optional<std::size_t> element;
};

std::string quoted(std::string_view label) {
    return "\"" + std::string(label) + "\"";
}

// Sets `out` to the integer `v` holds, or to 0 when it holds none that fits.
template <class Int>
bool read_integer(dom::element v, Int& out, std::string_view label, Problem* why) {
    std::int64_t n = 0;
    out = 0;
    if (v.type() != dom::element_type::INT64 && v.type() != dom::element_type::UINT64) {
        if (why != nullptr) {
            why->message = quoted(label) + " must be an integer";
        }
        return false;
    }
    if (v.type() == dom::element_type::UINT64 || v.get_int64().get(n) ||
        n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
        if (why != nullptr) {
            why->message = quoted(label) + " is out of range for a signed " +
                           std::to_string(sizeof(Int) * 8) + "-bit integer";
        }
        return false;
    }
    out = static_cast<Int>(n);
    return true;
}

// The fields a reading fills: one window, its workspace among them.
class Sink {
  public:
    Sink(WindowView& w, std::vector<std::string_view>& grouped) : w_(w), grouped_(grouped) {}

    // Reads `v` as `key` says into its field. False when it cannot hold it,
    // with the reason in `why` when asked for.
    bool read(const WindowKey& key, dom::element v, std::string_view label, Problem* why) {
        switch (key.kind) {
            case ValueKind::Text: {
                std::string_view s;
                const bool is_text = !v.get_string().get(s);
                text(key.field) = s;
                return is_text || fail(why, quoted(label) + " must be a string");
            }
            case ValueKind::OptionalText: {
                std::string_view s;
                if (v.is_null()) {
                    w_.swallowing.reset();
                    return true;
                }
                if (v.get_string().get(s)) {
                    return fail(why, quoted(label) + " must be a string or null");
                }
                w_.swallowing = s;
                return true;
            }
            case ValueKind::Boolean: {
                bool b = false;
                const bool is_boolean = !v.get_bool().get(b);
                boolean(key.field) = b;
                return is_boolean || fail(why, quoted(label) + " must be true or false");
            }
            case ValueKind::Int8:
                return read_integer(v, w_.fullscreen_mode, label, why);
            case ValueKind::Int32:
                if (key.field == Field::Pid) {
                    return read_integer(v, w_.pid, label, why);
                }
                w_.workspace.has_id = read_integer(v, w_.workspace.id, label, why);
                if (!w_.workspace.has_id) {
                    w_.workspace.id = 0;
                }
                return w_.workspace.has_id;
            case ValueKind::Int64: {
                if (key.field == Field::Monitor) {
                    return read_integer(v, w_.monitor, label, why);
                }
                std::int64_t n = 0;
                const bool ok = read_integer(v, n, label, why);
                w_.focus_history_id = ok ? std::optional<std::int64_t>(n) : std::nullopt;
                return ok;
            }
            case ValueKind::Int16Pair:
                return pair(key.field == Field::At ? w_.at : w_.size, v, label, why);
            case ValueKind::TextList:
                return text_list(v, label, why);
            case ValueKind::Workspace:
                // Read by the caller, with the workspace's own keys.
                return false;
        }
        return false;
    }

    WindowView& window() noexcept { return w_; }

  private:
    static bool fail(Problem* why, std::string message, std::optional<std::size_t> element = {}) {
        if (why != nullptr) {
            why->message = std::move(message);
            why->element = element;
        }
        return false;
    }

    std::string_view& text(Field f) noexcept {
        switch (f) {
            case Field::Address:
                return w_.address;
            case Field::InitialClass:
                return w_.initial_class;
            case Field::Class:
                return w_.class_;
            case Field::InitialTitle:
                return w_.initial_title;
            case Field::Title:
                return w_.title;
            default:
                return w_.workspace.name;
        }
    }

    bool& boolean(Field f) noexcept {
        switch (f) {
            case Field::Floating:
                return w_.floating;
            case Field::Fullscreen:
                return w_.fullscreen;
            case Field::Xwayland:
                return w_.xwayland;
            case Field::Pinned:
                return w_.pinned;
            default:
                return w_.mapped;
        }
    }

    bool pair(std::array<std::int16_t, 2>& out, dom::element v, std::string_view label,
              Problem* why) {
        dom::array a;
        if (v.get_array().get(a)) {
            return fail(why, quoted(label) + " must be an array of 2 integers");
        }
        std::size_t i = 0;
        for (dom::element item : a) {
            if (i == 2) {
                return fail(why, quoted(label) + " must hold exactly 2 integers, it holds more", i);
            }
            Problem inner;
            if (!read_integer(item, out[i], label, why != nullptr ? &inner : nullptr)) {
                return fail(why, inner.message, i);
            }
            ++i;
        }
        if (i != 2) {
            return fail(why, quoted(label) + " must hold exactly 2 integers, it holds " +
                                 std::to_string(i));
        }
        return true;
    }

    bool text_list(dom::element v, std::string_view label, Problem* why) {
        dom::array a;
        if (v.get_array().get(a)) {
            return fail(why, quoted(label) + " must be an array of strings");
        }
        w_.grouped_first = static_cast<std::uint32_t>(grouped_.size());
        std::size_t i = 0;
        for (dom::element item : a) {
            std::string_view s;
            if (item.get_string().get(s)) {
                return fail(why, quoted(label) + " must hold only strings", i);
            }
            grouped_.push_back(s);
            ++i;
        }
        w_.grouped_count = static_cast<std::uint32_t>(grouped_.size() - w_.grouped_first);
        return true;
    }

    WindowView& w_;
    std::vector<std::string_view>& grouped_;
};

// Reads one record (a window, or its workspace) in the schema's way. At the
// specified place the first broken rule refuses the list; in today's way a
// needed key without a usable value leaves the window out, any other key
// keeps its default, and of a key written twice the last counts.
class RecordReading {
  public:
    RecordReading(WindowSchema schema, Sink& sink, WindowsRead& read)
        : strict_(schema == WindowSchema::Classic), sink_(sink), read_(read) {}

    // True when the record was read; false with `refusal_` set when the
    // list is refused. `missing` gets the first needed key without a usable
    // value (today's way only).
    bool record(dom::element v, Keys keys, std::size_t record_keys, std::string_view owner,
                std::optional<std::size_t>& missing) {
        std::uint32_t have = 0;
        if (v.type() == dom::element_type::OBJECT) {
            if (!object(v, keys, owner, have)) {
                return false;
            }
        } else if (v.type() == dom::element_type::ARRAY) {
            if (!array(v, keys, record_keys, owner, have)) {
                return false;
            }
        } else if (strict_ || owner.empty()) {
            return refuse(owner.empty()
                              ? "a window must be an object or an array of 18 values"
                              : quoted(owner) + " must be an object or an array of 2 values");
        }
        missing.reset();
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const bool wanted = strict_ ? keys[i].required : keys[i].todays == AtTodays::Needed;
            if (wanted && !(have & (1u << i))) {
                if (strict_) {
                    return refuse("missing key \"" + std::string(keys[i].name) + "\"" +
                                  (owner.empty() ? "" : " in " + quoted(owner)));
                }
                if (!missing) {
                    missing = i;
                }
            }
        }
        return true;
    }

    Refusal& refusal() noexcept { return refusal_; }

  private:
    bool object(dom::element v, Keys keys, std::string_view owner, std::uint32_t& have) {
        dom::object o = v.get_object().value_unsafe();
        for (dom::key_value_pair member : o) {
            std::optional<std::size_t> k;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (keys[i].name == member.key) {
                    k = i;
                    break;
                }
            }
            if (!k) {
                if (member.key == TODAYS_ONLY_KEY) {
                    read_.todays_keys = true;
                }
                continue;
            }
            const WindowKey& key = keys[*k];
            const std::uint32_t bit = 1u << *k;
            const bool checked = strict_ && key.in_record;
            if (checked && (have & bit)) {
                return refuse_at("repeated key \"" + std::string(key.name) + "\"" +
                                     (owner.empty() ? "" : " in " + quoted(owner)),
                                 {PathStep{key.name, 0, 2}});
            }
            std::size_t occurrence = 1;
            if (!value(key, member.value, owner, checked, have, bit, [&] {
                    return ReplyPath{PathStep{key.name, 0, occurrence}};
                })) {
                return false;
            }
        }
        return true;
    }

    bool array(dom::element v, Keys keys, std::size_t record_keys, std::string_view owner,
               std::uint32_t& have) {
        dom::array a = v.get_array().value_unsafe();
        std::size_t i = 0;
        for (dom::element item : a) {
            if (i < record_keys) {
                const std::size_t at = i;
                if (!value(keys[i], item, owner, strict_, have, 1u << i, [&] {
                        return ReplyPath{PathStep{{}, at, 1}};
                    })) {
                    return false;
                }
            }
            ++i;
        }
        if (strict_ && i != record_keys) {
            return refuse((owner.empty() ? "a window array" : "a workspace array") +
                          std::string(" must hold exactly ") + std::to_string(record_keys) +
                          " values, it holds " + std::to_string(i));
        }
        return true;
    }

    // One member's value. `path` names it inside the record, for a refusal.
    template <class Path>
    bool value(const WindowKey& key, dom::element v, std::string_view owner, bool checked,
               std::uint32_t& have, std::uint32_t bit, Path path) {
        if (!strict_ && key.todays == AtTodays::Unread) {
            return true;
        }
        if (key.kind == ValueKind::Workspace) {
            return workspace(v, have, bit, path);
        }
        const std::string label = owner.empty()
                                      ? std::string(key.name)
                                      : std::string(owner) + "\" \"" + std::string(key.name);
        Problem why;
        if (sink_.read(key, v, label, checked ? &why : nullptr)) {
            have |= bit;
            return true;
        }
        have &= ~bit;
        if (!checked) {
            return true;
        }
        ReplyPath where = path();
        if (why.element) {
            where.push_back(PathStep{{}, *why.element, 1});
        }
        return refuse_at(std::move(why.message), std::move(where));
    }

    template <class Path>
    bool workspace(dom::element v, std::uint32_t& have, std::uint32_t bit, Path path) {
        WorkspaceView& out = sink_.window().workspace;
        out = WorkspaceView{};
        std::optional<std::size_t> missing;
        const std::size_t depth = prefix_.size();
        for (PathStep& step : path()) {
            prefix_.push_back(step);
        }
        const bool read = record(v, WORKSPACE_KEYS, WORKSPACE_KEYS.size(), "workspace", missing);
        prefix_.resize(depth);
        if (!read) {
            return false;
        }
        if (strict_) {
            out.has_id = true;
        }
        have |= bit;
        return true;
    }

    bool refuse(std::string message) { return refuse_at(std::move(message), {}); }

    bool refuse_at(std::string message, ReplyPath inside) {
        refusal_.message = std::move(message);
        refusal_.path = prefix_;
        refusal_.path.insert(refusal_.path.end(), inside.begin(), inside.end());
        return false;
    }

    bool strict_;
    Sink& sink_;
    WindowsRead& read_;
    Refusal refusal_;
    // Where the record being read stands, from the window down.
    ReplyPath prefix_;

  public:
    void at_window(std::size_t index) { prefix_.assign(1, PathStep{{}, index, 1}); }
};

}  // namespace

Result<WindowsRead, Refusal> read_windows(dom::element root, WindowSchema schema, WindowsOut out,
                                          const CancelSignal* cancel) {
    out.windows.clear();
    out.grouped.clear();
    WindowsRead read;
    dom::array list;
    if (root.get_array().get(list)) {
        return Err{Refusal{"the reply must be a JSON array of windows", {}, false}};
    }
    std::size_t index = 0;
    for (dom::element element : list) {
        if (detail::is_raised(cancel)) {
            return Err{Refusal{{}, {}, true}};
        }
        WindowView& w = out.windows.emplace_back();
        Sink sink(w, out.grouped);
        RecordReading reading(schema, sink, read);
        reading.at_window(index++);
        std::optional<std::size_t> missing;
        if (!reading.record(element, WINDOW_KEYS, RECORD_KEYS, {}, missing)) {
            return Err{std::move(reading.refusal())};
        }
        if (missing) {
            if (read.left_out++ == 0) {
                read.first_left_out_field = WINDOW_KEYS[*missing].name;
            }
            out.windows.pop_back();
        }
    }
    return read;
}

}  // namespace tessaly::compositor::detail
