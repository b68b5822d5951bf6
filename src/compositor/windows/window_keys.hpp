#pragma once
// The keys of a window object, in one table that both ways of reading a
// reply follow (window_schema.hpp): what each key holds, whether the record
// requires it, and what today's releases are read for. The record's keys
// come in the order of its fields, which is also the order of a window
// written as an array.

#include <array>
#include <cstddef>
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

// A key's entry in `keys`, after its escapes are decoded; none for a key the
// table does not name.
template <std::size_t N>
constexpr std::optional<std::size_t> key_index(const std::array<WindowKey, N>& keys,
                                               std::string_view name) noexcept {
    for (std::size_t i = 0; i < N; ++i) {
        if (keys[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace tessaly::compositor::detail
