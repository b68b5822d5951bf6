#pragma once
// The keys of a window object, in one table that both ways of reading a
// reply follow (window_schema.hpp): what each key holds, whether the record
// requires it, and what today's releases are read for. The record's keys
// come in the order of its fields, which is also the order of a window
// written as an array.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace tessaly::compositor::detail {

// What a key's value must be, and where it is kept.
enum class ValueKind {
    Text,          // a string
    OptionalText,  // a string, or null for none
    Boolean,       // true or false
    Int8,          // an integer that fits 8 bits, signed
    Int32,         // ... 32 bits
    Int64,         // ... 64 bits
    Int16Pair,     // an array of exactly two integers of 16 bits
    TextList,      // an array of strings, empty or not
    Workspace,     // {"id": N, "name": "..."} or [N, "..."]
};

// What today's releases are read for (window_schema.hpp).
enum class AtTodays {
    // Without a usable value the window is left out.
    Needed,
    // Kept where usable, its default otherwise.
    Usable,
    // Never read: any value, or none, will do.
    Unread,
};

enum class Field {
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
    FocusHistory,
    WorkspaceId,
    WorkspaceName,
};

struct WindowKey {
    std::string_view name;
    Field field;
    ValueKind kind;
    // A key of the record, read as the record's rules say at the specified
    // place: repeated, mistyped or out of range, it refuses the list. A key
    // that is not one is read where usable in either way, as today's are.
    bool in_record;
    // At the specified place: missing, it refuses the list.
    bool required;
    AtTodays todays;
};

inline constexpr std::array<WindowKey, 19> WINDOW_KEYS = {{
    {"address", Field::Address, ValueKind::Text, true, true, AtTodays::Needed},
    {"at", Field::At, ValueKind::Int16Pair, true, true, AtTodays::Unread},
    {"size", Field::Size, ValueKind::Int16Pair, true, true, AtTodays::Unread},
    {"workspace", Field::Workspace, ValueKind::Workspace, true, true, AtTodays::Usable},
    {"floating", Field::Floating, ValueKind::Boolean, true, true, AtTodays::Unread},
    {"fullscreen", Field::Fullscreen, ValueKind::Boolean, true, true, AtTodays::Unread},
    {"fullscreenMode", Field::FullscreenMode, ValueKind::Int8, true, true, AtTodays::Unread},
    {"monitor", Field::Monitor, ValueKind::Int64, true, true, AtTodays::Usable},
    {"initialClass", Field::InitialClass, ValueKind::Text, true, true, AtTodays::Unread},
    {"class", Field::Class, ValueKind::Text, true, true, AtTodays::Needed},
    {"initialTitle", Field::InitialTitle, ValueKind::Text, true, true, AtTodays::Unread},
    {"title", Field::Title, ValueKind::Text, true, true, AtTodays::Needed},
    {"pid", Field::Pid, ValueKind::Int32, true, true, AtTodays::Needed},
    {"xwayland", Field::Xwayland, ValueKind::Boolean, true, true, AtTodays::Unread},
    {"pinned", Field::Pinned, ValueKind::Boolean, true, true, AtTodays::Unread},
    {"grouped", Field::Grouped, ValueKind::TextList, true, true, AtTodays::Unread},
    {"mapped", Field::Mapped, ValueKind::Boolean, true, true, AtTodays::Unread},
    {"swallowing", Field::Swallowing, ValueKind::OptionalText, true, false, AtTodays::Unread},
    // The focus history (0 the focused window, then the order of earlier
    // focus): not a key of the record, so any value will do.
    {"focusHistoryID", Field::FocusHistory, ValueKind::Int64, false, false, AtTodays::Usable},
}};

// How many of the table's keys are the record's, in a window array's order.
inline constexpr std::size_t RECORD_KEYS = 18;

// The keys of a window's "workspace", read by the same rules: an object, or
// an array of its two values in this order.
inline constexpr std::array<WindowKey, 2> WORKSPACE_KEYS = {{
    {"id", Field::WorkspaceId, ValueKind::Int32, true, true, AtTodays::Usable},
    {"name", Field::WorkspaceName, ValueKind::Text, true, true, AtTodays::Usable},
}};

// Names the day's releases write in every window and no earlier release
// does: a reply carrying it is today's, wherever it came from.
inline constexpr std::string_view TODAYS_ONLY_KEY = "fullscreenClient";

template <class Word>
[[gnu::always_inline]] inline Word word(std::string_view s, std::size_t at) noexcept {
    Word w;
    std::memcpy(&w, s.data() + at, sizeof w);
    return w;
}

// Key names are short: compared a word at a time, the first and the
// last bytes of each (overlapping when shorter than two words).
[[gnu::always_inline]] constexpr bool same_name(std::string_view a, std::string_view b) noexcept {
    const std::size_t n = a.size();
    if (n != b.size()) {
        return false;
    }
    if (std::is_constant_evaluated()) {
        return a == b;
    }
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) {
                return false;
            }
        }
        return true;
    }
    if (n < 8) {
        return word<std::uint32_t>(a, 0) == word<std::uint32_t>(b, 0) &&
               word<std::uint32_t>(a, n - 4) == word<std::uint32_t>(b, n - 4);
    }
    if (n <= 16) {
        return word<std::uint64_t>(a, 0) == word<std::uint64_t>(b, 0) &&
               word<std::uint64_t>(a, n - 8) == word<std::uint64_t>(b, n - 8);
    }
    return a == b;
}

// What a look-up answers for a key no table names.
inline constexpr std::size_t NO_KEY = static_cast<std::size_t>(-1);

// Finds a key's entry in a table of keys, after the key's escapes are
// decoded: the one key look-up of the readers. A key is told from the others
// by its length and its first and last letters, so a look-up is one probe of
// a small table and one compare; a key the table does not name mostly fails
// the probe without any compare.
template <std::size_t N>
class KeyLookup {
  public:
    constexpr explicit KeyLookup(const std::array<WindowKey, N>& keys) : keys_(keys) {
        for (auto& slot : slots_) {
            slot = EMPTY;
        }
        for (std::size_t i = 0; i < N; ++i) {
            std::size_t at = hash(keys[i].name);
            while (slots_[at] != EMPTY) {
                at = (at + 1) % SLOTS;
            }
            slots_[at] = static_cast<unsigned char>(i);
        }
    }

    // The entry for `name`, or NO_KEY when the table does not name it.
    [[gnu::always_inline]] constexpr std::size_t find(std::string_view name) const noexcept {
        if (name.empty()) {
            return NO_KEY;
        }
        for (std::size_t at = hash(name); slots_[at] != EMPTY; at = (at + 1) % SLOTS) {
            if (same_name(keys_[slots_[at]].name, name)) {
                return slots_[at];
            }
        }
        return NO_KEY;
    }

  private:
    static constexpr std::size_t SLOTS = 64;
    static constexpr unsigned char EMPTY = 0xff;
    static_assert(N < SLOTS / 2);

    static constexpr std::size_t hash(std::string_view name) noexcept {
        const auto first = static_cast<unsigned char>(name.front());
        const auto last = static_cast<unsigned char>(name.back());
        return (name.size() * 7 + first * 3 + last) % SLOTS;
    }

    std::array<WindowKey, N> keys_;
    std::array<unsigned char, SLOTS> slots_{};
};

inline constexpr KeyLookup<WINDOW_KEYS.size()> WINDOW_KEY_LOOKUP{WINDOW_KEYS};
inline constexpr KeyLookup<WORKSPACE_KEYS.size()> WORKSPACE_KEY_LOOKUP{WORKSPACE_KEYS};

}  // namespace tessaly::compositor::detail
