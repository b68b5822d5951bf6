#pragma once
// The keys of a window object, in the order of the record's fields (which is
// also the order of a window written as an array), and their lookup by name.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "compositor/plain_value.hpp"

namespace tessaly::compositor::detail {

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
constexpr std::uint32_t key_bit(Key k) noexcept {
    return 1u << static_cast<unsigned>(k);
}

// Every key but "swallowing" must be present.
constexpr std::uint32_t REQUIRED_KEYS = key_bit(Key::Swallowing) - 1;

// Not a key of the record: kept beside it where it is an integer.
constexpr std::string_view FOCUS_HISTORY_KEY = "focusHistoryID";

// For a key already known to have the name's length. The length is a constant
// here, so the compare is a load or two instead of a call.
template <Key K>
bool key_is(std::string_view key) noexcept {
    constexpr std::string_view name = KEY_NAMES[static_cast<unsigned>(K)];
    return std::memcmp(key.data(), name.data(), name.size()) == 0;
}

// The key whose text starts at `key` (just past its opening quote), when it
// is written without escapes: see written_as().
[[gnu::always_inline]] inline Key window_key_written(const char* key) noexcept {
    auto is = [key](Key k, auto& name) { return written_as(key, name) ? k : Key::Unknown; };
    switch (*key) {
        case 'a':
            return key[1] == 't' ? is(Key::At, "at") : is(Key::Address, "address");
        case 's':
            return key[1] == 'i' ? is(Key::Size, "size") : is(Key::Swallowing, "swallowing");
        case 'w':
            return is(Key::Workspace, "workspace");
        case 'f':
            return key[1] == 'l'    ? is(Key::Floating, "floating")
                   : key[10] == 'M' ? is(Key::FullscreenMode, "fullscreenMode")
                                    : is(Key::Fullscreen, "fullscreen");
        case 'm':
            return key[1] == 'o' ? is(Key::Monitor, "monitor") : is(Key::Mapped, "mapped");
        case 'i':
            return key[7] == 'C' ? is(Key::InitialClass, "initialClass")
                                 : is(Key::InitialTitle, "initialTitle");
        case 'c':
            return is(Key::Class, "class");
        case 't':
            return is(Key::Title, "title");
        case 'p':
            return key[2] == 'd' ? is(Key::Pid, "pid") : is(Key::Pinned, "pinned");
        case 'x':
            return is(Key::Xwayland, "xwayland");
        case 'g':
            return is(Key::Grouped, "grouped");
        default:
            return Key::Unknown;
    }
}

inline Key window_key(std::string_view key) noexcept {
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

}  // namespace tessaly::compositor::detail
