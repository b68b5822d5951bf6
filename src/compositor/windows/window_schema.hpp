#pragma once
// The two ways a window-list reply is read. The specified socket under /tmp
// is read strictly, every rule as written: releases that serve it write one
// shape, and a reply that breaks a rule is refused whole. Today's releases
// (the runtime-directory socket) are read for what the rows and the focus use
// and nothing more: every release so far has renamed, removed or retyped
// fields that nobody reads, and copies an X11 title's Latin-1 bytes into the
// reply as they are; a switcher that refuses such a reply goes dark for its
// users until that window closes.

#include "compositor/exchange/discovery.hpp"

namespace tessaly::compositor {

enum class WindowSchema {
    // Every key of the record required, typed and in range; the whole reply UTF-8.
    Classic,
    // Only "address", "class", "title" (strings) and "pid" (an integer) are
    // needed; a window without them is left out and the others listed.
    // "workspace" and "focusHistoryID" are read where usable; every other key
    // may be missing, repeated or of any type. Bytes that are not UTF-8 inside
    // strings stand for U+FFFD. The reply must still be well-formed JSON.
    Current,
};

constexpr WindowSchema schema_at(SocketLocation location) noexcept {
    return location == SocketLocation::Current ? WindowSchema::Current : WindowSchema::Classic;
}

}  // namespace tessaly::compositor
